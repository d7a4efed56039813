#pragma once

#include "engine/scene/component_registry.h"

namespace lurk::lighting {

// Registers the lighting components under their type names, for scene files: "BGMainLight",
// "BGVolumetricLighting", "BGPostProcessingBehavior", "VolumetricLightAnimation" and
// "VolumetricLightDirectionalSync". Called once by the app at start-up (or by a test).
void registerLightingComponents(engine::ComponentRegistry& registry);

}  // namespace lurk::lighting
