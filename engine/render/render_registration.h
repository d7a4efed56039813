#pragma once

#include "engine/scene/component_registry.h"

namespace lurk::engine {

// Registers Camera, MeshRenderer and Light for scene files.
void registerRenderComponents(ComponentRegistry& registry);

}  // namespace lurk::engine
