#pragma once

// SceneLoader: loads one scene in the background in place of the current ones and shows the
// progress in a loading bar.
//
//   auto& loader = loading.addComponent<SceneLoader>();   // reads "SceneName" when created
//   loader.loadingBar = &barImage;
//
// The scene is chosen once, when the loader is created: `mainMenuSceneName` in the start scene,
// otherwise the string preference "SceneName" that the content wrote. At start the task
// SceneLoad asks the world's SceneManager for the load and, each frame until it is done, sets
// the bar to progress / 0.9: the manager's progress reaches 0.9 once the scene is built and 1
// only when the scene is active, so the bar is full when the building is over. When the new
// scene becomes active this loader goes with the old one.
//
// An empty scene name (no "SceneName" stored, or no main-menu name set) loads nothing and logs
// an error; a name that is not on the scene list is refused by the manager with its error. In
// both cases the current scene stays and the bar keeps what it showed.

#include <string>
#include <string_view>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/task.h"
#include "engine/ui/image.h"

namespace lurk::startup {

class SceneLoader final : public engine::Component {
public:
    // The string preference that names the scene to load.
    static constexpr std::string_view kSceneNameKey = "SceneName";
    // The manager's progress once the scene is built; the bar is full from there.
    static constexpr float kBuiltProgress = 0.9f;

    // Designer fields.
    bool isStartScene = false;         // this loader sits in the game's start scene
    std::string mainMenuSceneName;     // loaded from the start scene
    engine::Ref<engine::Image> loadingBar;  // shows the progress in its fill amount

    // The scene to load; set when the loader is created (not a designer field).
    std::string sceneName;

    std::string_view typeName() const override { return "SceneLoader"; }
    void fields(engine::FieldVisitor& v) override;

    void awake() override;
    void start() override;

    // The loading task: one step per frame until the load is done.
    engine::Task SceneLoad();

    // The load asked for (invalid before start and when nothing was asked).
    const engine::SceneLoadOperation& operation() const { return operation_; }

private:
    engine::SceneLoadOperation operation_;
};

}  // namespace lurk::startup
