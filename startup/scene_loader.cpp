/*
 * Picks a scene name in awake(), then runs a task from start() that requests the load and feeds
 * its progress to the bar. awake() has to come first, because SceneLoad() reads the name chosen
 * there.
 */
#include "startup/scene_loader.h"

#include "engine/core/log.h"
#include "engine/scene/fields.h"
#include "startup/startup_services.h"

namespace lurk::startup {

using engine::Log;
using engine::printable;

void SceneLoader::fields(engine::FieldVisitor& v) {
    v("isStartScene", isStartScene);
    v("mainMenuSceneName", mainMenuSceneName);
    v("loadingBar", loadingBar);
}

void SceneLoader::awake() {
    if (isStartScene) {
        sceneName = mainMenuSceneName;
        return;
    }
    if (const auto* prefs = PreferencesService::of(world())) {
        sceneName = prefs->preferences().getString(kSceneNameKey);
    } else {
        Log::warning("SceneLoader: the world has no PreferencesService; \"SceneName\" reads as "
                     "empty");
        // An empty name makes SceneLoad() stop with its error, so a name set earlier cannot be
        // loaded by accident.
        sceneName.clear();
    }
}

void SceneLoader::start() { startTask(SceneLoad()); }

engine::Task SceneLoader::SceneLoad() {
    if (sceneName.empty()) {
        // Asking the manager would only say that "" is not on the list; say what is missing.
        Log::error(isStartScene
                       ? "SceneLoader: no scene to load: mainMenuSceneName is empty"
                       : "SceneLoader: no scene to load: the preference \"SceneName\" is empty");
        co_return;
    }
    auto* scenes = world().getSystem<engine::SceneManager>();
    if (!scenes) {
        Log::warning("SceneLoader: the world has no SceneManager; \"" + printable(sceneName) +
                     "\" is not loaded");
        co_return;
    }
    operation_ = scenes->loadSceneAsync(sceneName);
    while (!operation_.isDone()) {
        // Looked up each frame: the bar may be destroyed while the scene loads.
        if (engine::Image* bar = loadingBar.get()) {
            // Progress 0.45 fills half the bar and 0.9 fills it; above 0.9 the quotient goes past
            // 1.
            bar->setFillAmount(operation_.progress() / kBuiltProgress);
        }
        // Gives control back until the next frame; without it the loop would spin while the load
        // is pending.
        co_await engine::NextFrame{};
    }
}

}  // namespace lurk::startup
