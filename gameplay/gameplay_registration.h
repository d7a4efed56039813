#pragma once

#include "engine/scene/component_registry.h"

namespace lurk::gameplay {

// Registers the gameplay components under their type names, for scene files: "AIController",
// "TriggerHide", "TriggerElevator", "_CameraRotate_Moth", "ObjectRotate", "AutoRotation",
// "Presentation" and "FenceGen". Called once by the app at start-up (or by a test).
void registerGameplayComponents(engine::ComponentRegistry& registry);

}  // namespace lurk::gameplay
