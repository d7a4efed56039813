#include "engine/render/shader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/render/material.h"
#include "render_test_support.h"

namespace lurk::engine {
namespace {

using test::GlesTest;
using test::NullTest;

constexpr const char* kEngineShaders[] = {"Hidden/BlitCopy", "Hidden/Immediate", "Unlit/Color",
                                          "Lurk/SimpleLit"};

TEST_F(GlesTest, EngineShadersCompileOnTheDevice) {
    for (const char* name : kEngineShaders) {
        Shader* shader = Shader::find(name);
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_EQ(shader->name(), name);
        EXPECT_TRUE(shader->isSupported()) << name;
        EXPECT_GE(shader->passCount(), 1);
    }
    EXPECT_EQ(Shader::find("Hidden/Immediate")->passCount(), 2);
    // Equal pointers show that the second lookup returns the same object.
    EXPECT_EQ(Shader::find("Hidden/BlitCopy"), Shader::find("Hidden/BlitCopy")) << "cached";
}

TEST_F(NullTest, FileFormatGivesPassesStatesAndDefaults) {
    Shader* s = Shader::loadFromSource(R"src(// a comment
@shader "Test/Format(States)"
@property _Tint color 0.5 0.25 1
@property _Count int 3
@property _Noise texture black
@common
VARYING vec2 v_uv;
@pass 0
@vertex
void main() { gl_Position = vec4(a_position, 1.0); }
@fragment
void main() { fragColor = vec4(1.0); }
@pass 1
@blend additive
@ztest off
@zwrite off
@cull front
@vertex
void main() { gl_Position = vec4(a_position, 1.0); }
@fragment
void main() { fragColor = vec4(1.0); }
)src");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name(), "Test/Format(States)");
    EXPECT_TRUE(s->isSupported());
    ASSERT_EQ(s->passCount(), 2);
    // Pass 0 names no states, so it has the defaults. The directives of pass 1 must not reach back
    // to it.
    EXPECT_EQ(s->passState(0), RenderState{});
    EXPECT_EQ(s->passState(1), (RenderState{BlendMode::Additive, false, false, CullMode::Front}));
    Material m(s);
    // The property line gives three numbers, and the missing alpha becomes 1.
    EXPECT_EQ(m.getColor("_Tint"), (Color{0.5f, 0.25f, 1.0f, 1.0f}));
    EXPECT_EQ(m.getInt("_Count"), 3);
    // A texture default is kept on the shader under the property's id, as a kind of built-in
    // texture.
    EXPECT_EQ(s->defaultTexture(Shader::propertyToID("_Noise")), DefaultTexture::Black);
    // Loading from source also registers the shader under its declared name, so find() needs no
    // file for it.
    EXPECT_EQ(Shader::find("Test/Format(States)"), s);
}

// `@locallights N [points]` passes stand in for pass 0 for a renderer lit by at most N local
// lights (point lights only, with `points`): the one with the fewest slots that holds them,
// preferring `points` where there is no spot light, else pass 0.
TEST_F(NullTest, LocalLightVariantsArePickedByTheLights) {
    const std::string stages =
        "@cull off\n@vertex\nvoid main() { gl_Position = vec4(a_position, 1.0); }\n"
        "@fragment\nvoid main() { fragColor = vec4(1.0); }\n";
    std::string text = "@shader \"Test/LightVariants\"\n@pass 0\n" + stages;
    const char* variants[] = {"2", "0", "5", "2 points", "6 points"};  // passes 1 to 5
    for (int i = 0; i < 5; ++i) {
        text += "@pass " + std::to_string(i + 1) + "\n@locallights " + variants[i] + "\n" + stages;
    }
    const Shader* s = Shader::loadFromSource(text);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isSupported());
    const struct {
        int count;
        bool spots;
        int pass;
    } cases[] = {{0, false, 2}, {1, false, 4}, {2, false, 4}, {3, false, 3}, {5, false, 3},
                 {6, false, 5}, {7, false, 0}, {8, false, 0}, {1, true, 1}, {2, true, 1},
                 {3, true, 3}, {6, true, 0}, {-1, false, 0}, {9, false, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(s->localLightPass(c.count, c.spots), c.pass) << c.count << " lights, " << c.spots;
    }

    const Shader* plain = Shader::loadFromSource("@shader \"Test/NoLightVariants\"\n@pass 0\n" +
                                                 stages + "@pass 1\n" + stages);
    ASSERT_NE(plain, nullptr);
    for (int count = 0; count <= kMaxLocalLightSlots; ++count) {
        EXPECT_EQ(plain->localLightPass(count, false), 0) << count;
        EXPECT_EQ(plain->localLightPass(count, true), 0) << count;
    }
}

TEST_F(NullTest, MalformedFilesAreUnsupportedWithTheirLine) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"@shader \"Bad/NoPass\"\n", "no @pass"},
        {"@shader \"Bad/Order\"\n@pass 1\n", "expected @pass 0"},
        {"@shader \"Bad/Stage\"\n@pass 0\n@vertex\nvoid main(){}\n", "needs both"},
        {"@shader \"Bad/Blend\"\n@pass 0\n@blend maybe\n", "3: @blend must be"},
        {"@shader \"Bad/Stray\"\nfloat x;\n", "2: text outside"},
        {"@shader \"Bad/Directive\"\n@pass 0\n@colour red\n", "unknown directive"},
        {"@shader \"Bad/LightsOfPass0\"\n@pass 0\n@locallights 2\n", "3: @locallights names a variant"},
        {"@shader \"Bad/LightSlots\"\n@pass 0\n@pass 1\n@locallights 9\n", "4: @locallights needs a count of 0 to 8"},
        {"@shader \"Bad/LightsTwice\"\n@pass 0\n@pass 1\n@locallights 2\n@pass 2\n@locallights 2\n",
         "6: second pass with @locallights 2"},
        {"@shader \"Bad/LightKinds\"\n@pass 0\n@pass 1\n@locallights 2 spots\n",
         "4: @locallights needs a count"},
        {"@shader \"Bad/LightsState\"\n@pass 0\n@vertex\n@fragment\n@pass 1\n@locallights 1\n"
         "@blend alpha\n@vertex\n@fragment\n",
         "pass 1 stands in for pass 0"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Shader* s = Shader::loadFromSource(c.text, "bad.shader");
        ASSERT_NE(s, nullptr) << c.why;
        EXPECT_FALSE(s->isSupported()) << c.why;
        EXPECT_FALSE(s->isSupported());
        EXPECT_EQ(log.count(LogLevel::Error), 1u) << c.why;
        EXPECT_TRUE(log.contains(LogLevel::Error, c.why)) << c.why;
    }
}

TEST_F(GlesTest, CompileErrorMakesTheShaderUnsupportedAndIsLoggedOnce) {
    LogCapture log;
    // The directives are well formed, so parsing passes. The undeclared name in the fragment stage
    // is what fails, when the device compiles it.
    Shader* s = Shader::loadFromSource(R"src(@shader "Test/Broken"
@pass 0
@vertex
void main() { gl_Position = vec4(a_position, 1.0); }
@fragment
void main() { fragColor = vec4(undeclared_thing, 1.0); }
)src", "broken.shader");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isSupported());
    EXPECT_FALSE(s->isSupported());
    Material m(s);
    // A material on an unsupported shader refuses its pass quietly. Two queries and two setPass
    // calls still leave one error in the log.
    EXPECT_FALSE(m.setPass(0));
    EXPECT_FALSE(m.setPass(0));
    ASSERT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "Shader 'Test/Broken' is not supported: pass 0: "
                                              "fragment stage does not compile"));
    // The compiler's own message is passed on, so the offending name can be found from the log.
    EXPECT_TRUE(log.contains(LogLevel::Error, "undeclared_thing"));
}

TEST_F(NullTest, MissingShaderIsAbsentAndLoggedOnce) {
    LogCapture log;
    EXPECT_EQ(Shader::find("Hidden/NoSuchShader"), nullptr);
    // The second miss returns null without a second log line.
    EXPECT_EQ(Shader::find("Hidden/NoSuchShader"), nullptr);
    EXPECT_EQ(log.count(LogLevel::Error, "Shader 'Hidden/NoSuchShader' not found"), 1u);
}

TEST_F(NullTest, FindLooksShadersUpByTheNameInsideTheFile) {
    auto dir = std::filesystem::temp_directory_path() / "lurk_shader_search_test";
    std::filesystem::create_directories(dir);
    // The file name has nothing in common with the shader name, so finding it proves the text was
    // read. A comment may come before the @shader line.
    std::ofstream(dir / "lens.shader") << "// lens\n@shader \"Hidden/LensEffects(Advance)\"\n"
                                          "@pass 0\n@vertex\nvoid main(){}\n@fragment\n"
                                          "void main(){}\n";
    std::ofstream(dir / "nameless.shader") << "@pass 0\n";
    // A valid @shader line does not help a file without the .shader extension.
    std::ofstream(dir / "ignored.txt") << "@shader \"Hidden/NotAShaderFile\"\n";
    auto saved = Shader::searchDirectories();
    // Capturing starts before the directories change, so errors raised while the folder is indexed
    // are caught too.
    LogCapture log;
    Shader::setSearchDirectories({dir});
    Shader* lens = Shader::find("Hidden/LensEffects(Advance)");
    ASSERT_NE(lens, nullptr);
    EXPECT_NE(lens->origin().find("lens.shader"), std::string::npos);
    EXPECT_EQ(Shader::find("Hidden/NotAShaderFile"), nullptr);
    // The nameless file is reported although nobody asked for it, and it does not stop the others
    // from being found.
    EXPECT_TRUE(log.contains(LogLevel::Error, "nameless.shader does not start with"));
    Shader::setSearchDirectories(saved);
    std::filesystem::remove_all(dir);
}

// The index finds shader files through the content lookup: a link that leads out of the folder
// is refused, whatever the file it points at says.
TEST_F(NullTest, FindNeverFollowsALinkOutOfTheShaderFolder) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / "lurk_shader_link_test";
    // Remains of an interrupted run are cleared first, because create_symlink and mkfifo fail when
    // the name already exists.
    fs::remove_all(base);
    const fs::path dir = base / "shaders";
    fs::create_directories(dir);
    fs::create_directories(base / "elsewhere");
    const auto shaderText = [](const char* name) {
        return std::string("@shader \"") + name + "\"\n@pass 0\n@vertex\nvoid main(){}\n" +
               "@fragment\nvoid main(){}\n";
    };
    std::ofstream(dir / "plain.shader") << shaderText("Hidden/Plain");
    std::ofstream(base / "elsewhere" / "outside.shader") << shaderText("Hidden/Outside");
    fs::create_symlink(base / "elsewhere" / "outside.shader", dir / "escape.shader");
    // A relative link is resolved from the folder that holds it:
    // shaders/../elsewhere/outside.shader leads to the same outside file as the absolute link
    // above.
    fs::create_symlink("../elsewhere/outside.shader", dir / "relative.shader");
    // The alias offers the name Hidden/Plain a second time, and the lookup must still succeed.
    fs::create_symlink(dir / "plain.shader", dir / "alias.shader");  // inside: allowed
    // Opening a pipe for reading waits for a writer, so an index that opened it would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.shader").c_str(), 0600), 0);  // never opened
    auto saved = Shader::searchDirectories();
    LogCapture log;
    Shader::setSearchDirectories({dir});
    EXPECT_NE(Shader::find("Hidden/Plain"), nullptr);
    EXPECT_EQ(Shader::find("Hidden/Outside"), nullptr);
    for (const char* link : {"escape", "relative"}) {
        // The message gives the name relative to the shader folder and without its extension.
        EXPECT_TRUE(log.contains(LogLevel::Error,
                                 std::string("refused name \"") + link + "\" in \"\": it leads outside"))
            << link;
    }
    EXPECT_TRUE(log.contains(LogLevel::Error, "Shader 'Hidden/Outside' not found"));
    Shader::setSearchDirectories(saved);
    fs::remove_all(base);
}

TEST(ShaderProperty, IdsAreStableAndNamed) {
    int a = Shader::propertyToID("_MainTex");
    int b = Shader::propertyToID("_LensIntensity");
    EXPECT_NE(a, b);
    // The string is built at run time, so a match shows that ids depend on the characters and not
    // on the address.
    EXPECT_EQ(Shader::propertyToID(std::string("_Main") + "Tex"), a);
    EXPECT_EQ(propertyName(a), "_MainTex");
    // An id that was never handed out has an empty name instead of causing a failure.
    EXPECT_EQ(propertyName(-5), "");
}

TEST_F(NullTest, GlobalPropertiesAreKeptByName) {
    RenderTexture rt(4, 4, 0);
    Shader::setGlobalFloat("_Exposure", 0.3f);
    // Setting by id and reading by name reach the same value, since a name is just a way to get
    // the id.
    Shader::setGlobalVector(Shader::propertyToID("_Scale"), {1, 2, 3, 4});
    Shader::setGlobalTexture("_MainTex", &rt);
    EXPECT_FLOAT_EQ(Shader::getGlobalFloat("_Exposure"), 0.3f);
    EXPECT_EQ(Shader::getGlobalVector("_Scale"), (Vector4{1, 2, 3, 4}));
    EXPECT_EQ(Shader::getGlobalTexture("_MainTex"), &rt);
    {
        // The texture dies at the end of this block while still set as a global. The entry must
        // then read as null, not as a dangling pointer.
        RenderTexture gone(4, 4, 0);
        Shader::setGlobalTexture("_Other", &gone);
    }
    EXPECT_EQ(Shader::getGlobalTexture("_Other"), nullptr) << "destroyed textures read as unset";
}

}  // namespace
}  // namespace lurk::engine
