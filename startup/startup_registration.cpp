/*
 * Ties component names to their classes in the registry it is given.
 */
#include "startup/startup_registration.h"

#include "startup/button_ads.h"
#include "startup/inizialization.h"
#include "startup/inter_ads.h"
#include "startup/open_url.h"
#include "startup/scene_loader.h"

namespace lurk::startup {

void registerStartupComponents(engine::ComponentRegistry& registry) {
    registry.add<Inizialization>("Inizialization");
    // This name, like those of OpenURL and SceneLoader, equals what the class returns from
    // typeName().
    registry.add<InterADS>("InterADS");
    registry.add<Button_ads>("Button_ads");
    registry.add<OpenURL>("OpenURL");
    registry.add<SceneLoader>("SceneLoader");
}

}  // namespace lurk::startup
