/*
 * Ties each effect's kTypeName to its class in the registry passed in, so the names have one
 * definition.
 */
#include "effects/effects_registration.h"

#include "effects/glitch_image_effect.h"
#include "effects/lens_effects_dirt_and_bloom.h"

namespace lurk::effects {

void registerEffectsComponents(engine::ComponentRegistry& registry) {
    registry.add<LensEffectsDirtAndBloom>(LensEffectsDirtAndBloom::kTypeName);
    registry.add<GlitchImageEffect>(GlitchImageEffect::kTypeName);
}

}  // namespace lurk::effects
