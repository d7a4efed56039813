/*
 * Checks how assets are found by class and name, cached, reported when they fail, and forgotten
 * again. The fixture writes real files into a temporary folder and registers two loaders: one
 * reads a file's text and counts its calls, the other just echoes the asset's name. Tests tell a
 * cached asset from a freshly loaded one by comparing pointers and that count. Error counts show
 * whether a failure was logged again or remembered.
 */
#include "engine/scene/assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "tests/core/temp_dir.h"

namespace lurk::engine {
namespace {

struct Clip {
    std::string text;
};
struct Texture {
    std::string text;
};

// A content folder with clips/Step.clip, clips/Voices/Scream.clip and textures/Step.tex.
class AssetRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        write("clips/Step.clip", "step");
        write("clips/Voices/Scream.clip", "scream");
        write("clips/Broken.clip", "");
        write("textures/Step.tex", "pixels");
        write("secret.clip", "outside the clips folder");
        // The count is what lets a test prove that a second request did not reach the loader.
        assets.addLoader<Clip>("clip", "clips", ".clip", [this](const AssetSource& source) {
            ++clipLoads;
            std::ifstream in(source.file);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            // An empty file stands for one that does not decode.
            return text.empty() ? nullptr : std::make_shared<Clip>(Clip{text});
        });
        // This extension has no leading dot while the clip one has; both forms must find their
        // files. The loader returns the name and not the file's text, so a loaded "Step" texture
        // holds "Step", not "pixels".
        assets.addLoader<Texture>("texture", "textures", "tex", [](const AssetSource& source) {
            return std::make_shared<Texture>(Texture{std::string(source.name)});
        });
    }
    void write(const std::string& name, const std::string& text) {
        // The stream does not create folders, so nested names such as clips/Voices/Scream.clip
        // need theirs made first.
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << text;
    }

    testing::TempDir dir;
    // Must stay below dir: members are initialised in declaration order, and the content is built
    // from dir's path.
    AssetRegistry assets{Content(dir.path())};
    int clipLoads = 0;
};

TEST_F(AssetRegistryTest, LoadsOnceAndShares) {
    std::shared_ptr<Clip> a = assets.load<Clip>("Step");
    std::shared_ptr<Clip> b = assets.load<Clip>("Step");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text, "step");
    EXPECT_EQ(a, b);
    // Loading by kind name gives an untyped pointer, hence the cast. It must reach the same cache
    // entry as the typed form.
    EXPECT_EQ(std::static_pointer_cast<Clip>(assets.load("clip", "Step")), a);
    EXPECT_EQ(clipLoads, 1);
    EXPECT_EQ(assets.load<Clip>("Voices/Scream")->text, "scream");
    // Class and name together identify an asset.
    auto texture = assets.load<Texture>("Step");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->text, "Step");
    EXPECT_EQ(assets.kindOf(typeid(Texture)), "texture");
    // Two clips and one texture; the two assets named "Step" count separately.
    EXPECT_EQ(assets.loadedCount(), 3u);
}

// A loader without folder and extension is asked by name alone, with no file looked up; names
// are still checked, and what it refuses is reported as for any other loader.
TEST_F(AssetRegistryTest, LoadersWithoutAFolderFindAssetsByNameAlone) {
    struct Program {
        std::string name;
    };
    std::vector<std::string> asked;
    assets.addLoader<Program>("program", "", "", [&asked](const AssetSource& source) {
        asked.emplace_back(source.name);
        EXPECT_TRUE(source.file.empty());
        // A null result is how a loader says that it has no such asset.
        return source.name == "Hidden/Missing" ? nullptr
                                               : std::make_shared<Program>(Program{std::string(source.name)});
    });
    LogCapture log;
    auto a = assets.load<Program>("Hidden/Orvix/OverSampling");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "Hidden/Orvix/OverSampling");
    EXPECT_EQ(assets.load<Program>("Hidden/Orvix/OverSampling"), a);
    EXPECT_EQ(assets.load<Program>("Hidden/Missing"), nullptr);
    EXPECT_EQ(assets.load<Program>("../secret"), nullptr);
    // The second request for the first name came from the cache, and "../secret" was turned down
    // before the loader was asked. The two errors are the null result and the refused name.
    EXPECT_EQ(asked, (std::vector<std::string>{"Hidden/Orvix/OverSampling", "Hidden/Missing"}));
    EXPECT_EQ(log.count(LogLevel::Error), 2u);
}

TEST_F(AssetRegistryTest, FailuresAreReportedOnceAndReadAsAbsent) {
    struct Case {
        const char* what;
        std::string kind;
        std::string name;
        const char* mention;
    };
    const std::vector<Case> cases = {
        {"missing file", "clip", "Roar", "no file \"clips/Roar.clip\""},
        {"loader gives nothing", "clip", "Broken", "could not be loaded"},
        {"a path, not a name", "clip", "../secret", "not a path"},
        {"an absolute path", "clip", "/etc/passwd", "cannot start or end"},
        {"empty name", "clip", "", "empty"},
        {"no loader for the class", "", "Step", "no asset loader"},
        {"unknown kind", "sound", "Step", "no asset kind \"sound\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // Three tries and one error: the first failure is remembered, and later requests give null
        // silently.
        for (int i = 0; i < 3; ++i) {
            // An empty kind selects the typed call with int, a class for which no loader was
            // registered.
            std::shared_ptr<void> asset =
                c.kind.empty() ? assets.load<int>(c.name) : assets.load(c.kind, c.name);
            EXPECT_EQ(asset, nullptr);
        }
        ASSERT_EQ(log.count(LogLevel::Error), 1u);
        EXPECT_NE(log.messages()[0].text.find(c.mention), std::string::npos)
            << log.messages()[0].text;
    }
    // The quiet form says why without logging and without counting as reported.
    LogCapture log;
    std::string why;
    // The miss must not be remembered as reported, or the load of the same name below would stay
    // silent.
    EXPECT_EQ(assets.tryLoad(typeid(Clip), "Howl", &why), nullptr);
    EXPECT_NE(why.find("missing"), std::string::npos);
    EXPECT_EQ(log.messages().size(), 0u);
    EXPECT_EQ(assets.load<Clip>("Howl"), nullptr);
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
}

TEST_F(AssetRegistryTest, UnloadForgetsAndAllowsAFreshLoad) {
    {
        LogCapture log;
        EXPECT_EQ(assets.load<Clip>("Roar"), nullptr);
    }
    // The file now exists, but the remembered failure still hides it until the name is unloaded.
    write("clips/Roar.clip", "roar");
    EXPECT_EQ(assets.load<Clip>("Roar"), nullptr);  // reported: stays absent
    // Zero because no loaded asset was dropped; the call still clears the remembered failure, so
    // the next load finds the file.
    EXPECT_EQ(assets.unload("Roar"), 0u);
    ASSERT_NE(assets.load<Clip>("Roar"), nullptr);

    // This pointer is what keeps Step from counting as unused below.
    std::shared_ptr<Clip> held = assets.load<Clip>("Step");
    assets.load<Clip>("Voices/Scream");
    EXPECT_EQ(assets.loadedCount(), 3u);
    EXPECT_EQ(assets.unloadUnused(), 2u);  // Roar and Scream: only the cache held them
    EXPECT_TRUE(assets.isLoaded<Clip>("Step"));
    EXPECT_FALSE(assets.isLoaded<Clip>("Roar"));

    EXPECT_EQ(assets.unload("Step"), 1u);
    EXPECT_EQ(held->text, "step");  // the holder keeps its asset
    std::shared_ptr<Clip> fresh = assets.load<Clip>("Step");
    // The old clip is still held here, so the new one cannot reuse its address and the comparison
    // is meaningful.
    EXPECT_NE(fresh, held);
}

TEST_F(AssetRegistryTest, AssetsMadeInCodeAreSharedByName) {
    auto noise = std::make_shared<Texture>(Texture{"noise"});
    // No GlitchNoiseTex file exists, so the load below can succeed just through the added entry.
    ASSERT_TRUE(assets.add<Texture>("GlitchNoiseTex", noise));
    EXPECT_EQ(assets.load<Texture>("GlitchNoiseTex"), noise);
    LogCapture log;
    EXPECT_FALSE(assets.add<Texture>("Null", nullptr));
    // The asset itself is valid here; the name alone causes the refusal.
    EXPECT_FALSE(assets.add<Texture>("../x", noise));
    EXPECT_EQ(log.count(LogLevel::Error), 2u);
}

TEST_F(AssetRegistryTest, KindNamesBelongToOneClass) {
    LogCapture log;
    EXPECT_FALSE(assets.addLoader<Texture>("clip", "clips", ".clip",
                                           [](const AssetSource&) { return nullptr; }));
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    // Registering a class again replaces its loader.
    EXPECT_TRUE(assets.addLoader<Texture>("texture", "textures", ".tex", [](const AssetSource&) {
        return std::make_shared<Texture>(Texture{"v2"});
    }));
    // The first loader would have given "Step". Nothing was loaded before the replacement, so no
    // cached texture is involved.
    EXPECT_EQ(assets.load<Texture>("Step")->text, "v2");
}

}  // namespace
}  // namespace lurk::engine
