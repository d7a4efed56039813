#pragma once

#include "engine/scene/component_registry.h"

namespace lurk::effects {

// Registers "LensEffectsDirtAndBloom" and "GlitchImageEffect" for scene files. Called once by
// the app at start-up (or by a test).
void registerEffectsComponents(engine::ComponentRegistry& registry);

}  // namespace lurk::effects
