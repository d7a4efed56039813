// The level's textures in content/textures are what their seeded generators make.

#include "apps/lurk/level_textures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/render/png.h"

namespace lurk::app {
namespace {

TEST(LevelTextures, ContentFilesMatchTheirGenerators) {
    for (const auto& recipe : levelTextureRecipes()) {
        const std::string file =
            std::string(LURK_CONTENT_DIR) + "/textures/" + std::string(recipe.name) + ".png";
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << file << " is missing: run level_textures_tool content/textures";
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        const auto decoded = engine::decodePNG(bytes);
        ASSERT_TRUE(decoded.texture) << file << ": " << decoded.error;
        const auto made = recipe.make(kLevelTextureSize, recipe.seed);
        EXPECT_EQ(decoded.texture->getPixels32(), made->getPixels32()) << recipe.name;
    }
}

// Another seed makes another picture; the same seed the same one.
TEST(LevelTextures, GeneratorsFollowTheirSeed) {
    for (const auto& recipe : levelTextureRecipes()) {
        const auto a = recipe.make(32, recipe.seed);
        const auto b = recipe.make(32, recipe.seed);
        const auto c = recipe.make(32, recipe.seed + 1);
        EXPECT_EQ(a->getPixels32(), b->getPixels32()) << recipe.name;
        EXPECT_NE(a->getPixels32(), c->getPixels32()) << recipe.name;
    }
}

}  // namespace
}  // namespace lurk::app
