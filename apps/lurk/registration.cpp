/*
 * Fills two process-wide registries, component types first and asset loaders second, through one
 * call per module; the PlaySession constructor runs it before it creates any system.
 */
#include "apps/lurk/registration.h"

#include "apps/lurk/level_scripts.h"

#include "effects/effects_registration.h"
#include "engine/animation/animation_system.h"
#include "engine/animation/animator_controller.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_system.h"
#include "engine/navigation/navigation.h"
#include "engine/packages/packages.h"
#include "engine/physics/physics_registration.h"
#include "engine/render/assets_render.h"
#include "engine/render/render_registration.h"
#include "engine/scene/assets.h"
#include "engine/scene/component_registry.h"
#include "engine/ui/ui_system.h"
#include "gameplay/gameplay_registration.h"
#include "lighting/lighting_registration.h"
#include "projection/projection_components.h"
#include "startup/startup_registration.h"

namespace lurk::app {

using namespace lurk::engine;

// Each module supplies its own register function and this is the list that calls them. A new
// module with components needs a line here, or scene files can't name them.
void registerEverything() {
    ComponentRegistry& components = ComponentRegistry::global();
    registerRenderComponents(components);
    registerPhysicsComponents(components);
    registerNavigationComponents(components);
    registerAnimationComponents(components);
    registerAudioComponents(components);
    registerUiComponents(components);
    registerPackageComponents(components);
    projection::registerProjectionComponents(components);
    gameplay::registerGameplayComponents(components);
    startup::registerStartupComponents(components);
    lighting::registerLightingComponents(components);
    effects::registerEffectsComponents(components);
    registerLevelScripts(components);

    // Asset loaders are a separate step: registering a module's components doesn't bring its
    // loaders along. Rendering, animation, audio and packages have both, so a change to one of
    // them may concern two calls.
    AssetRegistry& assets = AssetRegistry::global();
    registerRenderAssets(assets);
    registerAnimationAssets(assets);
    registerAudioAssets(assets);
    registerPackageAssets(assets);
}

}  // namespace lurk::app
