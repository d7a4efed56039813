/*
 * Finds each service in the world by its type, giving null when it was not added.
 */
#include "startup/startup_services.h"

namespace lurk::startup {

PreferencesService* PreferencesService::of(const engine::World& world) {
    return world.getSystem<PreferencesService>();
}

PlatformService* PlatformService::of(const engine::World& world) {
    return world.getSystem<PlatformService>();
}

}  // namespace lurk::startup
