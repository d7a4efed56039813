/*
 * Builds small worlds around JSON controllers and checks the states, events and field values that
 * come out of them. The usual path is the same throughout: controllerFromJson makes a controller,
 * setController enters its first state, setters change parameters, and world.step or world.run
 * moves time on so that transitions, event calls and curve writes happen. The results are then
 * read back from the animator, from the components on the same object or from captured log lines.
 * The AnimatorTest cases share the enemy controller, while the later tests build a world and
 * controller of their own. Expected values follow from counting frames, so a changed frame length
 * or clip length changes them too.
 */
#include "engine/animation/animator.h"

#include <gtest/gtest.h>

#include "engine/animation/animation_system.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "tests/animation/animation_test_support.h"

namespace lurk::engine {
namespace {

using testing::BlendMode;
using testing::Bystander;
using testing::controllerFromJson;
using testing::LightBridge;
using testing::MessageLog;

// The shape of an enemy's controller: walk, run, attack with its callbacks, idle.
constexpr std::string_view kEnemy = R"({
  "parameters": [
    {"name": "walk", "type": "bool"},
    {"name": "run", "type": "bool"},
    {"name": "attack", "type": "trigger"}
  ],
  "layers": [{
    "name": "Base",
    "defaultState": "idle",
    "states": [
      {"name": "idle", "clip": {"length": 1, "loop": true}},
      {"name": "walk", "clip": {"length": 1, "loop": true}},
      {"name": "run", "clip": {"length": 0.5, "loop": true}},
      {"name": "attack", "clip": {"length": 1, "events": [
        {"time": 0.25, "function": "StartAttack"}, {"time": 0.75, "function": "EndAttack"}]}},
      {"name": "swing", "loop": true, "clip": {"length": 1, "events": [
        {"time": 0.25, "function": "StartAttack"}, {"time": 0.75, "function": "EndAttack"}]}}
    ],
    "transitions": [
      {"from": "AnyState", "to": "attack", "conditions": [{"parameter": "attack"}]},
      {"from": "idle", "to": "walk", "conditions": [{"parameter": "walk", "mode": "true"}]},
      {"from": "walk", "to": "idle", "conditions": [{"parameter": "walk", "mode": "false"}]},
      {"from": "idle", "to": "run", "conditions": [{"parameter": "run"}]},
      {"from": "attack", "to": "idle", "hasExitTime": true, "exitTime": 1}
    ]
  }]
})";

// Frames of 1/8 s: exact in binary, so that crossings of quarter points are not rounding luck.
constexpr float kFrame = 0.125f;

// Gives each test a fresh world with one enemy, its controller set and no frame run yet. A test
// that needs time to pass must step the world itself.
class AnimatorTest : public ::testing::Test {
protected:
    World world;
    // The reference is bound while the members are being initialised, so world must stay declared
    // above it.
    GameObject& enemy = world.createObject("Enemy");
    Animator* animator = nullptr;

    void SetUp() override {
        // The system is in the world before the Animator is added, an order that the tests with
        // their own worlds follow too.
        world.addSystem(std::make_unique<AnimationSystem>());
        animator = &enemy.addComponent<Animator>();
        animator->setController(controllerFromJson(kEnemy, "enemy"));
    }
};

// No step runs here, so setController alone must enter the default state and fill in the
// parameters. A bool without a "default" in the JSON starts as false.
TEST_F(AnimatorTest, StartsInTheDefaultStateWithDefaults) {
    EXPECT_EQ(animator->currentStateName(0), "idle");
    EXPECT_TRUE(animator->isInState(0, "idle"));
    EXPECT_FALSE(animator->getBool("walk"));
    EXPECT_EQ(animator->layerCount(), 1);
}

// Setting a bool only stores it. The transition is decided in the update, and because a bool is
// not consumed like a trigger, it must be set back to false before walk can lead to idle.
TEST_F(AnimatorTest, BoolParametersTakeTransitionsInTheNextUpdate) {
    animator->setBool("walk", true);
    EXPECT_TRUE(animator->getBool("walk"));
    EXPECT_EQ(animator->currentStateName(0), "idle");  // nothing happens until the update
    world.step(kFrame);
    EXPECT_EQ(animator->currentStateName(0), "walk");
    animator->setBool("walk", false);
    world.step(kFrame);
    EXPECT_EQ(animator->currentStateName(0), "idle");
}

// Follows a whole attack by the clock. The step that takes the transition leaves attack at time 0
// and adds none of its own frame. Seven more frames give 7 * 0.125 = 0.875, still below the exit
// time of 1, and the eighth reaches 1.0 and returns to idle.
TEST_F(AnimatorTest, ATriggerIsConsumedByItsTransitionAndExitTimeLeadsBack) {
    world.step(kFrame);
    animator->setTrigger("attack");
    world.step(kFrame);
    EXPECT_EQ(animator->currentStateName(0), "attack");
    EXPECT_FALSE(animator->getBool("attack")) << "the transition consumed the trigger";
    EXPECT_FLOAT_EQ(animator->normalizedTime(0), 0.0f);

    // One second of attack (exit time 1), then idle, and no second attack.
    world.run(7, kFrame);
    EXPECT_EQ(animator->currentStateName(0), "attack");
    EXPECT_FLOAT_EQ(animator->normalizedTime(0), 0.875f);
    world.step(kFrame);
    EXPECT_EQ(animator->currentStateName(0), "idle");
    // Had the trigger stayed set, the AnyState transition would start attack again within these
    // four frames.
    world.run(4, kFrame);
    EXPECT_EQ(animator->currentStateName(0), "idle");
}

// Both calls come before the update, so the update sees an unset trigger and the AnyState
// transition to attack does not fire.
TEST_F(AnimatorTest, AResetTriggerTakesNoTransition) {
    animator->setTrigger("attack");
    animator->resetTrigger("attack");
    world.step(kFrame);
    EXPECT_EQ(animator->currentStateName(0), "idle");
}

// play needs neither an update nor a matching transition: the controller leads from walk to attack
// only through AnyState and its trigger, which is not set here.
TEST_F(AnimatorTest, PlaySwitchesAtOnce) {
    animator->setBool("walk", true);
    world.step(kFrame);
    animator->play("attack");
    EXPECT_EQ(animator->currentStateName(0), "attack");
    EXPECT_FLOAT_EQ(animator->normalizedTime(0), 0.0f);
    // The third argument is the normalized time to start at, and it reads back unchanged because
    // no frame has run since.
    animator->play("idle", 0, 0.5f);
    EXPECT_TRUE(animator->isInState(0, "idle"));
    EXPECT_FLOAT_EQ(animator->normalizedTime(0), 0.5f);
    // From idle the walk bool, still set, moves on in the next update.
    world.step(kFrame);
    EXPECT_EQ(animator->currentStateName(0), "walk");
}

// Counts event calls over a state that ends and over one that loops. An event fires when the
// state's time passes it, so the frames after the return to idle must add nothing.
TEST_F(AnimatorTest, EventsCallTheirMessagesOnceEachTime) {
    auto& log = enemy.addComponent<MessageLog>();
    log.listen({"StartAttack", "EndAttack"});

    animator->play("attack");
    world.run(3, kFrame);  // 0.375: past StartAttack at 0.25
    EXPECT_EQ(log.received, (std::vector<std::string>{"StartAttack"}));
    world.run(5, kFrame);  // 1.0: past EndAttack, then back to idle
    EXPECT_EQ(log.received, (std::vector<std::string>{"StartAttack", "EndAttack"}));
    world.run(8, kFrame);
    EXPECT_EQ(log.received.size(), 2u);

    // A looping state calls them once per loop, also when a frame crosses a loop's end.
    log.received.clear();
    animator->play("swing");
    // 24 * 0.125 is 3 seconds, or three loops of a clip of length 1. StartAttack is passed at
    // 0.25, 1.25 and 2.25, and EndAttack at 0.75, 1.75 and 2.75, which gives three of each.
    world.run(24, kFrame);  // three loops
    EXPECT_EQ(log.count("StartAttack"), 3);
    EXPECT_EQ(log.count("EndAttack"), 3);
}

// One advance covers the end of a loop and part of the next. The calls must come in the order in
// which playback passes them, so EndAttack is first although the clip lists StartAttack first.
TEST_F(AnimatorTest, ALoopCrossedWithinOneFrameStillCallsEachEvent) {
    auto& log = enemy.addComponent<MessageLog>();
    log.listen({"StartAttack", "EndAttack"});
    animator->play("swing", 0, 0.5f);
    // advance moves this animator directly, without a world step, so the whole second is handled
    // as a single frame.
    animator->advance(1.0f);  // from 0.5 to 1.5: EndAttack at 0.75, StartAttack at 1.25
    EXPECT_EQ(log.received, (std::vector<std::string>{"EndAttack", "StartAttack"}));
}

// Fixes the order within a frame: update, then the animators, then lateUpdate. A component can
// therefore set parameters in update and see the resulting state in lateUpdate of the same frame.
TEST_F(AnimatorTest, AnimatorsRunAfterFrameTicksAndBeforeLateTicks) {
    // Records the state name at both points of the frame and sets the parameter between them. Its
    // update uses the animator pointer, so that must be assigned before the first step.
    struct Driver : Component {
        Animator* animator = nullptr;
        std::string seenInUpdate, seenInLateUpdate;
        void update() override {
            seenInUpdate = std::string(animator->currentStateName(0));
            animator->setBool("walk", true);
        }
        void lateUpdate() override {
            seenInLateUpdate = std::string(animator->currentStateName(0));
        }
    };
    auto& driver = enemy.addComponent<Driver>();
    driver.animator = animator;
    world.step(kFrame);
    EXPECT_EQ(driver.seenInUpdate, "idle");
    EXPECT_EQ(driver.seenInLateUpdate, "walk");
}

// Bad names are reported but change nothing, and repeats stay quiet even when the value differs.
// The seven calls that use them come down to four warnings: the parameter "jump", the wrong type
// for "walk", the state "fly" and layer 3.
TEST_F(AnimatorTest, MissingNamesWarnOncePerNameAndDoNothing) {
    // The capture must exist before the first bad call, because that first call is the one that
    // logs.
    LogCapture log;
    animator->setBool("jump", true);
    animator->setBool("jump", false);
    EXPECT_FALSE(animator->getBool("jump"));
    // A parameter of another type counts as a mistake of its own. The value is not converted, and
    // the message names both types.
    animator->setFloat("walk", 1.0f);  // a bool, not a float
    animator->setFloat("walk", 2.0f);
    animator->play("fly");
    animator->play("fly");
    animator->play("idle", 3);
    world.run(3, kFrame);
    EXPECT_EQ(log.count(LogLevel::Warning), 4u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no parameter \"jump\""));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "\"walk\" is a bool, not a float"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no state \"fly\""));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no layer 3"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Animator on \"Enemy\""));
    EXPECT_EQ(animator->currentStateName(0), "idle");
    // A query for a layer that does not exist gives an empty name. It adds no warning either, or
    // the total of 5 below would not hold.
    EXPECT_EQ(animator->currentStateName(3), "");

    // Each animator warns for itself.
    auto& other = world.createObject("Other").addComponent<Animator>();
    other.setController(controllerFromJson(kEnemy));
    other.setBool("jump", true);
    // The first animator has already warned about "jump", so a fifth warning shows that the record
    // of reported names is kept per animator and not shared.
    EXPECT_EQ(log.count(LogLevel::Warning), 5u);
}

// An Animator may live and be stepped without a controller. Setters and play then warn once per
// name, and queries return an empty name or false. The getBool for "walk" runs before the count
// and adds no warning to it.
TEST(Animator, WithoutAControllerItWarnsOnceAndAnimatesNothing) {
    World world;
    world.addSystem(std::make_unique<AnimationSystem>());
    auto& animator = world.createObject("Empty").addComponent<Animator>();
    LogCapture log;
    animator.setBool("walk", true);
    animator.setBool("walk", true);
    animator.play("idle");
    world.run(3, 0.1f);
    EXPECT_EQ(animator.currentStateName(0), "");
    EXPECT_FALSE(animator.getBool("walk"));
    EXPECT_EQ(log.count(LogLevel::Warning), 2u);  // "walk" and "idle", once each
    EXPECT_TRUE(log.contains(LogLevel::Warning, "has no controller"));
}

// One row of the condition table. The two JSON pieces are pasted into a small controller, set
// changes the parameter before the only step, and moves says whether the transition must be taken.
struct ConditionCase {
    const char* what;
    const char* parameter;  // JSON of the parameter
    const char* condition;  // JSON of the condition
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*set)(Animator&);
    bool moves;
};

class AnimatorConditions : public ::testing::TestWithParam<ConditionCase> {};

// Builds a controller with states a and b and one transition between them that hangs on the row's
// condition. There is no "defaultState", so the animator starts in the first state listed, and
// after one step the state name alone tells whether the condition held.
TEST_P(AnimatorConditions, DecideTheTransition) {
    const ConditionCase& c = GetParam();
    const std::string text = std::string(R"({"parameters": [)") + c.parameter +
                             R"(], "layers": [{"states": [{"name": "a"}, {"name": "b"}],
        "transitions": [{"from": "a", "to": "b", "conditions": [)" +
                             c.condition + "]}]}]}";
    World world;
    world.addSystem(std::make_unique<AnimationSystem>());
    auto& animator = world.createObject().addComponent<Animator>();
    animator.setController(controllerFromJson(text));
    c.set(animator);
    world.step(0.1f);
    EXPECT_EQ(animator.currentStateName(0), c.moves ? "b" : "a") << c.what;
}

// The three parameters share the name p so that any condition in the table can refer to them. The
// defaults matter, since rows with an empty set function test them: 0.5 for the float, 1 for the
// int and false for the bool.
constexpr const char* kFloat = R"({"name": "p", "type": "float", "default": 0.5})";
constexpr const char* kInt = R"({"name": "p", "type": "int", "default": 1})";
constexpr const char* kBool = R"({"name": "p", "type": "bool"})";

// Rows come close to the limits where they can: 0.5 is not greater than 0.5, and the int row for
// greater needs 2 because its default of 1 equals the limit. The last row leaves out "mode", which
// for a bool means that it must be true.
INSTANTIATE_TEST_SUITE_P(
    Table, AnimatorConditions,
    ::testing::Values(
        ConditionCase{"float greater, above", kFloat, R"({"parameter": "p", "mode": "greater", "value": 0.2})",
                      [](Animator&) {}, true},
        ConditionCase{"float greater, equal is not greater", kFloat,
                      R"({"parameter": "p", "mode": "greater", "value": 0.5})", [](Animator&) {}, false},
        ConditionCase{"float less after set", kFloat, R"({"parameter": "p", "mode": "less", "value": 0.2})",
                      [](Animator& a) { a.setFloat("p", 0.1f); }, true},
        ConditionCase{"int equals", kInt, R"({"parameter": "p", "mode": "equals", "value": 3})",
                      [](Animator& a) { a.setInteger("p", 3); }, true},
        ConditionCase{"int equals, other value", kInt, R"({"parameter": "p", "mode": "equals", "value": 3})",
                      [](Animator&) {}, false},
        ConditionCase{"int notEquals", kInt, R"({"parameter": "p", "mode": "notEquals", "value": 3})",
                      [](Animator&) {}, true},
        ConditionCase{"int greater", kInt, R"({"parameter": "p", "mode": "greater", "value": 1})",
                      [](Animator& a) { a.setInteger("p", 2); }, true},
        ConditionCase{"bool false holds by default", kBool, R"({"parameter": "p", "mode": "false"})",
                      [](Animator&) {}, true},
        ConditionCase{"bool true, unset", kBool, R"({"parameter": "p"})", [](Animator&) {}, false}));

// A looping state with exit time 0.5 leaves when a loop passes its middle.
TEST(Animator, ExitTimeOfALoopingStateComesEachLoop) {
    // The exit time counts as a point within each loop and not as a threshold on total time. At
    // 0.75 the total is already past 0.5, so a plain comparison would leave as soon as "go" is
    // set, but the state must wait for 1.5, the middle of the second loop.
    World world;
    world.addSystem(std::make_unique<AnimationSystem>());
    auto& animator = world.createObject().addComponent<Animator>();
    animator.setController(controllerFromJson(R"({
      "parameters": [{"name": "go", "type": "bool"}],
      "layers": [{"states": [{"name": "loop", "loop": true, "clip": {"length": 1}}, {"name": "out"}],
        "transitions": [{"from": "loop", "to": "out", "hasExitTime": true, "exitTime": 0.5,
                         "conditions": [{"parameter": "go"}]}]}]})"));
    world.run(6, 0.125f);  // 0.75: the middle passed without "go"
    animator.setBool("go", true);
    world.run(5, 0.125f);  // 1.375: not yet the middle of the second loop
    EXPECT_EQ(animator.currentStateName(0), "loop");
    world.step(0.125f);  // 1.5
    EXPECT_EQ(animator.currentStateName(0), "out");
}

// Plays one clip over floats, an int, a bool, an enum and single members of nested values. Linear
// curves can be checked by hand: at 0.25, brightness is 1 + 2 * 0.25 = 1.5 and raymarchQuality is
// 8 + 8 * 0.25 = 10.
TEST(AnimatorFields, CurvesWriteFieldsThenTheHookSeesThem) {
    World world;
    world.addSystem(std::make_unique<AnimationSystem>());
    auto& object = world.createObject("Light");
    auto& bridge = object.addComponent<LightBridge>();
    auto& bystander = object.addComponent<Bystander>();
    auto& animator = object.addComponent<Animator>();
    animator.setController(controllerFromJson(R"({"layers": [{"states": [{"name": "pulse", "clip": {
      "length": 1, "loop": false, "curves": [
        {"component": "LightBridge", "property": "brightness", "keys": [[0, 1], [1, 3]]},
        {"component": "LightBridge", "property": "raymarchQuality", "keys": [[0, 8], [1, 16]]},
        {"component": "LightBridge", "property": "enableShadows", "interpolation": "constant", "keys": [[0, 0], [0.5, 1]]},
        {"component": "LightBridge", "property": "blendMode", "interpolation": "constant", "keys": [[0, 0], [0.5, 2]]},
        {"component": "LightBridge", "property": "mediumAlbedo.g", "keys": [[0, 1], [1, 0]]},
        {"component": "LightBridge", "property": "windDirection.z", "keys": [[0, 0], [1, 4]]},
        {"component": "LightBridge", "property": "dust.size", "keys": [[0, 0], [1, 1]]}
      ]}}]}]})"));

    world.step(0.25f);
    EXPECT_FLOAT_EQ(bridge.brightness, 1.5f);
    EXPECT_EQ(bridge.raymarchQuality, 10);
    // Constant curves hold their last key until the next one, so at 0.25 both still have the value
    // of the key at 0 and they change at 0.5. The enum takes its value from the number in the key,
    // here 0 and later 2.
    EXPECT_FALSE(bridge.enableShadows);
    EXPECT_EQ(bridge.blendMode, BlendMode::Additive);
    ASSERT_EQ(bridge.brightnessInHook, (std::vector<float>{1.5f}));

    world.run(2, 0.25f);  // 0.75
    EXPECT_FLOAT_EQ(bridge.brightness, 2.5f);
    EXPECT_EQ(bridge.raymarchQuality, 14);
    EXPECT_TRUE(bridge.enableShadows);
    EXPECT_EQ(bridge.blendMode, BlendMode::Premultiplied);
    // The curve falls from 1 to 0, so at 0.75 it gives 0.25.
    EXPECT_FLOAT_EQ(bridge.mediumAlbedo.g, 0.25f);
    EXPECT_FLOAT_EQ(bridge.mediumAlbedo.r, 1.0f);  // members without curves stay
    EXPECT_FLOAT_EQ(bridge.windDirection.z, 3.0f);
    EXPECT_FLOAT_EQ(bridge.windDirection.x, 0.03f);
    EXPECT_FLOAT_EQ(bridge.dust.size, 0.75f);
    // The hook ran once per frame, after the write, and only where fields were written.
    EXPECT_EQ(bridge.brightnessInHook, (std::vector<float>{1.5f, 2.0f, 2.5f}));
    EXPECT_EQ(bystander.hookCalls, 0);
}

// Five of the six curves cannot be bound, each for a different reason: no such component, no such
// field, a field with members where none is chosen, an unknown member, and a field of a type that
// cannot be animated. Each is reported once although five frames run, and the sixth must work
// despite them.
TEST(AnimatorFields, MissingComponentsAndFieldsWarnOnce) {
    World world;
    world.addSystem(std::make_unique<AnimationSystem>());
    auto& object = world.createObject("Light");
    auto& bridge = object.addComponent<LightBridge>();
    auto& animator = object.addComponent<Animator>();
    animator.setController(controllerFromJson(R"({"layers": [{"states": [{"name": "s", "clip": {
      "length": 1, "loop": true, "curves": [
        {"component": "Ghost", "property": "alpha", "keys": [[0, 0], [1, 1]]},
        {"component": "LightBridge", "property": "nothing", "keys": [[0, 0], [1, 1]]},
        {"component": "LightBridge", "property": "mediumAlbedo", "keys": [[0, 0], [1, 1]]},
        {"component": "LightBridge", "property": "mediumAlbedo.q", "keys": [[0, 0], [1, 1]]},
        {"component": "LightBridge", "property": "label", "keys": [[0, 0], [1, 1]]},
        {"component": "LightBridge", "property": "brightness", "keys": [[0, 0], [1, 1]]}
      ]}}]}]})"));
    LogCapture log;
    world.run(5, 0.1f);
    EXPECT_EQ(log.count(LogLevel::Warning), 5u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no component \"Ghost\""));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "\"LightBridge.nothing\""));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "one member"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "not that member"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "not animatable"));
    // The curve that has its target still plays.
    EXPECT_NEAR(bridge.brightness, 0.5f, 1e-5f);
    EXPECT_EQ(bridge.label, "light");

    // Binding again (say, after adding components) does not repeat the warnings.
    animator.rebind();
    world.step(0.1f);
    EXPECT_EQ(log.count(LogLevel::Warning), 5u);
}

TEST(AnimatorFields, ACrossFadeBlendsAndKeepsTheSourceCurrentUntilItEnds) {
    World world;
    world.addSystem(std::make_unique<AnimationSystem>());
    auto& object = world.createObject("Light");
    auto& bridge = object.addComponent<LightBridge>();
    auto& animator = object.addComponent<Animator>();
    animator.setController(controllerFromJson(R"({
      "parameters": [{"name": "go", "type": "trigger"}],
      "layers": [{"states": [
        {"name": "dim", "loop": true, "clip": {"length": 1, "curves": [
          {"component": "LightBridge", "property": "brightness", "keys": [[0, 0], [1, 0]]}]}},
        {"name": "bright", "loop": true, "clip": {"length": 1, "curves": [
          {"component": "LightBridge", "property": "brightness", "keys": [[0, 10], [1, 10]]}]}}],
        "transitions": [{"from": "dim", "to": "bright", "duration": 0.5,
                         "conditions": [{"parameter": "go"}]}]}]})"));
    world.step(0.125f);
    animator.setTrigger("go");
    world.step(0.125f);  // the fade starts
    EXPECT_TRUE(animator.isInTransition(0));
    EXPECT_EQ(animator.nextStateName(0), "bright");
    world.step(0.125f);  // a quarter through
    EXPECT_FLOAT_EQ(bridge.brightness, 2.5f);
    EXPECT_EQ(animator.currentStateName(0), "dim");
    world.run(3, 0.125f);
    EXPECT_FALSE(animator.isInTransition(0));
    EXPECT_EQ(animator.currentStateName(0), "bright");
    EXPECT_FLOAT_EQ(bridge.brightness, 10.0f);
}

// Both layers write localPosition.y and the later one wins with 2. The x from the first layer
// survives because the second has no curve for it, and z keeps its 0. Curves without a "component"
// reach the object's transform.
TEST(AnimatorFields, LaterLayersOverrideEarlierOnes) {
    World world;
    world.addSystem(std::make_unique<AnimationSystem>());
    auto& object = world.createObject();
    auto& animator = object.addComponent<Animator>();
    animator.setController(controllerFromJson(R"({"layers": [
      {"name": "Body", "states": [{"name": "bob", "clip": {"length": 1, "loop": true, "curves": [
        {"property": "localPosition.y", "keys": [[0, 1], [1, 1]]},
        {"property": "localPosition.x", "keys": [[0, 1], [1, 1]]}]}}]},
      {"name": "Head", "states": [{"name": "nod", "clip": {"length": 1, "loop": true, "curves": [
        {"property": "localPosition.y", "keys": [[0, 2], [1, 2]]}]}}]}]})"));
    world.step(0.1f);
    EXPECT_EQ(object.transform().localPosition(), Vector3(1, 2, 0));
    EXPECT_EQ(animator.currentStateName(1), "nod");
}

}  // namespace
}  // namespace lurk::engine
