/*
 * Adds the lighting component classes to the registry the caller passes in.
 */
#include "lighting/lighting_registration.h"

#include "lighting/bg_main_light.h"
#include "lighting/bg_post_processing_behavior.h"
#include "lighting/bg_volumetric_lighting.h"
#include "lighting/volumetric_light_animation.h"
#include "lighting/volumetric_light_directional_sync.h"

namespace lurk::lighting {

void registerLightingComponents(engine::ComponentRegistry& registry) {
    // The key is a string separate from the C++ class name, so renaming a class leaves existing
    // scene files valid as long as the string stays.
    registry.add<BGMainLight>("BGMainLight");
    registry.add<BGVolumetricLighting>("BGVolumetricLighting");
    registry.add<BGPostProcessingBehavior>("BGPostProcessingBehavior");
    registry.add<VolumetricLightAnimation>("VolumetricLightAnimation");
    registry.add<VolumetricLightDirectionalSync>("VolumetricLightDirectionalSync");
}

}  // namespace lurk::lighting
