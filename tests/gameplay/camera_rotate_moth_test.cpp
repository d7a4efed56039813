/*
 * These tests drive the orbit camera with scripted mouse and key input and fixed 0.02 s ticks,
 * then read back its angles, distances, idle timer and transform. Adding the component sets up the
 * orbit from the camera's pose at that moment, so position and angles must be set first. Input
 * values stay in force from tick to tick until a test changes them, which lets one setting stand
 * for a long drag or scroll. Several expected values assume the component's default speeds and
 * limits, so changing a default changes the numbers here.
 */
#include "gameplay/camera_rotate_moth.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/input.h"
#include "engine/math/math.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {
namespace {

using namespace lurk::engine;

TEST(CameraRotateMoth, ClampAngleWrapsOnceThenClamps) {
    struct Case {
        float angle, min, max, expected;
    };
    const Case cases[] = {
        {-400, -80, 80, -40},                                  // -400 + 360
        {700, -80, 80, 80},                                    // 700 - 360 = 340, clamped
        {-800, -1000, 1000, -440},                             // one wrap only
        {370, -1000, 1000, 10},    {-360, -1000, 1000, -360},  // not below -360: untouched
        {360, -1000, 1000, 360},                               // not above 360: untouched
        {45, -80, 80, 45},         {-95, -80, 80, -80},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CameraRotateMoth::ClampAngle(c.angle, c.min, c.max), c.expected)
            << c.angle << " in [" << c.min << ", " << c.max << "]";
    }
}

TEST(CameraRotateMoth, OneLateTickDampsByItsFactorsAndPlacesTheCamera) {
    // The mouse stays still in each case, so the drag case differs from the idle one only in how
    // fast the rotation is damped.
    struct Case {
        const char* name;
        bool drag;  // left button held, mouse still
        float averageDistance;
        Vector3 targetOffset;
        float rotationFactor;  // zoomDampening 5 x 0.02, twice that when idle
    };
    const Case cases[] = {
        {"idle", false, 5.0f, {}, 0.2f},
        {"drag", true, 5.0f, {}, 0.1f},
        {"idle further out", false, 10.0f, {}, 0.2f},
        {"offset", false, 5.0f, {1, 2, 3}, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        GameObject& camera = world.createObject("Camera");
        camera.transform().setPosition({0, 2, -5});
        // Yaw -30: the unsigned start angle makes the orbit turn towards yaw +30.
        camera.transform().setEulerAngles({0, -30, 0});
        auto& o = camera.addComponent<CameraRotateMoth>();
        // This is set after the component has already initialised, yet it counts, because the
        // first tick initialises again. The target made earlier stays where it was, so in the case
        // with 10 the camera must back away from it.
        o.averageDistance = c.averageDistance;
        o.targetOffset = c.targetOffset;
        world.input().setMouseButton(0, c.drag);
        world.input().setAxis("Mouse ScrollWheel", -1.0f);  // one step out
        world.step(0.02f);

        const Quaternion expected = lerp(Quaternion::euler(0, -30, 0), Quaternion::euler(0, 30, 0),
                                         c.rotationFactor);
        const Quaternion turned = camera.transform().rotation();
        // A quaternion and its negative describe the same rotation, so the sign of the dot product
        // is dropped.
        EXPECT_NEAR(std::fabs(dot(turned, expected)), 1.0f, 1e-6f);
        // A scroll step is a fraction of the distance (0.02 x zoomSpeed 40 = 0.8 of it), and the
        // damped distance moves a tenth of the way.
        const float d = c.averageDistance;
        // For a distance of 5 the wanted distance becomes 9 and the damped one 5.4; for 10 they
        // are 18 and 10.8. Both wanted values stay below the upper limit of 20, so clamping does
        // not disturb the formula.
        EXPECT_NEAR(o.desiredDistance(), d * 1.8f, 1e-4f);
        EXPECT_NEAR(o.currentDistance(), d + d * 0.8f * 0.1f, 1e-4f);
        // The orbit centre is the target minus the offset.
        const Vector3 target = o.targetObject->transform().position();
        // Only the forward vector is turned by the camera's rotation. The offset is subtracted
        // along the world axes.
        const Vector3 at = target - (turned * Vector3::forward() * o.currentDistance() +
                                     c.targetOffset);
        EXPECT_NEAR(distance(camera.transform().position(), at), 0.0f, 1e-4f);
    }
}

TEST(CameraRotateMoth, IdleTurningWaitsUntilTheTimerIsStrictlyPastTheThreshold) {
    // The threshold is exactly what the timer reads after 100 idle ticks.
    float timer = 0.0f;
    // Adding step by step repeats the timer's own float rounding. A literal 0.5f might differ in
    // the last bits, and the equality case would then not be tested.
    for (int i = 0; i < 100; ++i) timer += 0.005f;
    World world;
    auto& o = world.createObject("Camera").addComponent<CameraRotateMoth>();
    o.rotateOnOff = timer;
    world.run(100, 0.02f);
    ASSERT_EQ(o.idleTimer(), timer);
    EXPECT_EQ(o.xDeg(), 0.0f) << "equal is not past";
    world.step(0.02f);
    EXPECT_NEAR(o.xDeg(), 0.6f, 1e-5f);
}

// Shared setup: one world and a camera pitched by 10 degrees, with the orbit component added on
// demand.
class OrbitTest : public ::testing::Test {
protected:
    OrbitTest() {
        camera.transform().setPosition({0, 2, -5});
        camera.transform().setEulerAngles({10, 0, 0});
    }
    // The component is added on the first call, so a test can still re-pose the camera before the
    // start angles are read. Later calls return the same component.
    CameraRotateMoth& orbit() {
        if (!orbit_) orbit_ = &camera.addComponent<CameraRotateMoth>();
        return *orbit_;
    }
    void frame() { world.step(0.02f); }
    // Nothing pressed, nothing moved.
    void release() {
        Input& in = world.input();
        in.setMouseButton(0, false);
        in.setMouseButton(2, false);
        in.setKey(KeyCode::LeftAlt, false);
        in.setKey(KeyCode::LeftControl, false);
        in.setAxis("Mouse X", 0);
        in.setAxis("Mouse Y", 0);
        in.setAxis("Mouse ScrollWheel", 0);
    }

    // Must stay declared before the camera, whose initialiser creates the object in this world.
    World world;
    GameObject& camera = world.createObject("Camera");
    CameraRotateMoth* orbit_ = nullptr;
};

TEST_F(OrbitTest, InitMakesATargetInFrontAndDoesNotMoveTheCamera) {
    const Vector3 at = camera.transform().position();
    CameraRotateMoth& o = orbit();
    GameObject* target = o.targetObject.get();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->name(), "Cam Target");
    const Vector3 expected = at + camera.transform().forward() * 5.0f;
    EXPECT_NEAR(distance(target->transform().position(), expected), 0.0f, 1e-5f);
    EXPECT_EQ(camera.transform().position(), at);
    EXPECT_EQ(o.currentDistance(), 5.0f);
    EXPECT_EQ(o.desiredDistance(), 5.0f);
    EXPECT_NEAR(o.xDeg(), 0.0f, 1e-3f);
    EXPECT_NEAR(o.yDeg(), 10.0f, 1e-3f);
    // The start hook runs Init again and keeps the target made once.
    frame();
    EXPECT_EQ(o.targetObject.get(), target);
}

TEST_F(OrbitTest, ZoomDragChangesOnlyTheDistance) {
    CameraRotateMoth& o = orbit();
    // With 0.005 added per idle tick, a threshold of 1 is far beyond the few ticks run here, so
    // idle turning cannot alter the rotation being compared.
    o.rotateOnOff = 1.0f;
    frame();
    const float idle = o.idleTimer();
    const Quaternion rotation = camera.transform().rotation();
    Input& in = world.input();
    in.setMouseButton(2, true);
    in.setKey(KeyCode::LeftAlt, true);
    in.setKey(KeyCode::LeftControl, true);
    in.setAxis("Mouse Y", 1.0f);
    const float desired = o.desiredDistance();
    frame();
    EXPECT_EQ(camera.transform().rotation(), rotation);
    EXPECT_EQ(o.idleTimer(), idle) << "a zoom drag neither grows nor resets the idle timer";
    // From 5 this takes off 5 x 0.02 x 40 x 0.125 = 0.5, leaving 4.5. The damped distance only
    // starts to follow, hence the looser check below.
    EXPECT_NEAR(o.desiredDistance(), desired - desired * 0.02f * 40 * 0.125f, 1e-5f);
    EXPECT_LT(o.currentDistance(), 5.0f);
}

TEST_F(OrbitTest, OrbitDragClampsThePitchAndResetsTheIdleTimer) {
    CameraRotateMoth& o = orbit();
    // Idle ticks first make the timer non-zero; otherwise the reset check at the end would prove
    // nothing.
    frame();
    frame();
    ASSERT_GT(o.idleTimer(), 0.0f);
    Input& in = world.input();
    in.setMouseButton(0, true);
    in.setAxis("Mouse X", 10.0f);
    in.setAxis("Mouse Y", -30.0f);  // pitch down hard
    for (int i = 0; i < 50; ++i) {
        frame();
        EXPECT_LE(o.yDeg(), 80.0f);
        EXPECT_GE(o.yDeg(), -80.0f);
    }
    EXPECT_EQ(o.idleTimer(), 0.0f);
    EXPECT_EQ(o.yDeg(), 80.0f);
    // Each tick adds 10 x 200 x 0.02 = 40 degrees, so 50 ticks give 2000 with no wrap at 360.
    EXPECT_NEAR(o.xDeg(), 50 * 10.0f * 200 * 0.02f, 1e-2f) << "the yaw grows without bound";
}

TEST_F(OrbitTest, IdleRotationOnlyPastThreshold) {
    struct Case {
        float rotateOnOff;
        int framesStill;  // frames after which the yaw has not moved yet
    };
    // A threshold of 0 turns idle rotation off, so even 400 ticks leave the yaw alone. The other
    // case stops at 99 ticks, about 0.495, to keep clear of rounding at exactly 0.5.
    for (const Case c : {Case{0.0f, 400}, Case{0.5f, 99}}) {
        // A fresh world for each case starts the timer and yaw from zero.
        World w;
        GameObject& cam = w.createObject("Camera");
        auto& o = cam.addComponent<CameraRotateMoth>();
        o.rotateOnOff = c.rotateOnOff;
        for (int i = 0; i < c.framesStill; ++i) w.step(0.02f);
        EXPECT_EQ(o.xDeg(), 0.0f) << c.rotateOnOff;
        if (c.rotateOnOff > 0.0f) {
            for (int i = 0; i < 5; ++i) w.step(0.02f);
            // Past 0.5 / 0.005 = 100 idle frames it turns 200 x 0.003 = 0.6 degrees a frame.
            EXPECT_GT(o.xDeg(), 0.0f);
            const float before = o.xDeg();
            w.step(0.02f);
            EXPECT_NEAR(o.xDeg() - before, 0.6f, 1e-4f);
        }
    }
}

TEST_F(OrbitTest, ScrollZoomsInEveryModeWithinTheLimits) {
    CameraRotateMoth& o = orbit();
    Input& in = world.input();
    in.setAxis("Mouse ScrollWheel", -5.0f);  // out
    for (int i = 0; i < 60; ++i) frame();
    // Exact comparison works because clamping yields the limit itself.
    EXPECT_EQ(o.desiredDistance(), 20.0f);
    in.setMouseButton(0, true);  // also while dragging
    in.setAxis("Mouse ScrollWheel", 5.0f);
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(o.desiredDistance(), 0.6f);
    release();
    // One more tick places the camera with the input released. The damped distance may still trail
    // the 0.6 limit, so the check below compares against the current distance, not the desired
    // one.
    frame();
    // The camera sits at the damped distance from the target.
    const float d = distance(camera.transform().position(), o.targetObject->transform().position());
    EXPECT_NEAR(d, o.currentDistance(), 1e-3f);
}

TEST_F(OrbitTest, UnsignedStartAnglesTurnANegativeYawToItsOpposite) {
    camera.transform().setEulerAngles({0, -30, 0});
    CameraRotateMoth& o = orbit();
    EXPECT_NEAR(o.xDeg(), 30.0f, 1e-3f);
    // Each idle tick closes about a fifth of the 60 degree gap, so 200 ticks leave practically
    // nothing. The result also depends on idle turning not starting under the default threshold,
    // since it would add 0.6 degrees a tick.
    for (int i = 0; i < 200; ++i) frame();
    Vector3 euler = camera.transform().eulerAngles();
    EXPECT_NEAR(euler.y, 30.0f, 0.05f);
}

}  // namespace
}  // namespace lurk::gameplay
