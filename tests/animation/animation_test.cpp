/*
 * Drives Animation and Animator components through world steps and checks the transforms, fields
 * and messages that result. The fixture supplies a world with an AnimationSystem and a placed
 * cabin; a test attaches a clip, runs fixed steps and compares with values worked out from the
 * curve. The 0.25 s step is exact in binary, so times such as 1 s are hit exactly.
 */
#include "engine/animation/animation.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/animation/animation_system.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/core/log.h"
#include "engine/scene/assets.h"
#include "engine/scene/world.h"
#include "tests/animation/animation_test_support.h"
#include "tests/core/temp_dir.h"

namespace lurk::engine {
namespace {

using testing::LightBridge;
using testing::MessageLog;

// An elevator cabin rising from y = 0 to y = 3 in 2 s.
std::shared_ptr<AnimationClip> cabinUp(bool loop = false) {
    std::vector<CurveBinding> curves(1);
    curves[0].component = "Transform";
    curves[0].property = "localPosition.y";
    curves[0].curve = AnimationCurve({{0.0f, 0.0f}, {2.0f, 3.0f}});
    // The event sits halfway through the clip, where the cabin is at y = 1.5.
    return std::make_shared<AnimationClip>("cabin_up", 2.0f, loop, std::move(curves),
                                           std::vector<AnimationEvent>{{1.0f, "Arrived"}});
}

// The world is declared before the cabin because the cabin's initializer creates the object in it.
// The cabin's x and z are not zero, so a clip that wrongly resets them is noticed.
class AnimationTest : public ::testing::Test {
protected:
    World world;
    GameObject& cabin = world.createObject("Cabin");
    void SetUp() override {
        world.addSystem(std::make_unique<AnimationSystem>());
        cabin.transform().setLocalPosition({5.0f, 0.0f, -2.0f});
    }
};

TEST_F(AnimationTest, MovesACabinAlongItsCurveAndStopsAtTheEnd) {
    auto& anim = cabin.addComponent<Animation>();
    anim.setClip(cabinUp());
    auto& log = cabin.addComponent<MessageLog>();
    log.listen({"Arrived"});

    // Four steps reach exactly 1 s, so y = 3 * 1 / 2 = 1.5. The event at 1 s has not been
    // delivered yet: one that falls on the end of a step arrives in a later step.
    world.run(4, 0.25f);
    EXPECT_TRUE(anim.isPlaying());
    EXPECT_FLOAT_EQ(cabin.transform().localPosition().y, 1.5f);
    EXPECT_FLOAT_EQ(cabin.transform().localPosition().x, 5.0f);   // axes without curves stay
    EXPECT_FLOAT_EQ(cabin.transform().localPosition().z, -2.0f);
    EXPECT_TRUE(log.received.empty());

    world.run(4, 0.25f);
    EXPECT_FLOAT_EQ(cabin.transform().localPosition().y, 3.0f);
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_EQ(log.count("Arrived"), 1);
    // Another second past the end must neither move the cabin nor send the event again.
    world.run(4, 0.25f);
    EXPECT_FLOAT_EQ(cabin.transform().localPosition().y, 3.0f);
    EXPECT_EQ(log.count("Arrived"), 1);
}

TEST_F(AnimationTest, WaitsForPlayWhenNotAutomaticAndLoopsUntilStopped) {
    auto& anim = cabin.addComponent<Animation>();
    anim.playAutomatically = false;
    anim.setClip(cabinUp(true));
    auto& log = cabin.addComponent<MessageLog>();
    log.listen({"Arrived"});
    // Having a clip is not enough to start it: with playAutomatically off, time passes and the
    // cabin stays at 0.
    world.run(2, 0.25f);
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_FLOAT_EQ(cabin.transform().localPosition().y, 0.0f);

    anim.play();
    // The time wraps to 2.5 - 2 = 0.5 s, which gives y = 0.5 * 1.5 = 0.75. The second loop has not
    // reached 1 s, so the event has been sent once.
    world.run(10, 0.25f);  // 2.5 s: past the end, into the second loop
    EXPECT_TRUE(anim.isPlaying());
    EXPECT_FLOAT_EQ(cabin.transform().localPosition().y, 0.75f);
    EXPECT_EQ(log.count("Arrived"), 1);  // at the end of the first loop
    // Stopping leaves the cabin where the clip last put it instead of returning it to its start.
    anim.stop();
    world.run(2, 0.25f);
    EXPECT_FLOAT_EQ(cabin.transform().localPosition().y, 0.75f);
}

TEST_F(AnimationTest, AnAnimatorWithOneStateDoesTheSame) {
    auto& animator = cabin.addComponent<Animator>();
    // No default state is named, yet the single state plays from the first step. Its curve is the
    // one cabinUp() uses, so 1 s again gives 1.5.
    animator.setController(testing::controllerFromJson(R"({"layers": [{"states": [
      {"name": "up", "clip": {"length": 2, "curves": [
        {"component": "Transform", "property": "localPosition.y", "keys": [[0, 0], [2, 3]]}]}}]}]})"));
    world.run(4, 0.25f);
    EXPECT_FLOAT_EQ(cabin.transform().localPosition().y, 1.5f);
}

TEST_F(AnimationTest, RotationAndScaleCurves) {
    std::vector<CurveBinding> curves(3);
    curves[0].property = "localEulerAngles.x";
    curves[0].curve = AnimationCurve({{0.0f, 0.0f}, {1.0f, 120.0f}});  // past 90 degrees of pitch
    curves[1].property = "localEulerAngles.y";
    // A single key holds its value, so the yaw is 30 for the whole clip while the pitch turns.
    curves[1].curve = AnimationCurve({{0.0f, 30.0f}});
    curves[2].property = "localScale.z";
    curves[2].curve = AnimationCurve({{0.0f, 1.0f}, {1.0f, 3.0f}});
    auto& anim = cabin.addComponent<Animation>();
    anim.setClip(std::make_shared<AnimationClip>("turn", 1.0f, false, std::move(curves)));
    world.run(4, 0.25f);
    const Quaternion expected = Quaternion::euler(120.0f, 30.0f, 0.0f);
    // One orientation can be written as different sets of Euler angles, so the test compares the
    // rotations themselves and not their angles.
    EXPECT_NEAR(angle(cabin.transform().localRotation(), expected), 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(cabin.transform().localScale().z, 3.0f);
    // The clip has a curve for z alone, so x keeps its scale of 1.
    EXPECT_FLOAT_EQ(cabin.transform().localScale().x, 1.0f);
}

TEST_F(AnimationTest, FieldCurvesRunTheHookAfterTheWrite) {
    auto& bridge = cabin.addComponent<LightBridge>();
    std::vector<CurveBinding> curves(1);
    curves[0].component = "LightBridge";
    curves[0].property = "brightness";
    curves[0].curve = AnimationCurve({{0.0f, 1.0f}, {1.0f, 3.0f}});
    auto& anim = cabin.addComponent<Animation>();
    anim.setClip(std::make_shared<AnimationClip>("glow", 1.0f, false, std::move(curves)));
    world.run(4, 0.25f);
    EXPECT_FLOAT_EQ(bridge.brightness, 3.0f);
    // The curve gives 1 + 2t, so the four steps write 1.5, 2, 2.5 and 3. The list shows one hook
    // call per step, each seeing the new value; a hook run before the write would have recorded 1
    // first.
    EXPECT_EQ(bridge.brightnessInHook, (std::vector<float>{1.5f, 2.0f, 2.5f, 3.0f}));
}

TEST_F(AnimationTest, ClipFilesLoadByNameAndMissingOnesAreReportedOnce) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir / "animators/clips");
    // The file gives no length, so the clip takes the time of its last key, 2 s.
    std::ofstream(dir / "animators/clips/lift.json")
        << R"({"curves": [{"property": "localPosition.y", "keys": [[0, 0], [2, 3]]}]})";
    AssetRegistry assets{Content(dir.path())};

    auto& anim = cabin.addComponent<Animation>();
    anim.setAssets(&assets);
    anim.clip = "lift";
    world.run(4, 0.25f);
    ASSERT_NE(anim.currentClip(), nullptr);
    EXPECT_FLOAT_EQ(anim.currentClip()->length(), 2.0f);  // from the last key
    EXPECT_FLOAT_EQ(cabin.transform().localPosition().y, 1.5f);

    LogCapture log;
    // Changing the name while the component runs drops the old clip. Three steps with the missing
    // name must log one error, not one per step.
    anim.clip = "missing";
    world.run(3, 0.25f);
    EXPECT_EQ(anim.currentClip(), nullptr);
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "missing"));
}

}  // namespace
}  // namespace lurk::engine
