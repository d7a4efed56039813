// Writes the level's surface textures: level_textures_tool content/textures
// (brick.png, concrete.png and metal.png, from their seeded generators).

#include <cstdio>
#include <filesystem>
#include <string>

#include "apps/lurk/level_textures.h"
#include "engine/render/png.h"

// Gives 2 for a wrong argument count and 1 at the first texture that fails to encode or write, so
// textures written before the failure stay in the folder.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (const auto& recipe : lurk::app::levelTextureRecipes()) {
        const auto texture = recipe.make(lurk::app::kLevelTextureSize, recipe.seed);
        const auto bytes = lurk::engine::encodeToPNG(*texture);
        const auto path = folder / (std::string(recipe.name) + ".png");
        // An empty buffer counts as an encoding failure; testing it before writeFile keeps a
        // zero-length picture from being written.
        if (bytes.empty()) return 1;
        if (const std::error_code error = lurk::engine::writeFile(path, bytes)) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.message().c_str());
            return 1;
        }
        std::printf("wrote %s\n", path.c_str());
    }
    return 0;
}
