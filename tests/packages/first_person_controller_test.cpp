/*
 * Exercises the first-person controller on a physics floor: following paths, walking and running
 * from input, falling and jumping. A test spawns a player, gives it a path or sets input axes and
 * keys, runs a number of 0.02 s ticks and compares the body's position with speed times time.
 * Input values stay set between ticks, so they are reset where a later step must not see them.
 * Most expected distances come from a walking speed of 5 m/s and a running speed of 10 m/s.
 */
#include "engine/packages/first_person_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/log.h"
#include "tests/packages/packages_fixture.h"

namespace lurk::engine::testing {
namespace {

using FirstPersonControllerTest = PlayerTest;

TEST_F(FirstPersonControllerTest, FollowsAPathThroughEveryPointThenStops) {
    spawn({0, kStandingY, 0});
    const std::vector<Vector3> points{{2, 0, 0}, {2, 5, 3}, {-1, 0, 3}};
    player.controller->followPath(points, 4.0f);
    ASSERT_TRUE(player.controller->isFollowingPath());

    // 2 + 3 + 3 = 8 m at 4 m/s: about 2 s.
    run(90);
    // 90 ticks are 1.8 s, or 7.2 m: past the second point at 5 m and short of the end at 8 m,
    // hence index 2. After 110 ticks the walk could have covered 8.8 m, so the path is over and
    // the index equals the number of points.
    EXPECT_TRUE(player.controller->isFollowingPath());
    EXPECT_EQ(player.controller->pathIndex(), 2u);
    run(20);
    EXPECT_FALSE(player.controller->isFollowingPath());
    EXPECT_EQ(player.controller->pathIndex(), 3u);
    const Vector3 p = player.body->transform().position();
    EXPECT_NEAR(p.x, -1.0f, 0.02f);
    EXPECT_NEAR(p.z, 3.0f, 0.02f);
    EXPECT_NEAR(p.y, kStandingY, 0.02f);  // heights of the points do not count
    // Facing the way it walked last (towards -x).
    EXPECT_NEAR(player.body->transform().forward().x, -1.0f, 1e-3f);
    // It stays there.
    run(20);
    EXPECT_NEAR(player.body->transform().position().x, -1.0f, 0.02f);
}

TEST_F(FirstPersonControllerTest, PathsOutrankInputAndBadSpeedsAreRefused) {
    spawn({0, kStandingY, 0});
    // Pushes forward, towards +z, while the path leads to -z, so the sign of the result shows
    // which of the two won.
    world.input().setAxis("Vertical", 1.0f);
    const std::vector<Vector3> points{{0, 0, -2}};
    {
        LogCapture log;
        // A speed of zero could never reach a point. The call logs an error and leaves the
        // controller without a path.
        player.controller->followPath(points, 0.0f);
        EXPECT_FALSE(player.controller->isFollowingPath());
        EXPECT_TRUE(log.contains(LogLevel::Error, "speed"));
    }
    player.controller->followPath(points, 2.0f);
    run(25);
    // Half a second along the path at its 2 m/s, not forward at the walking speed.
    EXPECT_NEAR(player.body->transform().position().z, -1.0f, 0.05f);
    EXPECT_NEAR(player.body->transform().position().x, 0.0f, 1e-3f);
}

TEST_F(FirstPersonControllerTest, WalksAndRunsFromTheInputAxesRelativeToItsFacing) {
    struct Case {
        float horizontal, vertical;
        bool run;
        float yaw;
        Vector3 expected;  // after one second
    };
    // Input is relative to the body: at yaw 90, forward is +x. Both axes at 1 form a vector of
    // length 1.414 that is scaled back to 1, so each component is 5 / 1.414 = 3.5355 m.
    const Case cases[] = {
        {0, 1, false, 0, {0, 0, 5}},
        {1, 0, false, 0, {5, 0, 0}},
        {0, 1, true, 0, {0, 0, 10}},
        {0, 1, false, 90, {5, 0, 0}},             // turned to face +x
        {1, 1, false, 0, {3.5355f, 0, 3.5355f}},  // diagonals are not faster
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.horizontal << ", " << c.vertical << ", " << c.yaw);
        spawn({0, kStandingY, 0});
        player.body->transform().setEulerAngles({0, c.yaw, 0});
        run(5);  // settle on the floor
        // Measured after settling and before any input, so that the small drop onto the floor does
        // not count as movement.
        const Vector3 start = player.body->transform().position();
        world.input().setAxis("Horizontal", c.horizontal);
        world.input().setAxis("Vertical", c.vertical);
        world.input().setKey(KeyCode::LeftShift, c.run);
        run(50);
        const Vector3 moved = player.body->transform().position() - start;
        EXPECT_NEAR(moved.x, c.expected.x, 0.05f);
        EXPECT_NEAR(moved.z, c.expected.z, 0.05f);
        EXPECT_NEAR(moved.y, 0.0f, 0.01f);
        // Axes and key go back to rest, or the next case would already move while it settles.
        world.input().setAxis("Horizontal", 0);
        world.input().setAxis("Vertical", 0);
        world.input().setKey(KeyCode::LeftShift, false);
        // Removes this player before the next case spawns another at the same spot, where the two
        // would collide.
        world.destroyImmediate(*player.body);
    }
}

TEST_F(FirstPersonControllerTest, FallsUnderGravityLandsAndJumps) {
    spawn({0, 3.0f, 0});
    // Two ticks are 0.04 s, far too short to reach the floor from this height, so the player must
    // still be in the air and moving down.
    run(2);
    EXPECT_FALSE(player.characterController->isGrounded());
    EXPECT_LT(player.controller->verticalSpeed(), 0.0f);
    run(60);
    EXPECT_TRUE(player.characterController->isGrounded());
    EXPECT_NEAR(player.body->transform().position().y, kStandingY, 0.02f);

    // The key is down for a single tick, which is enough to start a jump. Releasing it keeps the
    // player from jumping again on landing.
    world.input().setKey(KeyCode::Space, true);
    run(1);
    world.input().setKey(KeyCode::Space, false);
    // With the tick above this is 0.42 s, close to the peak: 5 * 0.42 - 9.81 * 0.42^2 / 2 is about
    // 1.23 m, well over the 0.9 m asked for.
    run(20);
    // v = 5 m/s up: peak 5^2 / (2 g) = 1.27 m after 0.51 s.
    EXPECT_GT(player.body->transform().position().y, kStandingY + 0.9f);
    // The whole jump takes about 1.02 s, so another 1.2 s is enough to be back on the floor.
    run(60);
    EXPECT_NEAR(player.body->transform().position().y, kStandingY, 0.02f);
}

TEST_F(FirstPersonControllerTest, AddsTheCharacterControllerItNeeds) {
    LogCapture log;
    GameObject& body = world.createObject("Body");
    body.transform().setPosition({0, kStandingY, 0});
    // The body gets no `CharacterController` of its own. The controller has to add one, keep a
    // pointer to that same component and say so in a warning.
    auto& controller = body.addComponent<FirstPersonController>();
    run(1);
    ASSERT_NE(controller.characterController(), nullptr);
    EXPECT_EQ(controller.characterController(), body.getComponent<CharacterController>());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "needs a CharacterController"));
}

}  // namespace
}  // namespace lurk::engine::testing
