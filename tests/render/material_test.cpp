/*
 * Checks how a material stores values and how they reach a shader's uniforms. Tests on the null
 * device look at stored values, return codes and logged errors; those on the GLES device draw into
 * tiny render targets and read a pixel back, with the colour channels reporting what was bound.
 * The usual path there is to load a shader from source, make a fresh material, set values, blit
 * and compare with a tolerance. Globals are shared between materials, so the test that depends on
 * their absence clears them first.
 */
#include "engine/render/material.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "engine/core/log.h"
#include "engine/render/graphics.h"
#include "render_test_support.h"

namespace lurk::engine {
namespace {

using test::GlesTest;
using test::NullTest;

// Of the three uniforms only _Default has a @property line, so it has a value without being set;
// _Color and _UseDefault are bare uniforms. _UseDefault picks which colour reaches the pixel, so
// this one shader can show a material value, a global, a zero or a declared default. Depth
// testing, depth writes and culling are off so that only the uniforms decide the result.
Shader* colorShader() {
    return Shader::loadFromSource(R"src(@shader "Test/MaterialColor"
@property _Default color 0 0 1 1
@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() { gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
uniform vec4 _Color;
uniform vec4 _Default;
uniform float _UseDefault;
void main() { fragColor = _UseDefault > 0.5 ? _Default : _Color; }
)src");
}

TEST_F(NullTest, PropertiesAreSetAndReadByNameOrId) {
    Material m(colorShader());
    EXPECT_EQ(m.name(), "Test/MaterialColor");
    EXPECT_EQ(m.passCount(), 1);
    EXPECT_EQ(m.hideFlags, HideFlags::None);

    Matrix4x4 matrix = Matrix4x4::translate({1, 2, 3});
    RenderTexture rt(4, 4, 0);
    m.setFloat("_Intensity", 1.5f);
    m.setInt(Shader::propertyToID("_Steps"), 7);
    m.setVector("_SampleSize", {0.5f, 0.25f, 0, 0});
    m.setColor("_Tint", Color{1, 0.5f, 0, 1});
    m.setMatrix("ObserverViewProj", matrix);
    m.setTexture("_Lens", &rt);

    EXPECT_FLOAT_EQ(m.getFloat(Shader::propertyToID("_Intensity")), 1.5f);
    EXPECT_EQ(m.getInt("_Steps"), 7);
    EXPECT_EQ(m.getVector("_SampleSize"), (Vector4{0.5f, 0.25f, 0, 0}));
    EXPECT_EQ(m.getColor("_Tint"), (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(m.getMatrix("ObserverViewProj"), matrix);
    EXPECT_EQ(m.getTexture("_Lens"), &rt);
    EXPECT_EQ(m.getColor("_Default"), (Color{0, 0, 1, 1})) << "from the shader's @property";
    // _Color was never set and has no @property line: being a uniform of the shader is enough for
    // hasProperty. A name known to neither the shader nor the material reads as zero instead of
    // failing.
    for (const char* name : {"_Intensity", "_Steps", "_Lens", "_Default", "_Color"}) {
        EXPECT_TRUE(m.hasProperty(name)) << name;
    }
    EXPECT_FALSE(m.hasProperty("_Nothing"));
    EXPECT_FLOAT_EQ(m.getFloat("_Nothing"), 0.0f);

    m.setTexture("_Lens", nullptr);
    EXPECT_EQ(m.getTexture("_Lens"), nullptr);
    {
        // The inner scope destroys the texture while it is still set on the material, which must
        // not hand out the stale pointer afterwards.
        RenderTexture gone(4, 4, 0);
        m.setTexture("_Lens", &gone);
    }
    EXPECT_EQ(m.getTexture("_Lens"), nullptr) << "a destroyed texture reads as unset";

    Material copy(m);
    EXPECT_EQ(copy.getInt("_Steps"), 7);
}

TEST_F(NullTest, SetPassRefusesWhatCannotDraw) {
    LogCapture log;
    Material noShader(nullptr);
    EXPECT_FALSE(noShader.setPass(0));
    EXPECT_FALSE(noShader.setPass(0));
    Material m(colorShader());
    EXPECT_FALSE(m.setPass(1));
    EXPECT_FALSE(m.setPass(-1));
    EXPECT_TRUE(m.setPass(0));
    // Four calls above return false but three errors are expected, so a refusal does not always
    // add a log entry.
    EXPECT_EQ(log.count(LogLevel::Error), 3u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "has no pass 1"));
}

TEST_F(NullTest, ChangingTheShaderKeepsTheValuesSet) {
    Material m(colorShader());
    // The first shader has no _Blend, so the value lives in the material itself and survives the
    // switch. The material was never given a name, so its name follows the shader.
    m.setFloat("_Blend", 0.25f);
    Shader* other = Shader::find("Hidden/BlitCopy");
    ASSERT_NE(other, nullptr);
    m.setShader(other);
    EXPECT_EQ(m.shader(), other);
    EXPECT_EQ(m.name(), "Hidden/BlitCopy");
    EXPECT_FLOAT_EQ(m.getFloat("_Blend"), 0.25f);
}

TEST_F(GlesTest, PassReadsMaterialThenGlobalThenShaderDefault) {
    struct Case {
        const char* name;
        bool materialColor, globalColor, useDefault;
        Color32 expected;
    };
    const Case cases[] = {
        {"material wins", true, true, false, {255, 0, 0, 255}},
        {"global when the material has none", false, true, false, {0, 255, 0, 255}},
        {"zero when neither has it", false, false, false, {0, 0, 0, 0}},
        {"shader default", false, false, true, {0, 0, 255, 255}},
    };
    RenderTexture rt(4, 4, 0);
    for (const Case& c : cases) {
        // Without this the green global of the second case would still be set in the third, which
        // expects zero because nobody supplies _Color.
        Shader::clearGlobals();
        Material m(colorShader());
        if (c.materialColor) m.setColor("_Color", Color::red());
        if (c.globalColor) Shader::setGlobalColor("_Color", Color::green());
        m.setFloat("_UseDefault", c.useDefault ? 1.0f : 0.0f);
        Graphics::blit(nullptr, &rt, m, 0);
        EXPECT_TRUE(test::colorNear(test::at(test::readBack(rt), 4, 1, 1), c.expected)) << c.name;
    }
}

// A texture property that the shader declares always has a value on its material (its declared
// default until set): a global of the same name reaches only the uniforms no property covers.
// A lit material that declares "_MainTex" white must not sample whatever another pass left
// bound as the global "_MainTex".
TEST_F(GlesTest, AGlobalTextureReachesOnlyUniformsThatNoPropertyCovers) {
    // Red and green show what _MainTex samples, blue shows _Other. With the declared white default
    // and both globals black, an untouched material gives (255, 255, 0); if the global reached
    // _MainTex as well, red and green would drop to 0.
    Shader* s = Shader::loadFromSource(R"src(@shader "Test/DeclaredAndGlobalTextures"
@property _MainTex texture white
@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() { gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
uniform sampler2D _MainTex;
uniform sampler2D _Other;
void main() {
    fragColor = vec4(texture(_MainTex, vec2(0.5)).rg, texture(_Other, vec2(0.5)).b, 1.0);
}
)src");
    ASSERT_NE(s, nullptr);
    RenderTexture black(2, 2, 0);
    // Clearing works on the active target, so the texture is made active to be filled with black,
    // then released before the draws sample it.
    RenderTexture::setActive(&black);
    GL::clear(false, true, Color::black());
    RenderTexture::setActive(nullptr);
    Shader::setGlobalTexture("_MainTex", &black);
    Shader::setGlobalTexture("_Other", &black);

    struct Case {
        const char* name;
        std::function<void(Material&)> set;
        Color32 expected;
    };
    const Case cases[] = {
        // The declared one keeps its default; the undeclared one reads the global.
        {"fresh material", [](Material&) {}, {255, 255, 0, 255}},
        {"declared set to none: its default again",
         [&](Material& m) {
             m.setTexture("_MainTex", &black);
             m.setTexture("_MainTex", nullptr);
         },
         {255, 255, 0, 255}},
        {"undeclared set, then none: the global again",
         [&](Material& m) {
             m.setTexture("_Other", &Texture2D::white());
             m.setTexture("_Other", nullptr);
         },
         {255, 255, 0, 255}},
        {"undeclared set: the material's", [](Material& m) { m.setTexture("_Other", &Texture2D::white()); },
         {255, 255, 255, 255}},
    };
    RenderTexture rt(2, 2, 0);
    for (const Case& c : cases) {
        Material m(s);
        c.set(m);
        // The source is null so that the blit brings no _MainTex of its own; the material's value
        // or default is what has to show.
        Graphics::blit(nullptr, &rt, m, 0);
        EXPECT_TRUE(test::colorNear(test::at(test::readBack(rt), 2, 0, 0), c.expected)) << c.name;
    }
}

// Any float a property holds binds without an out-of-range conversion: a float uniform gets
// the float, an int uniform the nearest int (the sanitizer build reports a bad conversion).
TEST_F(GlesTest, HugeAndNonFiniteValuesBindSaturatedToIntUniformsAndAsIsToFloatOnes) {
    // Each channel answers one question: red is the largest int, green is close to the lowest int,
    // blue is zero, alpha says the float colour stayed above 1e30. That last bound is far beyond
    // the int range, so a float clamped like an int would fail it. For 2^31, one more than an int
    // can hold, _Count becomes 2147483647 and the pixel is (255, 0, 0, 255).
    Shader* shader = Shader::loadFromSource(R"src(@shader "Test/MaterialIntRange"
@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() { gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
uniform int _Count;
uniform vec4 _Color;
void main() {
    fragColor = vec4(_Count == 2147483647 ? 1.0 : 0.0, _Count < -2147483000 ? 1.0 : 0.0,
                     _Count == 0 ? 1.0 : 0.0, _Color.r > 1.0e30 ? 1.0 : 0.0);
}
)src");
    ASSERT_TRUE(shader);
    struct Case {
        const char* name;
        float count;
        Color32 expected;
    };
    const Case cases[] = {
        {"largest float", 3.4e38f, {255, 0, 0, 255}},
        {"2^31", 2147483648.0f, {255, 0, 0, 255}},
        {"lowest float", -3.4e38f, {0, 255, 0, 255}},
        {"infinity", std::numeric_limits<float>::infinity(), {255, 0, 0, 255}},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), {0, 0, 255, 255}},
    };
    RenderTexture rt(4, 4, 0);
    // The second round draws with the same shader again, so its first case follows the NaN one and
    // must replace the zero bound there.
    for (int frame = 0; frame < 2; ++frame) {
        for (const Case& c : cases) {
            Material m(shader);
            m.setFloat("_Count", c.count);
            m.setColor("_Color", Color{3.4e38f, 3.4e38f, -3.4e38f, 3.4e38f});
            Graphics::blit(nullptr, &rt, m, 0);
            EXPECT_TRUE(test::colorNear(test::at(test::readBack(rt), 4, 1, 1), c.expected))
                << c.name;
            EXPECT_EQ(m.getInt(Shader::propertyToID("_Count")), saturatingInt(c.count)) << c.name;
        }
    }
}

// The fraction is dropped toward zero, so -2.9 gives -2, not -3. Floats just below 2^31 are 128
// apart, which makes 2147483520 the largest one that still fits and must come through unchanged.
// -2^31 fits exactly; it is written as -2147483647 - 1 because 2147483648 is not an int literal.
// NaN has no nearest int and gives 0.
TEST(SaturatingInt, TruncatesInsideTheRangeAndClampsOutside) {
    EXPECT_EQ(saturatingInt(-2.9f), -2);
    EXPECT_EQ(saturatingInt(2.9f), 2);
    EXPECT_EQ(saturatingInt(2147483520.0f), 2147483520);
    EXPECT_EQ(saturatingInt(2147483648.0f), 2147483647);
    EXPECT_EQ(saturatingInt(-2147483648.0f), -2147483647 - 1);
    EXPECT_EQ(saturatingInt(-3.4e38f), -2147483647 - 1);
    EXPECT_EQ(saturatingInt(std::numeric_limits<float>::quiet_NaN()), 0);
}

// The source is never drawn to, since only its size matters. The factors 1/16 and 2 bring sizes
// and reciprocals into the 0 to 1 range that a colour channel can hold. The target is 2x2, so a
// texel size taken from it by mistake would give 2/16 in red instead of 8/16.
TEST_F(GlesTest, TexelSizeOfATextureIsSetForItsShader) {
    Shader* s = Shader::loadFromSource(R"src(@shader "Test/TexelSize"
@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() { gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
void main() {
    fragColor = vec4(_MainTex_TexelSize.zw / 16.0, _MainTex_TexelSize.xy * 2.0);
}
)src");
    Material m(s);
    RenderTexture source(8, 4, 0);
    RenderTexture dest(2, 2, 0);
    Graphics::blit(&source, &dest, m, 0);
    // (1/8, 1/4, 8, 4) -> (0.5, 0.25, 0.25, 0.5)
    EXPECT_TRUE(test::colorNear(test::at(test::readBack(dest), 2, 0, 0), {128, 64, 64, 128}));
}

}  // namespace
}  // namespace lurk::engine

namespace lurk::engine {
namespace {

// A texture uploaded on its first use, while a pass binds its samplers, must not unbind the
// texture an earlier sampler of the same pass was given. Both declaration orders are tried, so
// that the late upload happens after the other binding whichever unit order the program uses.
TEST_F(GlesTest, FirstUploadWhileBindingKeepsTheOtherSamplers) {
    const char* orders[] = {"uniform sampler2D _MainTex;\nuniform sampler2D _Second;\n",
                            "uniform sampler2D _Second;\nuniform sampler2D _MainTex;\n"};
    // Gives each declaration order its own shader name. It is raised while the source is built, so
    // a failure message says 1 for the first order and 2 for the second.
    int index = 0;
    for (const char* declarations : orders) {
        std::string source = std::string("@shader \"Test/TwoSamplers") + std::to_string(index++) +
                             R"src("
@common
VARYING vec2 v_uv;
@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() { v_uv = a_texcoord0; gl_Position = _MatrixMVP * vec4(a_position, 1.0); }
@fragment
)src" + declarations + R"src(
void main() { fragColor = vec4(texture(_MainTex, v_uv).rgb, texture(_Second, v_uv).a); }
)src";
        Material m(Shader::loadFromSource(source));
        auto red = test::redTopTexture(4, 4);  // applied: already on the device
        Texture2D fresh(4, 4, TextureFormat::RGBA32, false);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) fresh.setPixel(x, y, {255, 255, 255, 255});
        }
        m.setTexture("_Second", &fresh);  // never applied: uploaded while the pass binds it
        RenderTexture rt(4, 4, 0);
        Graphics::blit(red.get(), &rt, m, 0);
        // The colour comes from _MainTex alone and _Second only feeds alpha, so losing the first
        // binding during the late upload would show as a pixel that is not red.
        EXPECT_TRUE(test::colorNear(test::at(test::readBack(rt), 4, 1, 3), test::kRed))
            << "declaration order " << index;
    }
}

}  // namespace
}  // namespace lurk::engine
