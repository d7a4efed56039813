#include "startup/scene_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/assets.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_system.h"
#include "startup/startup_registration.h"
#include "startup/startup_services.h"
#include "tests/support/test_content.h"

namespace lurk::startup {
namespace {

using namespace lurk::engine;

constexpr float kFrame = 0.02f;

// Notes what the bar on its object shows when the loading scene is taken down.
class BarWatch final : public Component {
public:
    float* fillAtUnload = nullptr;  // outlives the watch, which goes with the scene
    void onDisable() override {
        if (auto* bar = gameObject().getComponent<Image>()) *fillAtUnload = bar->fillAmount();
    }
};

class SceneLoaderTest : public ::testing::Test {
protected:
    SceneLoaderTest() {
        registerUiComponents(components);
        registerStartupComponents(components);
        prefs = &world->addSystem(std::make_unique<PreferencesService>(Preferences::inMemory()))
                     .preferences();
        scenes = &world->addSystem(
            SceneManager::fromContent(*world, lurk::tests::testContent(), components, assets));
    }

    // A loader made in code, with its fields set before it is created.
    SceneLoader& addLoader(bool isStartScene, std::string mainMenu = {}) {
        GameObject& object = world->createObject("Loader");
        object.setActive(false);
        auto& loader = object.addComponent<SceneLoader>();
        loader.isStartScene = isStartScene;
        loader.mainMenuSceneName = std::move(mainMenu);
        object.setActive(true);
        return loader;
    }

    // The registries outlive the world and its scene manager.
    ComponentRegistry components;
    AssetRegistry assets{Content()};
    std::unique_ptr<World> world = std::make_unique<World>();
    Preferences* prefs = nullptr;
    SceneManager* scenes = nullptr;
};

TEST_F(SceneLoaderTest, TheSceneIsChosenOnceWhenTheLoaderIsCreated) {
    struct Case {
        bool isStartScene;
        std::string mainMenu;
        std::optional<std::string> stored;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {true, "MainMenu", "Level2", "MainMenu"},  // the start scene never reads the preference
        {true, "MainMenu", std::nullopt, "MainMenu"},
        {false, "MainMenu", "Level2", "Level2"},
        {false, "MainMenu", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start scene " << c.isStartScene << ", stored "
                                        << c.stored.value_or("(none)"));
        prefs->deleteAll();
        if (c.stored) prefs->setString("SceneName", *c.stored);
        SceneLoader& loader = addLoader(c.isStartScene, c.mainMenu);
        EXPECT_EQ(loader.sceneName, c.expected);
        prefs->setString("SceneName", "Later");
        EXPECT_EQ(loader.sceneName, c.expected);
        world->destroyImmediate(loader.gameObject());
    }
}

TEST_F(SceneLoaderTest, LoadsTheStoredSceneInTheBackgroundWithTheBarFollowingTheProgress) {
    prefs->setString("SceneName", "test_startup_target");
    scenes->setObjectsPerFrame(1);
    ASSERT_TRUE(scenes->loadScene("test_startup_loader"));
    GameObject* loaderObject = world->find("Loader");
    ASSERT_NE(loaderObject, nullptr);
    Ref<SceneLoader> loader = loaderObject->getComponent<SceneLoader>();
    Ref<Image> bar = world->find("Bar")->getComponent<Image>();
    ASSERT_TRUE(loader);
    ASSERT_TRUE(bar);
    float fillAtUnload = -1.0f;
    bar->gameObject().addComponent<BarWatch>().fillAtUnload = &fillAtUnload;
    EXPECT_EQ(loader->loadingBar, bar);
    EXPECT_EQ(loader->sceneName, "test_startup_target");

    LogCapture log;
    world->step(kFrame);  // start: the load is asked for and the bar shows where it begins
    SceneLoadOperation op = loader->operation();
    ASSERT_TRUE(op.valid());
    EXPECT_EQ(op.sceneName(), "test_startup_target");
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.0f);

    // Each frame the task shows the progress that the manager reached in the frame before,
    // over 0.9. The task runs before the manager's update, so in the frame that replaces the
    // loading scene the bar is set full from the 0.9 of the finished build.
    std::vector<float> shown;
    int frames = 0;
    while (!op.isDone() && frames++ < 100) {
        const float before = op.progress();
        world->step(kFrame);
        if (!bar) {  // the loading scene is gone
            EXPECT_FLOAT_EQ(before, 0.9f);
            break;
        }
        EXPECT_FLOAT_EQ(bar->fillAmount(), std::min(before / 0.9f, 1.0f)) << "frame " << frames;
        shown.push_back(bar->fillAmount());
    }
    ASSERT_TRUE(op.isDone());
    EXPECT_TRUE(op.succeeded()) << op.error();
    EXPECT_FLOAT_EQ(op.progress(), 1.0f);
    ASSERT_GE(shown.size(), 4u);  // several frames of building at one object per frame
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GT(shown.front(), 0.0f);
    EXPECT_LT(shown.front(), 1.0f);
    EXPECT_LT(shown.back(), 1.0f);
    EXPECT_FLOAT_EQ(fillAtUnload, 1.0f);

    world->step(kFrame);
    EXPECT_EQ(scenes->activeSceneName(), "test_startup_target");
    EXPECT_NE(world->find("Target5"), nullptr);
    EXPECT_FALSE(loader);  // went with the loading scene
    EXPECT_FALSE(bar);
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
    EXPECT_EQ(log.count(LogLevel::Warning), 0u);
}

TEST_F(SceneLoaderTest, ThePreferenceChangedAfterCreationDoesNotChangeTheSceneLoaded) {
    prefs->setString("SceneName", "test_startup_target");
    ASSERT_TRUE(scenes->loadScene("test_startup_loader"));  // the loader is created here
    prefs->setString("SceneName", "test_hall");             // before its start hook
    LogCapture quiet;
    world->run(40, kFrame);
    EXPECT_EQ(scenes->activeSceneName(), "test_startup_target");
}

TEST_F(SceneLoaderTest, AnEmptyOrUnknownSceneLoadsNothingWithAClearError) {
    struct Case {
        bool isStartScene;
        std::string name;
        std::string error;
    };
    const std::vector<Case> cases = {
        {false, "", "the preference \"SceneName\" is empty"},
        {true, "", "mainMenuSceneName is empty"},
        {false, "no_such_scene", "no_such_scene"},
        {false, "../scenes/test_hall.json", "test_hall"},
    };
    ASSERT_TRUE(scenes->loadScene("test_startup_target"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs->setString("SceneName", c.name);
        SceneLoader& loader = addLoader(c.isStartScene, c.name);
        Ref<Image> bar = &loader.gameObject().addComponent<Image>();
        bar->setFillAmount(0.25f);
        loader.loadingBar = bar;
        LogCapture log;
        world->run(5, kFrame);
        EXPECT_EQ(log.count(LogLevel::Error), 1u);
        EXPECT_TRUE(log.contains(LogLevel::Error, c.error));
        EXPECT_EQ(scenes->activeSceneName(), "test_startup_target");
        EXPECT_NE(world->find("Target5"), nullptr);
        EXPECT_FLOAT_EQ(bar->fillAmount(), 0.25f);
        EXPECT_FALSE(scenes->isLoading());
        world->destroyImmediate(loader.gameObject());
    }
}

TEST_F(SceneLoaderTest, WithoutTheServicesItWarnsAndStaysInert) {
    World bare;
    GameObject& object = bare.createObject("Loader");
    LogCapture log;
    auto& loader = object.addComponent<SceneLoader>();
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no PreferencesService"));
    EXPECT_EQ(loader.sceneName, "");

    loader.sceneName = "test_room";  // as if it had been read
    bare.run(3, kFrame);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no SceneManager"));
    EXPECT_FALSE(loader.operation().valid());
}

}  // namespace
}  // namespace lurk::startup
