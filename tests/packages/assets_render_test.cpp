// The render module's asset loaders (engine/render/assets_render.h).

#include "engine/render/assets_render.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/render/png.h"
#include "engine/render/texture2d.h"
#include "engine/scene/assets.h"
#include "tests/core/temp_dir.h"

namespace lurk::engine::testing {
namespace {

// The generator of content/textures/checker.png (written once with encodeToPNG): an 8 x 8
// checker of 2 x 2 cells, light and dark grey, with a red pixel in the picture's top-left
// corner so that its orientation shows.
std::unique_ptr<Texture2D> makeChecker() {
    auto t = std::make_unique<Texture2D>(8, 8, TextureFormat::RGB24, false);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Integer division groups the pixels in pairs, and the parity of the cell sum picks
            // the shade: (3, 3) gives 1 + 1 = 2, light; (2, 1) gives 1 + 0 = 1, dark.
            const std::uint8_t v = ((x / 2) + (y / 2)) % 2 == 0 ? 200 : 60;
            t->setPixel(x, y, Color32{v, v, v, 255});
        }
    }
    // Row 0 is the bottom of the picture, so y = 7 is its top row. This has to follow the loop,
    // which would otherwise paint the corner dark grey.
    t->setPixel(0, 7, Color32{255, 0, 0, 255});
    return t;
}

void write(const std::filesystem::path& file, std::string_view text) {
    // An output stream creates the file but not its folders, so they are made first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(RenderAssetsTest, TheContentTextureLoadsOnceAndIsTheGeneratorsPicture) {
    AssetRegistry assets;
    registerRenderAssets(assets);
    auto checker = assets.load<Texture2D>("checker");
    ASSERT_NE(checker, nullptr);
    // Compares pointers, not pixels: the second load must return the object of the first.
    EXPECT_EQ(assets.load<Texture2D>("checker"), checker);
    EXPECT_EQ(checker->name(), "checker");
    // Every pixel has to match, so a change to `makeChecker` also needs a newly written
    // checker.png.
    EXPECT_EQ(checker->getPixels32(), makeChecker()->getPixels32());
    EXPECT_EQ(checker->getPixel(0, 7), (Color32{255, 0, 0, 255}));  // top-left, upright
}

TEST(RenderAssetsTest, AMissingOrBrokenTextureIsReportedOnceAndReadsAsAbsent) {
    TempDir dir;
    write(dir / "textures" / "broken.png", "not a png");
    // Points the registry at the temporary folder, so that only the files written by this test can
    // be found.
    AssetRegistry assets{Content(dir.path())};
    registerRenderAssets(assets);
    LogCapture log;
    for (const char* name : {"missing", "broken"}) {
        SCOPED_TRACE(name);
        // Clearing here makes the count below apply to one name alone.
        log.clear();
        EXPECT_EQ(assets.load<Texture2D>(name), nullptr);
        // The second load must fail quietly. The single error counted below shows that the failure
        // is remembered and not reported again.
        EXPECT_EQ(assets.load<Texture2D>(name), nullptr);
        EXPECT_EQ(log.count(LogLevel::Error), 1u);
        EXPECT_TRUE(log.contains(LogLevel::Error, name));
    }
}

TEST(RenderAssetsTest, MaterialsSetTheirShaderAndPropertiesAndKeepTheirTextures) {
    TempDir dir;
    const auto png = encodeToPNG(*makeChecker());
    std::filesystem::create_directories(dir / "textures");
    // `writeFile` returns a value that tests true on failure, hence the inverted assertion.
    ASSERT_FALSE(writeFile(dir / "textures" / "tiles.png", png));
    // Texture and material are both called "tiles": assets are looked up by type as well as by
    // name, so the two do not collide. The properties cover a three-number colour, a texture name,
    // a four-number vector and a plain number.
    write(dir / "materials" / "tiles.json", R"({
        "shader": "Lurk/SimpleLit",
        "properties": { "_Color": [1, 0.5, 0.25], "_MainTex": "tiles", "_Extra": [1, 2, 3, 4],
                        "_Strength": 2 } })");
    AssetRegistry assets{Content(dir.path())};
    registerRenderAssets(assets);

    auto material = assets.load<Material>("tiles");
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->shader(), nullptr);
    EXPECT_EQ(material->shader()->name(), "Lurk/SimpleLit");
    EXPECT_EQ(material->name(), "tiles");
    // The file gives three components, so alpha is filled in as 1.
    EXPECT_EQ(material->getColor("_Color"), Color(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(material->getVector("_Extra"), Vector4(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(material->getFloat("_Strength"), 2.0f);
    Texture* texture = material->getTexture("_MainTex");
    ASSERT_NE(texture, nullptr);
    // The material must refer to the registry's own texture and not to a second copy decoded from
    // the same file.
    EXPECT_EQ(texture, assets.load<Texture2D>("tiles").get());

    // The registry forgets the texture; the material still holds it.
    assets.unload("tiles");
    EXPECT_EQ(material->getTexture("_MainTex"), texture);
}

TEST(RenderAssetsTest, BadMaterialFilesAreReportedWithWhatIsWrong) {
    struct Case {
        const char* name;
        const char* text;
        const char* reason;
    };
    // A case breaks one thing and expects the part of the message that names it. Its name doubles
    // as the file name, so names must be unique or a later case would overwrite an earlier file.
    const Case cases[] = {
        {"noshader", R"({ "properties": {} })", "'shader' must name a shader"},
        {"unknown", R"({ "shader": "No/Such/Shader" })", "does not exist"},
        {"typo", R"({ "shader": "Unlit/Color", "propertys": {} })", "unknown key 'propertys'"},
        {"badvalue", R"({ "shader": "Unlit/Color", "properties": { "_Color": true } })",
         "property '_Color'"},
        {"notexture", R"({ "shader": "Lurk/SimpleLit", "properties": { "_MainTex": "none" } })",
         "names a texture that cannot be loaded"},
        {"syntax", R"({ "shader": )", "not valid JSON"},
    };
    TempDir dir;
    for (const Case& c : cases) write(dir / "materials" / (std::string(c.name) + ".json"), c.text);
    AssetRegistry assets{Content(dir.path())};
    registerRenderAssets(assets);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per case keeps an earlier case's message from satisfying this one's check.
        LogCapture log;
        EXPECT_EQ(assets.load<Material>(c.name), nullptr);
        // On failure the last captured message is printed, which shows what the loader said
        // instead. The empty check guards `back()`.
        EXPECT_TRUE(log.contains(LogLevel::Error, c.reason))
            << (log.messages().empty() ? "" : log.messages().back().text);
    }
}

TEST(RenderAssetsTest, PrimitiveMeshesLoadByNameAndAreShared) {
    AssetRegistry assets;
    registerRenderAssets(assets);
    struct Case {
        const char* name;
        PrimitiveType type;
    };
    const Case cases[] = {{"cube", PrimitiveType::Cube},
                          {"sphere", PrimitiveType::Sphere},
                          {"plane", PrimitiveType::Plane},
                          {"quad", PrimitiveType::Quad}};
    for (const Case& c : cases) {
        auto mesh = assets.load<Mesh>(c.name);
        ASSERT_NE(mesh, nullptr) << c.name;
        // Pointer equality again: loading by name gives the very mesh that `primitiveMesh` hands
        // out, so both routes share one copy.
        EXPECT_EQ(mesh, primitiveMesh(c.type)) << c.name;
    }
    // The default content has no bad mesh file, so a second registry reads one from a temporary
    // folder. The file itself is valid JSON; only the primitive it names is unknown.
    TempDir dir;
    write(dir / "meshes" / "blob.json", R"({ "primitive": "blob" })");
    AssetRegistry own{Content(dir.path())};
    registerRenderAssets(own);
    LogCapture log;
    EXPECT_EQ(own.load<Mesh>("blob"), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, "unknown primitive 'blob'"));
}

}  // namespace
}  // namespace lurk::engine::testing
