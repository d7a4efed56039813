/*
 * Steps small scenes a known number of fixed steps and compares the resulting velocities and
 * positions with values worked out by hand. Bodies are configured before the step that should use
 * the settings, run() then advances the world by 0.02 s per frame, and results are read from the
 * Rigidbody, from its object's Transform or through an overlap query. Bodies that share a world
 * but must not influence each other are placed several units apart.
 */
#include "engine/physics/rigidbody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "tests/physics/physics_fixture.h"

namespace lurk::engine::testing {
namespace {

class RigidbodyTest : public PhysicsTest {
protected:
    // The sphere's radius of 0.5 is what the resting heights below build on. No step runs in here,
    // so callers can still change gravity, layer or velocity before the body first moves.
    Rigidbody& ball(std::string_view name, Vector3 position, float mass = 1.0f) {
        auto& s = sphere(name, position, 0.5f);
        auto& rb = s.gameObject().addComponent<Rigidbody>();
        rb.mass = mass;
        return rb;
    }
};

TEST_F(RigidbodyTest, GravityMovesADynamicBodyAndItsTransform) {
    Rigidbody& falling = ball("Falling", {0, 100, 0});
    Rigidbody& floating = ball("Floating", {10, 100, 0});
    floating.useGravity = false;
    // Velocity is updated before position in each step, so the fall is 9.81 * 0.0004 * 1275 =
    // 5.003 units rather than the 4.905 of continuous motion; the tolerance of 0.01 tells the two
    // apart.
    run(50);  // one second
    // Semi-implicit Euler over 50 steps of 0.02 s: y = 100 - g dt^2 (1 + ... + 50).
    EXPECT_NEAR(falling.transform().position().y, 100.0f - 9.81f * 0.0004f * 1275.0f, 0.01f);
    EXPECT_NEAR(falling.velocity().y, -9.81f, 0.01f);
    EXPECT_EQ(falling.position(), falling.transform().position());
    EXPECT_EQ(floating.transform().position(), Vector3(10, 100, 0));
}

TEST_F(RigidbodyTest, VelocityChangeIgnoresMassAndImpulseDoesNot) {
    struct Case {
        ForceMode mode;
        float mass;
        float expected;  // velocity after a push of 2
    };
    const Case cases[] = {
        {ForceMode::VelocityChange, 1.0f, 2.0f},
        {ForceMode::VelocityChange, 10.0f, 2.0f},
        {ForceMode::Impulse, 1.0f, 2.0f},
        {ForceMode::Impulse, 10.0f, 0.2f},
    };
    float z = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        Rigidbody& rb = ball("Ball", {0, 0, z += 5.0f}, c.mass);
        rb.useGravity = false;
        rb.addForce({2, 0, 0}, c.mode);
        // An impulse is divided by the mass, so 2 on a mass of 10 gives 0.2, and one step then
        // moves the ball 0.2 * 0.02 = 0.004.
        EXPECT_NEAR(rb.velocity().x, c.expected, 1e-5f);  // at once, before any step
        run(1);
        EXPECT_NEAR(rb.transform().position().x, c.expected * kStep, 1e-5f);
        rb.gameObject().destroy();
        run(1);
    }
}

TEST_F(RigidbodyTest, ContinuousForcesScaleWithMassAsTheirModeSays) {
    Rigidbody& light = ball("Light", {0, 0, 0}, 1.0f);
    Rigidbody& heavy = ball("Heavy", {0, 0, 5}, 4.0f);
    Rigidbody& accelerated = ball("Accelerated", {0, 0, 10}, 4.0f);
    for (Rigidbody* rb : {&light, &heavy, &accelerated}) rb->useGravity = false;
    light.addForce({10, 0, 0});
    heavy.addForce({10, 0, 0}, ForceMode::Force);
    accelerated.addForce({10, 0, 0}, ForceMode::Acceleration);
    run(1);
    EXPECT_NEAR(light.velocity().x, 10.0f * kStep, 1e-5f);
    // 10 / 4 = 2.5 units per second squared, so one step adds 0.05; the accelerated body has the
    // same mass but gains the full 0.2.
    EXPECT_NEAR(heavy.velocity().x, 2.5f * kStep, 1e-5f);
    EXPECT_NEAR(accelerated.velocity().x, 10.0f * kStep, 1e-5f);
    run(1);  // a force lasts one step
    EXPECT_NEAR(light.velocity().x, 10.0f * kStep, 1e-5f);
}

TEST_F(RigidbodyTest, ABodyRestsOnTheFloorUnlessTheirLayersIgnoreEachOther) {
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored);
        float x = ignored ? 10.0f : 0.0f;
        box("Floor", {x, -0.5f, 0}, {4, 1, 4}, 2);
        Rigidbody& rb = ball("Ball", {x, 2, 0});
        rb.gameObject().setLayer(3);
        // The switch covers the layer pair in the whole world, so the second round also takes the
        // floor from the first ball. That ball has been checked by then, which is why the
        // colliding case comes first.
        physics.setLayerCollision(2, 3, !ignored);
        run(100);
        if (ignored) {
            EXPECT_LT(rb.transform().position().y, -5.0f);
        } else {
            // The floor's top is at -0.5 + 0.5 = 0, so the ball's centre rests one radius above
            // it.
            EXPECT_NEAR(rb.transform().position().y, 0.5f, 0.05f);
            EXPECT_NEAR(rb.velocity().magnitude(), 0.0f, 0.05f);
        }
    }
}

TEST_F(RigidbodyTest, WritingTheTransformTeleportsTheBodyAndKeepsItsVelocity) {
    Rigidbody& rb = ball("Ball", {0, 0, 0});
    rb.useGravity = false;
    rb.setVelocity({1, 0, 0});
    run(1);
    rb.transform().setPosition({50, 0, 0});
    run(1);
    // The step after the teleport starts from the new place and still applies the old velocity: 50
    // + 1 * 0.02 = 50.02.
    EXPECT_NEAR(rb.transform().position().x, 50.0f + kStep, 1e-4f);
    EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-5f);
    rb.setPosition({-50, 0, 0});
    EXPECT_EQ(rb.position(), Vector3(-50, 0, 0));
    run(1);
    EXPECT_NEAR(rb.transform().position().x, -50.0f + kStep, 1e-4f);
}

TEST_F(RigidbodyTest, AKinematicBodyFollowsItsTransformAndPushesDynamicBodies) {
    auto& platform = box("Platform", {0, 0, 0}, {4, 0.5f, 4});
    Rigidbody& lift = platform.gameObject().addComponent<Rigidbody>();
    lift.isKinematic = true;
    // The platform's top is at 0.25, so a ball centred at 0.75 starts out just touching it.
    Rigidbody& crate = ball("Crate", {0, 0.75f, 0});
    run(20);
    EXPECT_EQ(platform.transform().position(), Vector3::zero());  // no gravity on it
    for (int i = 0; i < 50; ++i) {
        platform.transform().translate({0, 0.02f, 0});  // 1 unit per second
        run(1);
    }
    EXPECT_NEAR(platform.transform().position().y, 1.0f, 1e-4f);
    EXPECT_NEAR(crate.transform().position().y, 1.75f, 0.1f);
    // Its velocity is the one its Transform's motion gives; forces do not change it.
    EXPECT_NEAR(lift.velocity().y, 1.0f, 1e-3f);
    lift.addForce({0, 100, 0}, ForceMode::VelocityChange);
    EXPECT_NEAR(lift.velocity().y, 1.0f, 1e-3f);
}

TEST_F(RigidbodyTest, CollidersOnChildObjectsMoveWithTheBody) {
    GameObject& root = object("Dumbbell", {0, 10, 0});
    Rigidbody& rb = root.addComponent<Rigidbody>();
    rb.useGravity = false;
    for (float side : {-1.0f, 1.0f}) {
        GameObject& end = object("End", {side, 10, 0});
        // The end was placed in world coordinates and keeps that place when parented, as the query
        // at x = 1, y = 10 below relies on.
        end.transform().setParent(&root.transform());
        end.addComponent<SphereCollider>().radius = 0.25f;
    }
    run(1);
    rb.setVelocity({0, 0, 2});
    run(50);
    // 50 steps at 2 units per second carry the body to z = 2. The other end is 2 units away along
    // x, so exactly one collider is in reach.
    std::vector<Collider*> found = physics.overlapSphere({1, 10, 2}, 0.3f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->attachedRigidbody(), &rb);
}

TEST_F(RigidbodyTest, NonFiniteValuesAreRefused) {
    Rigidbody& rb = ball("Ball", {0, 0, 0});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    LogCapture capture;
    rb.setVelocity({nan, 0, 0});
    rb.addForce({0, nan, 0}, ForceMode::Impulse);
    rb.setPosition({0, 0, nan});
    EXPECT_EQ(capture.count(LogLevel::Error), 3u);
    run(5);
    EXPECT_TRUE(std::isfinite(rb.transform().position().y));
    // Set after the error count was checked, so only the unchanged default gravity is tested here.
    physics.setGravity({nan, 0, 0});
    EXPECT_EQ(physics.gravity(), Vector3(0, -9.81f, 0));
}

}  // namespace
}  // namespace lurk::engine::testing
