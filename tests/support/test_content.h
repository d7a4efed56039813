#pragma once

// The tests' own content folder, tests/content: the scenes that only tests use (with their own
// scene list), kept off the game's list in content/.
//
//   SceneManager::fromContent(world, testContent(), components, assets);

#include <filesystem>

#include "engine/core/content.h"

namespace lurk::tests {

inline engine::Content testContent() {
    return engine::Content(std::filesystem::path(LURK_SOURCE_DIR) / "tests" / "content");
}

}  // namespace lurk::tests
