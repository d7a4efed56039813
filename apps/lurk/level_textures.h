#pragma once

// The textures of the level: brick, concrete, metal and the camera's lens dirt, made by seeded generators so
// that the content files can be rebuilt bit for bit (level_textures_tool writes them into
// content/textures/). The surfaces are tileable RGB24 pictures: what it shows repeats at its edges, so
// the lit shader's world-aligned mapping can lay it over walls of any size.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/render/texture2d.h"

namespace lurk::app {

inline constexpr int kLevelTextureSize = 128;

struct LevelTextureRecipe {
    std::string_view name;  // the texture's content name ("brick" is content/textures/brick.png)
    std::uint64_t seed;
    std::unique_ptr<engine::Texture2D> (*make)(int size, std::uint64_t seed);
};

// Red-brown bricks in running bond, four per row and eight rows, with dark mortar.
std::unique_ptr<engine::Texture2D> makeBrickTexture(int size, std::uint64_t seed);
// Grey cast concrete: soft blotches, fine grain, a few pits.
std::unique_ptr<engine::Texture2D> makeConcreteTexture(int size, std::uint64_t seed);
// Brushed steel plates with seams and rivets at the corners.
std::unique_ptr<engine::Texture2D> makeMetalTexture(int size, std::uint64_t seed);

// The lens dirt of the player's camera: smears and dust specks on black (not tileable).
std::unique_ptr<engine::Texture2D> makeLensDirtTexture(int size, std::uint64_t seed);

// Every texture the tool writes, with its seed.
std::span<const LevelTextureRecipe> levelTextureRecipes();

}  // namespace lurk::app
