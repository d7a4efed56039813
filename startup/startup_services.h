#pragma once

// World-level handles to the app's preferences store and platform, so that components can
// reach them through their world as they reach the scene manager:
//
//   Preferences prefs;
//   prefs.open(dataDir / "preferences.db");                      // the app picks the place
//   world.addSystem(std::make_unique<PreferencesService>(std::move(prefs)));
//   world.addSystem(std::make_unique<PlatformService>(Platform()));
//   ...
//   if (auto* prefs = PreferencesService::of(world())) prefs->preferences().setInt("k", 0);
//
// Each service owns what it is given, so the store lives exactly as long as the world and no
// component can hold it past that. Tests hand in Preferences::inMemory() and a Platform with a
// recording launcher.

#include "engine/core/platform.h"
#include "engine/core/preferences.h"
#include "engine/scene/world.h"

namespace lurk::startup {

class PreferencesService final : public engine::WorldSystem {
public:
    explicit PreferencesService(engine::Preferences preferences)
        : preferences_(std::move(preferences)) {}

    engine::Preferences& preferences() { return preferences_; }
    const engine::Preferences& preferences() const { return preferences_; }

    // The world's service, or null when the app added none.
    static PreferencesService* of(const engine::World& world);

private:
    engine::Preferences preferences_;
};

class PlatformService final : public engine::WorldSystem {
public:
    explicit PlatformService(engine::Platform platform) : platform_(std::move(platform)) {}

    engine::Platform& platform() { return platform_; }
    const engine::Platform& platform() const { return platform_; }

    // The world's service, or null when the app added none.
    static PlatformService* of(const engine::World& world);

private:
    engine::Platform platform_;
};

}  // namespace lurk::startup
