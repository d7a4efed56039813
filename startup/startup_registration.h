#pragma once

#include "engine/scene/component_registry.h"

namespace lurk::startup {

// Inizialization, InterADS, Button_ads, OpenURL and SceneLoader under their own names.
void registerStartupComponents(engine::ComponentRegistry& registry);

}  // namespace lurk::startup
