/*
 * Checks how a first-person camera reacts to landings and to the mouse. A landing sets off a
 * spring value in `CameraLook`; the two amounts `landingDip` and `landingTilt` scale it into a
 * drop of the camera and a forward pitch, which are read back from the camera's transform. The
 * mouse axes turn the body for yaw and the camera for pitch. Tests run in physics ticks of 0.02 s,
 * and those about landings first wait for the spring to move, as the effects are zero before that.
 */
#include "engine/packages/camera_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

#include "tests/packages/packages_fixture.h"

namespace lurk::engine::testing {
namespace {

class CameraLookTest : public PlayerTest {
protected:
    // A player that drops 2 m onto the floor (it lands at about 6 m/s).
    CameraLookTest() { spawn({0, kStandingY + 2.0f, 0}); }
    // Runs until the landing spring moves (at most two seconds).
    bool runUntilLanded() {
        // 100 ticks of 0.02 s are the two seconds. A spring that is already moving ends the wait
        // at the first tick, so callers must let it come to rest before a new drop.
        for (int i = 0; i < 100; ++i) {
            run(1);
            if (player.look->landingSpring() != 0.0f) return true;
        }
        return false;
    }
    float cameraY() const { return player.cameraObject->transform().localPosition().y; }
    float cameraPitch() const {
        // Euler angles come back as 0 to 360, so a camera looking slightly up reads as, say, 350.
        // Subtracting 360 turns that into -10, which can be compared with signed pitches.
        const float x = player.cameraObject->transform().localEulerAngles().x;
        return x >= 180.0f ? x - 360.0f : x;
    }
};

TEST_F(CameraLookTest, LandingDipsAndTiltsTheCameraThenItRecovers) {
    ASSERT_TRUE(runUntilLanded());
    float deepest = 0.0f;
    float steepest = 0.0f;
    for (int i = 0; i < 15; ++i) {
        run(1);
        deepest = std::max(deepest, player.look->dip());
        steepest = std::max(steepest, player.look->tilt());
    }
    // About 6 m/s of impact: up to 6 cm and 6 degrees with the default amounts (1 and 10).
    EXPECT_NEAR(deepest, 0.06f, 0.015f);
    EXPECT_NEAR(steepest, 6.0f, 1.5f);
    run(50);
    // Exact zeros: the spring has to come to a full stop within these 50 ticks and not just fade
    // towards zero.
    EXPECT_EQ(player.look->dip(), 0.0f);
    EXPECT_EQ(player.look->tilt(), 0.0f);
    EXPECT_FLOAT_EQ(cameraY(), 0.8f);
    EXPECT_NEAR(cameraPitch(), 0.0f, 1e-3f);
}

TEST_F(CameraLookTest, ReadsTheAmountsInEveryPhysicsTick) {
    ASSERT_TRUE(runUntilLanded());
    run(2);
    // The spring must still be well away from zero, or the products checked below would be too
    // small to tell the amounts apart.
    ASSERT_GT(player.look->landingSpring(), 1.0f);
    struct Case {
        float dip, tilt;
    };
    // Changed in the middle of one landing: each takes effect at the very next tick.
    const Case cases[] = {{1, 10}, {3, 10}, {0, 10}, {0, 0}, {2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dip << ", " << c.tilt);
        player.look->landingDip = c.dip;
        player.look->landingTilt = c.tilt;
        run(1);
        // Read after the tick, because dip and tilt are computed from the spring's new value. With
        // a spring of 6 and amounts 1 and 10, the dip is 1 * 6 * 0.01 = 0.06 m and the tilt 10 * 6
        // * 0.1 = 6 degrees.
        const float spring = player.look->landingSpring();
        EXPECT_FLOAT_EQ(player.look->dip(), c.dip * spring * 0.01f);
        EXPECT_FLOAT_EQ(player.look->tilt(), c.tilt * spring * 0.1f);
        EXPECT_FLOAT_EQ(cameraY(), 0.8f - player.look->dip());
        EXPECT_NEAR(cameraPitch(), player.look->tilt(), 1e-3f);
        if (c.dip == 0.0f) {
            EXPECT_EQ(cameraY(), 0.8f);
        }
    }
}

TEST_F(CameraLookTest, ZeroAmountsSwitchEachEffectOffForAWholeLanding) {
    struct Case {
        float dip, tilt;
        bool dips, tilts;
    };
    const Case cases[] = {{0, 10, false, true}, {1, 0, true, false}, {0, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dip << ", " << c.tilt);
        // Lifts the same player back up, so that every case has a fall and a landing of its own.
        player.body->transform().setPosition({0, kStandingY + 2.0f, 0});
        player.look->landingDip = c.dip;
        player.look->landingTilt = c.tilt;
        ASSERT_TRUE(runUntilLanded());
        float deepest = 0.0f;
        float steepest = 0.0f;
        for (int i = 0; i < 30; ++i) {
            run(1);
            deepest = std::max(deepest, std::fabs(cameraY() - 0.8f));
            steepest = std::max(steepest, std::fabs(cameraPitch()));
        }
        EXPECT_EQ(deepest > 0.01f, c.dips);
        EXPECT_EQ(steepest > 1.0f, c.tilts);
        if (!c.dips) {
            EXPECT_EQ(deepest, 0.0f);
        }
        if (!c.tilts) {
            // The tilt gets a small tolerance where the dip gets none, since the pitch is
            // converted back from the camera's rotation.
            EXPECT_LT(steepest, 1e-3f);
        }
        run(60);  // let the spring settle before the next drop
    }
}

TEST_F(CameraLookTest, MouseTurnsTheBodyAndPitchesTheCameraWithinItsLimits) {
    run(120);  // landed, and the landing spring at rest
    player.look->sensitivityX = 2.0f;
    player.look->sensitivityY = 2.0f;
    world.input().setAxis("Mouse X", 10.0f);
    run(1);
    // An axis keeps its value until it is set again, so leaving it at 10 would turn the body by 10
    // * 2 = 20 degrees in every further tick.
    world.input().setAxis("Mouse X", 0.0f);
    EXPECT_NEAR(player.body->transform().eulerAngles().y, 20.0f, 1e-3f);

    world.input().setAxis("Mouse Y", -5.0f);  // mouse down: look down
    run(1);
    EXPECT_NEAR(player.look->pitch(), 10.0f, 1e-4f);
    EXPECT_NEAR(cameraPitch(), 10.0f, 1e-3f);
    // Ten more ticks of 10 degrees would add 100, so the pitch must stop exactly at
    // `maximumPitch`.
    run(10);  // far past the limit
    EXPECT_EQ(player.look->pitch(), player.look->maximumPitch);
    world.input().setAxis("Mouse Y", 0.0f);
    EXPECT_EQ(player.look->cameraTransform(), &player.cameraObject->transform());
    EXPECT_EQ(player.body->getComponent<CameraLook>(), player.look);
}

TEST(CameraLookWithoutCameraTest, TurnsTheBodyAndSaysThatItHasNoCameraToMove) {
    LogCapture log;
    World world;
    GameObject& body = world.createObject("Body");
    auto& look = body.addComponent<CameraLook>();
    world.input().setAxis("Mouse X", 5.0f);
    world.input().setAxis("Mouse Y", 5.0f);
    world.run(2, kTick);
    EXPECT_EQ(look.cameraTransform(), nullptr);
    // 20 degrees over two ticks is 10 per tick from an axis value of 5. The sensitivity is not set
    // here, so the number depends on its default.
    EXPECT_NEAR(body.transform().eulerAngles().y, 20.0f, 1e-3f);
    EXPECT_NEAR(body.transform().eulerAngles().x, 0.0f, 1e-3f);  // pitch is the camera's
    // Two ticks ran but one warning is expected: the missing camera is not reported again in every
    // tick.
    EXPECT_EQ(log.count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no camera to move"));
}

}  // namespace
}  // namespace lurk::engine::testing
