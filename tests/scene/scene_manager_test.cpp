/*
 * Checks the list of scenes and the switching between them in a running world. A SceneManager is
 * built from a content folder, takes scenes by their listed name, and either loads one at once or
 * queues a load that advances with each world step and reports through an operation handle. In
 * both cases the old scene is disabled before the new one wakes, and its objects go at the end of
 * a step. A shared journal of component hooks records that order.
 */
#include "engine/scene/scene_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/assets.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/fields.h"
#include "tests/core/temp_dir.h"
#include "tests/support/test_content.h"

namespace lurk::engine {
namespace {

// Shared by all probes, since the manager creates them and a test cannot hand them a target. SetUp
// clears it because it lives on between tests.
std::vector<std::string>& journal() {
    static std::vector<std::string> entries;
    return entries;
}

// Notes its lifecycle as "label.hook" and counts its frame ticks.
class TestProbe : public Component {
public:
    // The default label shows up in the journal when a scene file gives none, as in "probe.awake".
    std::string label = "probe";
    Ref<GameObject> peer;
    int updates = 0;

    void fields(FieldVisitor& v) override {
        v("label", label);
        v("peer", peer);
    }
    void awake() override { note("awake"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
    // A rising count is the proof that a scene keeps running while another load fails or is in
    // progress.
    void update() override { ++updates; }

private:
    void note(const char* hook) { journal().push_back(label + "." + hook); }
};

// Asks for another scene from its creation hook, as a careless start-up script might.
class TestEagerLoader : public Component {
public:
    // Starts as true so that false afterwards can come just from the refused call in awake.
    bool loaded = true;
    // Finds the manager through the world, so it needs a manager that was added as a system, as
    // managerFor does.
    void awake() override { loaded = world().getSystem<SceneManager>()->loadScene("good"); }
};

class SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        components.add<TestProbe>("TestProbe");
        components.add<TestEagerLoader>("TestEagerLoader");
        journal().clear();
    }

    SceneManager& managerFor(Content content) {
        // As a system of the world the manager takes part in its steps, which background loads
        // depend on.
        return world.addSystem(
            SceneManager::fromContent(world, std::move(content), components, assets));
    }

    // Live objects of a scene id, not counting those on their way out.
    std::vector<GameObject*> objectsOf(int scene) const {
        std::vector<GameObject*> out;
        for (const auto& o : world.objects()) {
            // A destroyed object stays in the world's list until the step ends, so without the
            // second test a replaced scene would still be counted.
            if (o->scene() == scene && !o->isDestroying()) out.push_back(o.get());
        }
        return out;
    }

    ComponentRegistry components;
    AssetRegistry assets;
    // Declared last and therefore destroyed first, while both registries still exist.
    World world;
};

TEST_F(SceneManagerTest, EverySceneOnBothListsHasItsFileAndSaysWhatItIsFor) {
    struct Case {
        const char* name;
        Content content;
        bool tests;  // the tests' own list
    };
    // A default Content stands for the game's own folder; the same rules are applied to the tests'
    // folder.
    for (const Case& c : {Case{"the game's list", Content(), false},
                          Case{"the tests' list", lurk::tests::testContent(), true}}) {
        SCOPED_TRACE(c.name);
        SceneList::Result listed = SceneList::load(c.content);
        ASSERT_TRUE(listed.ok()) << listed.error;
        ASSERT_FALSE(listed.list.entries().empty());
        for (const auto& entry : listed.list.entries()) {
            // The extension is empty because a listed file name already ends in ".json".
            EXPECT_TRUE(c.content.resolve("scenes", entry.file, "")) << entry.name;
            EXPECT_FALSE(entry.description.empty()) << entry.name;
            // Scenes that only tests use stay off the player's list.
            EXPECT_EQ(entry.name.starts_with("test_"), c.tests) << entry.name;
        }
    }
    // Tests below load two of these by name, so renaming them in the list should fail here first,
    // with a clear message.
    for (const char* name : {"test_objects", "test_room", "test_hall"}) {
        EXPECT_NE(SceneList::load(lurk::tests::testContent()).list.find(name), nullptr) << name;
    }
}

TEST_F(SceneManagerTest, AListedSceneMayCarryADescription) {
    // The description is optional to the parser and reads as empty when absent; the test above
    // asks more of the lists it loads.
    auto described = SceneList::parse(
        R"({"scenes": [{"name": "a", "file": "a.json", "description": "the first level"},
                       {"name": "b", "file": "b.json"}]})",
        "scenes/scenes.json");
    ASSERT_TRUE(described.ok()) << described.error;
    EXPECT_EQ(described.list.entries()[0].description, "the first level");
    EXPECT_EQ(described.list.entries()[1].description, "");
}

TEST_F(SceneManagerTest, BadSceneListsAreRefused) {
    struct Case {
        const char* text;
        const char* mention;
    };
    // Each list breaks one rule, and the mention picks out the message for that rule. Where it is
    // "scenes[0]", the message has to point at the faulty entry by its index.
    const std::vector<Case> cases = {
        {R"({"scenes": [{"name": "a", "file": "a.json"}, {"name": "a", "file": "b.json"}]})",
         "listed twice"},
        {R"({"scenes": [{"name": "", "file": "a.json"}]})", "non-empty"},
        {R"({"scenes": [{"name": "a", "file": "a.txt"}]})", ".json"},
        {R"({"scenes": [{"name": "a"}]})", "scenes[0]"},
        {R"({"scenes": [{"name": "a", "file": "a.json", "description": 3}]})", "scenes[0]"},
        {R"({"scenes": [{"name": "a", "file": "a.json", "about": "x"}]})", "scenes[0]"},
        {R"({"scenes": {"a": "a.json"}})", "\"scenes\" array"},
        {R"({"scenes": [)", "not valid JSON"},
        // A file is a file name of the scenes folder: a path is refused when the list is read.
        {R"({"scenes": [{"name": "a", "file": "../secret.json"}]})", "'..' component"},
        {R"({"scenes": [{"name": "a", "file": "/tmp/a.json"}]})", "absolute path"},
        {R"({"scenes": [{"name": "a", "file": "levels/a.json"}]})", "not a path"},
        {R"({"scenes": [{"name": "a", "file": "a\\b.json"}]})", "backslash"},
        {R"({"scenes": [{"name": "a", "file": "C:a.json"}]})", "colon"},
    };
    for (const auto& c : cases) {
        auto result = SceneList::parse(c.text, "scenes/scenes.json");
        EXPECT_FALSE(result.ok()) << c.text;
        EXPECT_NE(result.error.find(c.mention), std::string::npos) << result.error;
    }
}

TEST_F(SceneManagerTest, LoadsASceneByName) {
    SceneManager& scenes = managerFor(lurk::tests::testContent());
    EXPECT_EQ(scenes.activeSceneName(), "");
    ASSERT_TRUE(scenes.loadScene("test_room"));
    EXPECT_EQ(scenes.activeSceneName(), "test_room");
    // Objects come in file order, so the indices below pick the parent, the lamp and the object
    // the lamp refers to.
    auto room = objectsOf(scenes.activeSceneId());
    ASSERT_EQ(room.size(), 4u);
    auto* lamp = room[1]->getComponent<TestProbe>();
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->label, "lamp");
    EXPECT_EQ(lamp->peer.get(), room[2]);
    EXPECT_EQ(room[1]->transform().parent(), &room[0]->transform());
}

TEST_F(SceneManagerTest, NamesNotOnTheListChangeNothing) {
    SceneManager& scenes = managerFor(lurk::tests::testContent());
    ASSERT_TRUE(scenes.loadScene("test_room"));
    const std::size_t before = world.objects().size();
    // Scenes are matched by listed name alone. A name with an extension or a folder fails just
    // like an unknown one, even when it resembles a listed scene, and is not tried as a path.
    for (const char* name : {"test_cellar", "", "test_room.json", "scenes/test_room",
                             "../scenes/test_room", "/tmp/test_room"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_FALSE(scenes.loadScene(name));
        EXPECT_EQ(log.count(LogLevel::Error), 1u);
        EXPECT_TRUE(log.contains(LogLevel::Error, "no scene of that name is on the scene list"));
        // A refused name gives a handle that is already done when it is returned, so callers need
        // not wait a frame to learn of it.
        SceneLoadOperation op = scenes.loadSceneAsync(name);
        EXPECT_TRUE(op.isDone());
        EXPECT_FALSE(op.succeeded());
        EXPECT_FALSE(op.error().empty());
        EXPECT_EQ(world.objects().size(), before);
        EXPECT_EQ(scenes.activeSceneName(), "test_room");
    }
    // A load wrongly queued by one of the refused calls would begin here, so the scene is counted
    // again after a step.
    world.step(0.02f);
    EXPECT_EQ(objectsOf(scenes.activeSceneId()).size(), 4u);
}

TEST_F(SceneManagerTest, ABadFileLoadsNothingAndTheRunningSceneGoesOn) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir / "scenes");
    auto write = [&](const char* file, const char* text) {
        std::ofstream(dir / "scenes" / file) << text;
    };
    // "gone" is listed, but its file is not written. The list is still accepted, and the missing
    // file becomes an error when that scene is loaded.
    write("scenes.json", R"({"scenes": [{"name": "good", "file": "good.json"},
                                        {"name": "bad", "file": "bad.json"},
                                        {"name": "gone", "file": "gone.json"}]})");
    write("good.json",
          R"({"objects": [{"name": "Keeper", "components": [{"type": "TestProbe"}]}]})");
    // The error is in the last object: the first two must not be created either.
    write("bad.json", R"({"objects": [{"name": "A", "components": [{"type": "TestProbe"}]},
                                      {"name": "B"},
                                      {"name": "Spoiler", "components": [{"type": "TestProbe",
                                        "fields": {"peer": "Nobody"}}]}]})");
    SceneManager& scenes = managerFor(Content(dir.path()));
    ASSERT_TRUE(scenes.loadScene("good"));
    GameObject* keeper = objectsOf(scenes.activeSceneId()).at(0);
    // Taken while the good scene runs; the same count at the end shows that neither failed load
    // left objects behind.
    const std::size_t before = world.objects().size();

    {
        LogCapture log;
        EXPECT_FALSE(scenes.loadScene("bad"));
        ASSERT_EQ(log.count(LogLevel::Error), 1u);
        // The message has to lead from the scene's name to its file, the object, the field and the
        // bad value.
        const std::string& message = log.messages().back().text;
        for (const char* m :
             {"\"bad\"", "scenes/bad.json", "object \"Spoiler\"", "field \"peer\"", "\"Nobody\""}) {
            EXPECT_NE(message.find(m), std::string::npos) << message << "\nlacks " << m;
        }
        EXPECT_FALSE(scenes.loadScene("gone"));
        EXPECT_TRUE(log.contains(LogLevel::Error, "scenes/gone.json\": not found"));
    }
    {
        LogCapture log;
        SceneLoadOperation op = scenes.loadSceneAsync("bad");
        // In the background the same error comes during the steps and not from the call. Three
        // steps must be enough to finish, and the error must be logged once, not once per step.
        world.run(3, 0.02f);
        EXPECT_TRUE(op.isDone());
        EXPECT_FALSE(op.succeeded());
        EXPECT_NE(op.error().find("field \"peer\""), std::string::npos);
        EXPECT_EQ(log.count(LogLevel::Error), 1u);
    }
    EXPECT_EQ(world.objects().size(), before);
    EXPECT_EQ(scenes.activeSceneName(), "good");
    EXPECT_TRUE(keeper->activeInHierarchy());
    EXPECT_GT(keeper->getComponent<TestProbe>()->updates, 0);
    // Only the good scene's component ever woke.
    EXPECT_EQ(journal(), std::vector<std::string>{"probe.awake"});
}

TEST_F(SceneManagerTest, HooksOfASceneBeingActivatedCannotLoadAnotherAtOnce) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes/scenes.json") << R"({"scenes": [
        {"name": "good", "file": "good.json"}, {"name": "eager", "file": "eager.json"}]})";
    std::ofstream(dir / "scenes/good.json") << R"({"objects": [{"name": "Keeper"}]})";
    std::ofstream(dir / "scenes/eager.json")
        << R"({"objects": [{"name": "Eager", "components": [{"type": "TestEagerLoader"}]}]})";
    SceneManager& scenes = managerFor(Content(dir.path()));
    LogCapture log;
    // The outer load succeeds: the refused request inside the hook does not disturb the activation
    // under way.
    ASSERT_TRUE(scenes.loadScene("eager"));
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "while another scene is being activated"));
    EXPECT_EQ(scenes.activeSceneName(), "eager");
    GameObject* eager = world.find("Eager");
    ASSERT_NE(eager, nullptr);
    EXPECT_FALSE(eager->getComponent<TestEagerLoader>()->loaded);
    // The inner request is dropped and not put off, so the other scene's object must not exist.
    EXPECT_EQ(world.find("Keeper"), nullptr);
}

TEST_F(SceneManagerTest, ReplacingASceneDestroysItsObjectsOnly) {
    SceneManager& scenes = managerFor(lurk::tests::testContent());
    ASSERT_TRUE(scenes.loadScene("test_room"));
    const int roomId = scenes.activeSceneId();
    // Refs and not plain pointers, because these objects are destroyed later and a Ref then tests
    // as false.
    std::vector<Ref<GameObject>> room;
    for (GameObject* o : objectsOf(roomId)) room.emplace_back(o);
    ASSERT_EQ(room.size(), 4u);
    GameObject& runtime = world.createObject("Made at run time");
    GameObject& runtimeChild = world.createObject("Run-time child of the room");
    // Attached to an object of the scene, so it shares the fate of its parent, unlike the free
    // object made just before it.
    runtimeChild.transform().setParent(&room[0]->transform());
    // The object is moved out of the scene; its scene id reads 0 afterwards.
    scenes.dontDestroyOnLoad(*room[3]);  // the door stays
    {
        LogCapture log;
        // A child would be destroyed along with its parent, so the request is turned down with a
        // warning and the object goes with the room.
        scenes.dontDestroyOnLoad(*room[1]);  // a child: refused
        EXPECT_EQ(log.count(LogLevel::Warning), 1u);
    }
    world.step(0.02f);
    // Drops the notes made while the room was loading, so that what follows comes from the switch
    // alone.
    journal().clear();

    ASSERT_TRUE(scenes.loadScene("test_hall"));
    EXPECT_NE(scenes.activeSceneId(), roomId);
    EXPECT_EQ(scenes.activeSceneName(), "test_hall");
    // The old scene is switched off before the new one wakes, and goes at the end of the step.
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"room.onDisable", "lamp.onDisable", "switch.onDisable",
                                        "hall.awake", "probe.awake"}));
    // Marked but still reachable: the Refs turn empty after the next step.
    EXPECT_TRUE(room[0]->isDestroying());
    world.step(0.02f);
    EXPECT_FALSE(room[0]);
    EXPECT_FALSE(room[1]);
    EXPECT_FALSE(room[2]);
    EXPECT_TRUE(room[3]);
    EXPECT_EQ(room[3]->scene(), 0);
    EXPECT_EQ(world.find("Made at run time"), &runtime);
    // It was never part of the scene, yet it went with its parent.
    EXPECT_EQ(world.find("Run-time child of the room"), nullptr);
    EXPECT_EQ(objectsOf(scenes.activeSceneId()).size(), 2u);
    EXPECT_EQ(journal().back(), "switch.onDestroy");
}

TEST_F(SceneManagerTest, BackgroundLoadRisesToOneOverSeveralFrames) {
    SceneManager& scenes = managerFor(lurk::tests::testContent());
    ASSERT_TRUE(scenes.loadScene("test_hall"));
    GameObject* hall = objectsOf(scenes.activeSceneId()).at(0);
    // This pointer dies with the hall. The loop reads it just while the load is unfinished, when
    // the hall is still the running scene.
    auto* hallProbe = hall->getComponent<TestProbe>();
    // The room's 4 objects take two steps each. Two steps per frame make 8 / 2 = 4 building
    // frames, and one frame each for reading and activation brings the total to 6.
    scenes.setObjectsPerFrame(2);

    SceneLoadOperation op = scenes.loadSceneAsync("test_room");
    EXPECT_TRUE(op.valid());
    EXPECT_EQ(op.sceneName(), "test_room");
    EXPECT_FALSE(op.isDone());
    EXPECT_EQ(op.progress(), 0.0f);
    std::vector<float> progress;
    // The limit keeps a load that never finishes from hanging the test.
    for (int frame = 0; frame < 50 && !op.isDone(); ++frame) {
        const int updatesBefore = hallProbe->updates;
        world.step(0.02f);
        progress.push_back(op.progress());
        if (!op.isDone()) {
            // The running scene goes on; the new one waits, inactive.
            EXPECT_EQ(hallProbe->updates, updatesBefore + 1);
            EXPECT_EQ(scenes.activeSceneName(), "test_hall");
            EXPECT_LT(op.progress(), 1.0f);
        }
    }
    ASSERT_TRUE(op.isDone());
    EXPECT_TRUE(op.succeeded());
    EXPECT_TRUE(op.error().empty());
    // Reading, 8 steps of building two per frame, activation.
    EXPECT_EQ(progress.size(), 6u);
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
    // The last value before the end belongs to the final building frame: building fills progress
    // up to 0.9, and activation supplies the rest.
    EXPECT_FLOAT_EQ(progress[progress.size() - 2], 0.9f);
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(scenes.activeSceneName(), "test_room");
    EXPECT_FALSE(scenes.isLoading());
    auto room = objectsOf(scenes.activeSceneId());
    ASSERT_EQ(room.size(), 4u);
    for (GameObject* o : room) EXPECT_TRUE(o->activeInHierarchy());
    // Gives the hall's objects the end of a step in which to go before the world is counted.
    world.step(0.02f);
    EXPECT_TRUE(objectsOf(0).empty());
    EXPECT_EQ(world.objects().size(), 4u);  // the hall is gone
}

TEST_F(SceneManagerTest, QueuedBackgroundLoadsRunInOrder) {
    SceneManager& scenes = managerFor(lurk::tests::testContent());
    // Both are requested before a single step. The second has to wait at progress 0 until the
    // first is done.
    SceneLoadOperation first = scenes.loadSceneAsync("test_room");
    SceneLoadOperation second = scenes.loadSceneAsync("test_hall");
    bool firstDoneBeforeSecond = false;
    for (int frame = 0; frame < 50 && !second.isDone(); ++frame) {
        world.step(0.02f);
        // Needs a frame in which the first has finished and the second has not; two loads
        // completed in the same step would leave it false.
        if (first.isDone() && !second.isDone()) firstDoneBeforeSecond = true;
        if (!first.isDone()) {
            EXPECT_EQ(second.progress(), 0.0f);
        }
    }
    EXPECT_TRUE(firstDoneBeforeSecond);
    EXPECT_TRUE(first.succeeded());
    EXPECT_TRUE(second.succeeded());
    EXPECT_EQ(scenes.activeSceneName(), "test_hall");
    // Both scenes were loaded in turn, so this step lets the room's objects go and leaves the
    // hall's two.
    world.step(0.02f);
    EXPECT_EQ(world.objects().size(), 2u);
}

}  // namespace
}  // namespace lurk::engine
