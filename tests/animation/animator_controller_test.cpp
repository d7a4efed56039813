/*
 * Checks how controllers are read from JSON, first from text in memory and then from files through
 * an AssetRegistry. One valid document is checked field by field, and a table of faulty ones
 * checks that reading gives null with an error that names the item at fault. The file tests write
 * into a temporary directory and check that a failed load is logged once and that loaded
 * controllers and clips are shared. The last test loads a controller from the default content.
 */
#include "engine/animation/animator_controller.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/animation/animator.h"
#include "engine/core/log.h"
#include "engine/scene/assets.h"
#include "engine/scene/world.h"
#include "tests/core/temp_dir.h"

namespace lurk::engine {
namespace {

// Creates the parent directories first, because an ofstream does not create them and the write
// would fail without a word.
void writeFile(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The default state is not the first state, and the AnyState transition is not the first
// transition. A reader that took positions as they come would therefore fail the test below.
constexpr std::string_view kGood = R"({
  "parameters": [
    {"name": "walk", "type": "bool"},
    {"name": "attack", "type": "trigger"},
    {"name": "speed", "type": "float", "default": 0.5},
    {"name": "mode", "type": "int", "default": 2}
  ],
  "layers": [{
    "name": "Base",
    "defaultState": "idle",
    "states": [
      {"name": "walk", "clip": {"length": 0.8, "loop": true}},
      {"name": "idle", "clip": {"length": 2, "loop": true}, "speed": 0.5},
      {"name": "attack", "clip": {"length": 1, "events": [{"time": 0.5, "function": "Hit"}]}},
      {"name": "empty"}
    ],
    "transitions": [
      {"from": "idle", "to": "walk", "conditions": [{"parameter": "walk"}]},
      {"from": "AnyState", "to": "attack", "conditions": [{"parameter": "attack"}], "duration": 0.1},
      {"from": "attack", "to": "idle", "hasExitTime": true, "exitTime": 0.9}
    ]
  }]
})";

TEST(AnimatorController, ReadsTheDocumentedFormat) {
    std::string error;
    auto c = AnimatorController::fromJson(kGood, "enemy", nullptr, &error);
    ASSERT_NE(c, nullptr) << error;
    EXPECT_EQ(c->name(), "enemy");
    ASSERT_EQ(c->parameters().size(), 4u);
    EXPECT_EQ(c->parameters()[1].type, AnimatorParameterType::Trigger);
    EXPECT_FLOAT_EQ(c->parameters()[2].defaultFloat, 0.5f);
    EXPECT_EQ(c->parameters()[3].defaultInt, 2);
    // The result is an index into parameters(), counted from 0, and -1 stands for an unknown name.
    EXPECT_EQ(c->findParameter("mode"), 3);
    EXPECT_EQ(c->findParameter("jump"), -1);

    ASSERT_EQ(c->layers().size(), 1u);
    const AnimatorLayer& layer = c->layers()[0];
    EXPECT_EQ(layer.name, "Base");
    // defaultState is a signed index into states, hence the cast; here it must be 1, the position
    // of "idle".
    EXPECT_EQ(layer.states[static_cast<std::size_t>(layer.defaultState)].name, "idle");
    EXPECT_TRUE(layer.states[1].loop);  // from the clip
    EXPECT_FLOAT_EQ(layer.states[1].speed, 0.5f);
    EXPECT_FALSE(layer.states[2].loop);
    EXPECT_EQ(layer.states[2].clip->events().at(0).function, "Hit");
    EXPECT_EQ(layer.states[3].clip, nullptr);
    // A state without a clip still has a length of 1.
    EXPECT_FLOAT_EQ(layer.states[3].length(), 1.0f);

    // Transitions from any state come first.
    ASSERT_EQ(layer.transitions.size(), 3u);
    EXPECT_EQ(layer.transitions[0].from, AnimatorTransition::kAnyState);
    EXPECT_FLOAT_EQ(layer.transitions[0].duration, 0.1f);
    // The other two keep their order from the text: idle to walk, then attack to idle with its
    // exit time.
    EXPECT_EQ(layer.transitions[1].from, layer.findState("idle"));
    EXPECT_TRUE(layer.transitions[2].hasExitTime);
    EXPECT_FLOAT_EQ(layer.transitions[2].exitTime, 0.9f);
}

// One row of the fault table: the text to read and the pieces its error has to contain.
struct BadCase {
    const char* what;
    std::string text;
    std::vector<std::string> fragments;  // all must appear in the error
};

class AnimatorControllerFaults : public ::testing::TestWithParam<BadCase> {};

TEST_P(AnimatorControllerFaults, NameTheItem) {
    const BadCase& c = GetParam();
    std::string error;
    // The null third argument leaves the reader without a registry, which the row that refers to
    // 'idle_clip' depends on.
    auto controller = AnimatorController::fromJson(c.text, "bad", nullptr, &error);
    EXPECT_EQ(controller, nullptr) << c.what;
    // The fragments may stand anywhere in the error and in any order, so its wording can change as
    // long as the item and the cause are still named.
    for (const auto& f : c.fragments) EXPECT_NE(error.find(f), std::string::npos) << c.what << ": " << error;
}

// Puts JSON arrays into a document with one layer named 'Base'. The pieces are joined as raw text
// without escaping, so each must be valid JSON unless the row is about bad syntax. With states
// alone, the result has no transitions and one bool parameter, "walk".
std::string layerWith(std::string_view states, std::string_view transitions = "[]",
                      std::string_view parameters = R"([{"name": "walk", "type": "bool"}])") {
    return std::string(R"({"parameters": )") + std::string(parameters) +
           R"(, "layers": [{"name": "Base", "states": )" + std::string(states) +
           R"(, "transitions": )" + std::string(transitions) + "}]}";
}

// Two valid states, so that rows about transitions or parameters do not fail on the states first.
const std::string kTwoStates = R"([{"name": "idle"}, {"name": "walk"}])";

// Items in the errors are counted from 1, so the first entry of a list is "transition 1" or "curve
// 1". The rows with a missing state set hasExitTime, because a transition with neither conditions
// nor an exit time is a fault of its own. The row with 'hasExitime' would have that fault too, and
// it shows that the unknown key is what gets reported.
INSTANTIATE_TEST_SUITE_P(
    Table, AnimatorControllerFaults,
    ::testing::Values(
        BadCase{"syntax", R"({"layers": [)", {"invalid JSON", "line 1"}},
        // Found by fuzz/: a number beyond a double threw past the reader and ended the program.
        BadCase{"a number too large for a double", R"({"layers": [{"speed": 222e2222e111}]})",
                {"invalid JSON", "number overflow"}},
        BadCase{"a number too large for a double in a clip",
                layerWith(R"([{"name": "idle", "clip": {"length": 1e400}}])"),
                {"invalid JSON", "1e400"}},
        BadCase{"no layers", R"({"parameters": []})", {"'layers'"}},
        BadCase{"transition to a missing state",
                layerWith(kTwoStates, R"([{"from": "idle", "to": "atack", "hasExitTime": true}])"),
                {"layer 'Base'", "transition 1", "'atack'", "'to'"}},
        BadCase{"transition from a missing state",
                layerWith(kTwoStates, R"([{"from": "run", "to": "idle", "hasExitTime": true}])"),
                {"transition 1", "'run'", "'from'"}},
        BadCase{"unknown parameter in a condition",
                layerWith(kTwoStates, R"([{"from": "idle", "to": "walk", "conditions": [{"parameter": "wlk"}]}])"),
                {"transition 1", "condition 1", "'wlk'"}},
        BadCase{"mode that does not fit the parameter",
                layerWith(kTwoStates, R"([{"from": "idle", "to": "walk", "conditions": [{"parameter": "walk", "mode": "greater", "value": 1}]}])"),
                {"condition 1", "'greater'", "bool"}},
        BadCase{"a transition that would fire every frame",
                layerWith(kTwoStates, R"([{"from": "idle", "to": "walk"}])"),
                {"transition 1", "neither conditions nor an exit time"}},
        BadCase{"a misspelt key", layerWith(kTwoStates, R"([{"from": "idle", "to": "walk", "hasExitime": true}])"),
                {"transition 1", "unknown key 'hasExitime'"}},
        BadCase{"a missing default state",
                R"({"layers": [{"name": "Base", "defaultState": "run", "states": [{"name": "idle"}]}]})",
                {"layer 'Base'", "default state 'run'"}},
        BadCase{"two states of one name", layerWith(R"([{"name": "idle"}, {"name": "idle"}])"),
                {"two states named 'idle'"}},
        BadCase{"a clip reference without a registry", layerWith(R"([{"name": "idle", "clip": "idle_clip"}])"),
                {"state 'idle'", "'idle_clip'"}},
        BadCase{"an unknown parameter type", layerWith(kTwoStates, "[]", R"([{"name": "x", "type": "vector"}])"),
                {"parameter 'x'", "'vector'"}},
        BadCase{"an unknown transform property",
                layerWith(R"([{"name": "idle", "clip": {"curves": [{"property": "position.y", "keys": [[0, 0], [1, 1]]}]}}])"),
                {"state 'idle'", "curve 1", "'position.y'"}},
        BadCase{"an event outside the clip",
                layerWith(R"([{"name": "idle", "clip": {"length": 1, "events": [{"time": 1.5, "function": "Hit"}]}}])"),
                {"event 1", "outside 0 to 1"}},
        BadCase{"a clip without length or keys", layerWith(R"([{"name": "idle", "clip": {}}])"),
                {"state 'idle'", "'length'"}}));

// Files: the error names the file and the item; the controller is absent, with no crash.
class AnimatorControllerFiles : public ::testing::Test {
protected:
    // The directory is declared before the registry, which is built from its path; members are
    // created in this order and destroyed in reverse.
    testing::TempDir dir;
    AssetRegistry assets{Content(dir.path())};
    void SetUp() override { registerAnimationAssets(assets); }
    // Takes a path relative to the temporary directory. A controller in animators/broken.json is
    // then loaded by the bare name "broken", and a clip in animators/clips/bob.json as "bob".
    void write(std::string_view relative, std::string_view text) {
        writeFile(dir / std::filesystem::path(relative), text);
    }
};

TEST_F(AnimatorControllerFiles, ABadFileIsReportedOnceWithFileAndItem) {
    write("animators/broken.json",
          layerWith(kTwoStates, R"([{"from": "idle", "to": "atack", "hasExitTime": true}])"));
    World world;
    auto& object = world.createObject("Enemy");
    auto& animator = object.addComponent<Animator>();
    animator.setAssets(&assets);
    animator.controller = "broken";
    // The capture starts after the name is set and still has to see the error, so the file is read
    // at first use and not on assignment.
    LogCapture log;
    EXPECT_EQ(animator.runtimeController(), nullptr);
    // With no controller, advancing, setting a parameter and asking for the state must still work.
    // None of them may add a second error to the one from the first lookup.
    animator.advance(0.1f);
    animator.setBool("walk", true);
    EXPECT_EQ(animator.currentStateName(0), "");
    ASSERT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "animators/broken.json"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "transition 1"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "atack"));
}

TEST_F(AnimatorControllerFiles, AMissingFileIsReportedOnce) {
    World world;
    auto& animator = world.createObject("Enemy").addComponent<Animator>();
    animator.setAssets(&assets);
    animator.controller = "nowhere";
    LogCapture log;
    EXPECT_EQ(animator.runtimeController(), nullptr);
    // The second lookup repeats the null result, and the count below shows that it does not log
    // again.
    EXPECT_EQ(animator.runtimeController(), nullptr);
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "nowhere"));
}

TEST_F(AnimatorControllerFiles, ControllersAndClipFilesAreLoadedOnceAndShared) {
    write("animators/clips/bob.json",
          R"({"length": 1, "loop": true, "curves": [{"property": "localPosition.y", "keys": [[0, 0], [1, 1]]}]})");
    write("animators/shared.json", layerWith(R"([{"name": "idle", "clip": "bob"}])"));
    World world;
    auto& a = world.createObject("A").addComponent<Animator>();
    auto& b = world.createObject("B").addComponent<Animator>();
    a.setAssets(&assets);
    b.setAssets(&assets);
    // Both animators get the same name but load through their own calls, so equal pointers below
    // mean that the registry handed out one controller.
    a.controller = b.controller = "shared";
    ASSERT_NE(a.runtimeController(), nullptr);
    EXPECT_EQ(a.runtimeController(), b.runtimeController());
    const auto& state = a.runtimeController()->layers()[0].states[0];
    ASSERT_NE(state.clip, nullptr);
    EXPECT_EQ(state.clip->name(), "bob");
    // The state does not mention looping; the value comes from the clip file.
    EXPECT_TRUE(state.loop);
    // Loading the clip directly by name gives the very object that the state holds, so clips named
    // in a controller share the registry's copy.
    EXPECT_EQ(state.clip, assets.load<AnimationClip>("bob"));
}

TEST_F(AnimatorControllerFiles, AMissingClipFileNamesTheStateAndClip) {
    write("animators/lost.json", layerWith(R"([{"name": "idle", "clip": "nope"}])"));
    LogCapture log;
    // One clip that cannot be found makes the whole controller null, even though its own file is
    // valid JSON.
    EXPECT_EQ(assets.load<AnimatorController>("lost"), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, "animators/lost.json"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "state 'idle'"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "nope"));
}

// Uses the default content location instead of a temporary directory, so it needs test_controller
// and whatever that refers to in the content.
TEST(AnimatorControllerContent, TheShippedTestControllerLoads) {
    AssetRegistry assets{Content()};
    registerAnimationAssets(assets);
    LogCapture log;
    auto c = assets.load<AnimatorController>("test_controller");
    ASSERT_NE(c, nullptr);
    // A non-null result is not enough here: the load must not have logged an error either.
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
    const AnimatorLayer& base = c->layers().at(0);
    // Checks that the names exist, not their order or number, so the content may gain states and
    // parameters without breaking the test.
    for (const char* state : {"idle", "walk", "run", "attack"}) {
        EXPECT_GE(base.findState(state), 0) << state;
    }
    for (const char* p : {"walk", "run", "attack"}) EXPECT_GE(c->findParameter(p), 0) << p;
}

}  // namespace
}  // namespace lurk::engine
