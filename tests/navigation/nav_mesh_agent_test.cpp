#include "engine/navigation/nav_mesh_agent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/math/math.h"
#include "tests/navigation/navigation_test_support.h"

namespace lurk::engine {
namespace {

using testing::distanceToFootprint;
using testing::flatDistance;
using testing::kFrame;
using testing::NavWorld;
using testing::pathLength;

// The level of most tests: a 20 x 20 floor (top at y = 0) and a wall across its middle,
// footprint x in [-0.5, 0.5], z in [-5, 5].
class NavMeshAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        level.floor(20);
        level.wall({0, 0, 0}, {1, 2, 10});
    }
    void build() {
        NavMeshBuildResult r = level.build();
        ASSERT_TRUE(r.ok()) << r.message;
    }
    bool arrived(const NavMeshAgent& a, Vector3 at, float within = 0.1f) const {
        return distance(a.transform().position(), at) < within && a.velocity().magnitude() < 0.05f;
    }

    NavWorld level;
};

TEST_F(NavMeshAgentTest, WalksAroundAWallToItsDestinationAtItsSpeed) {
    build();
    NavMeshAgent& agent = level.agent({-5, 0, 0});
    const Vector3 goal{5, 0, 0};
    ASSERT_TRUE(agent.setDestination(goal));
    std::vector<Vector3> corners;
    ASSERT_EQ(level.nav.navMesh()->calculatePath({-5, 0, 0}, goal, corners),
              NavMeshPathStatus::Complete);
    const float length = pathLength(corners);
    ASSERT_GT(length, 12.0f);  // the wall is in the way

    float travelled = 0.0f;
    float fastest = 0.0f;
    float nearestToWall = std::numeric_limits<float>::max();
    Vector3 last = agent.transform().position();
    const float seconds = level.runUntil([&] { return arrived(agent, goal); }, 30.0f, [&] {
        const Vector3 p = agent.transform().position();
        travelled += distance(p, last);
        fastest = std::fmax(fastest, distance(p, last) / kFrame);
        nearestToWall = std::fmin(nearestToWall, distanceToFootprint(p, -0.5f, 0.5f, -5, 5));
        last = p;
    });

    ASSERT_TRUE(arrived(agent, goal)) << "stopped at " << agent.transform().position().x << ", "
                                      << agent.transform().position().z;
    const float ideal = length / agent.speed;
    // Starting and braking at `acceleration` cost about speed / acceleration seconds.
    EXPECT_GT(seconds, ideal);
    EXPECT_LT(seconds, ideal + 1.0f);
    EXPECT_LT(fastest, agent.speed * 1.02f);
    EXPECT_NEAR(travelled, length, 0.6f);
    // Never through the wall, nor closer to it than the mesh allows.
    EXPECT_GT(nearestToWall, 0.25f);
}

TEST_F(NavMeshAgentTest, ASpeedChangeTakesEffectAtOnce) {
    build();
    NavMeshAgent& agent = level.agent({-9, 0, -8});
    ASSERT_TRUE(agent.setDestination({9, 0, -8}));
    level.run(1.0f);
    // Distance covered per second over the next half second, after a given speed change.
    auto rate = [&](float seconds) {
        const Vector3 from = agent.transform().position();
        level.run(seconds);
        return flatDistance(agent.transform().position(), from) / seconds;
    };
    EXPECT_NEAR(rate(0.25f), 3.5f, 0.05f);

    agent.speed = 1.0f;
    const float before = agent.velocity().magnitude();
    level.world.step(kFrame);
    // Already slowing in the first frame, by `acceleration`.
    EXPECT_NEAR(agent.velocity().magnitude(), before - agent.acceleration * kFrame, 0.02f);
    level.run(0.4f);  // (3.5 - 1) / 8 s to slow down
    EXPECT_NEAR(rate(0.5f), 1.0f, 0.03f);

    agent.speed = 2.0f;
    level.run(0.2f);
    EXPECT_NEAR(rate(0.5f), 2.0f, 0.03f);
}

TEST_F(NavMeshAgentTest, ADestinationOffTheMeshLeadsToTheNearestReachablePoint) {
    // A platform 2 units high with no way up: walkable on top, unreachable from the floor.
    level.box({6, 1, 7}, {3, 2, 3}, true, "Platform");
    build();
    struct Case {
        const char* name;
        Vector3 destination;
        // The agent should end this far (in the ground plane) from this footprint.
        float minX, maxX, minZ, maxZ, distance;
    };
    const Case cases[] = {
        // The mesh ends a radius and one cell inside the floor's edge (the last cells are a
        // ledge).
        {"beyond the edge of the floor", {30, 0, -8}, 9.33f, 9.33f, -8, -8, 0},
        {"high above the floor", {3, 10, -8}, 3, 3, -8, -8, 0},
        {"inside the wall", {0.2f, 1, 2}, 1.0f, 1.0f, 2, 2, 0},
        {"on the unreachable platform", {6, 2, 7}, 4.5f, 7.5f, 5.5f, 8.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshAgent& agent = level.agent({-5, 0, -8});
        ASSERT_TRUE(agent.setDestination(c.destination));
        EXPECT_TRUE(agent.hasPath());
        level.run(0.5f);
        level.runUntil([&] { return agent.velocity().magnitude() < 1e-3f; }, 30.0f);
        const Vector3 p = agent.transform().position();
        EXPECT_NEAR(distanceToFootprint(p, c.minX, c.maxX, c.minZ, c.maxZ), c.distance, 0.25f)
            << "ended at " << p.x << ", " << p.y << ", " << p.z;
        EXPECT_NEAR(p.y, 0.0f, 0.15f);
        // destination() is where it was sent: where it now stands.
        EXPECT_LT(flatDistance(agent.destination(), p), 0.1f);
        agent.gameObject().destroy();
        level.world.step(kFrame);
    }
}

TEST_F(NavMeshAgentTest, StopsAtItsStoppingDistance) {
    build();
    for (float stopping : {0.0f, 1.0f, 2.5f}) {
        SCOPED_TRACE(stopping);
        NavMeshAgent& agent = level.agent({-8, 0, -8});
        agent.stoppingDistance = stopping;
        const Vector3 goal{8, 0, -8};
        ASSERT_TRUE(agent.setDestination(goal));
        level.run(1.0f);
        level.runUntil([&] { return agent.velocity().magnitude() < 1e-3f; }, 20.0f);
        EXPECT_NEAR(distance(agent.transform().position(), goal), stopping, 0.1f);
        EXPECT_NEAR(agent.remainingDistance(), stopping, 0.1f);
        EXPECT_TRUE(agent.hasPath());
        // It holds there while the same destination is set again every frame, as a patrol does.
        level.run(1.0f, [&] { agent.setDestination(goal); });
        EXPECT_NEAR(distance(agent.transform().position(), goal), stopping, 0.1f);
        agent.gameObject().destroy();
        level.world.step(kFrame);
    }
}

TEST_F(NavMeshAgentTest, TheTransformFollowsTheAgentAndAHandMoveTeleportsIt) {
    build();
    NavMeshAgent& agent = level.agent({-8, 0, -8});
    Transform& t = agent.transform();
    const Vector3 goal{8, 0, -8};
    ASSERT_TRUE(agent.setDestination(goal));
    level.run(1.0f);
    // Along the floor toward the goal, facing where it goes.
    EXPECT_GT(t.position().x, -6.5f);
    EXPECT_NEAR(t.position().y, 0.0f, 0.1f);
    EXPECT_NEAR(t.position().z, -8.0f, 0.1f);
    EXPECT_GT(dot(t.forward(), Vector3::right()), 0.99f);

    // Moved by hand to the other side of the wall: it goes on from there.
    t.setPosition({2, 0, -2});
    level.world.step(kFrame);
    EXPECT_LT(flatDistance(t.position(), {2, 0, -2}), 0.1f);
    EXPECT_TRUE(agent.isOnNavMesh());
    EXPECT_TRUE(agent.hasPath());
    level.runUntil([&] { return arrived(agent, goal); }, 10.0f);
    EXPECT_TRUE(arrived(agent, goal));

    // Turns at angularSpeed: half a turn takes 180 / 120 s.
    agent.angularSpeed = 120.0f;
    ASSERT_TRUE(agent.setDestination({-9, 0, -8}));
    const Quaternion start = t.rotation();
    level.run(0.5f);
    EXPECT_NEAR(angle(start, t.rotation()), 60.0f, 8.0f);
    agent.updateRotation = false;
    const Quaternion frozen = t.rotation();
    level.run(0.3f);
    EXPECT_EQ(t.rotation(), frozen);
}

TEST_F(NavMeshAgentTest, PathStateIsKnownAsSoonAsTheDestinationIsSet) {
    build();
    NavMeshAgent& agent = level.agent({-5, 0, 0});
    EXPECT_FALSE(agent.hasPath());
    EXPECT_EQ(agent.remainingDistance(), 0.0f);
    ASSERT_TRUE(agent.setDestination({5, 0, 0}));
    EXPECT_FALSE(agent.pathPending());
    EXPECT_TRUE(agent.hasPath());
    std::vector<Vector3> corners;
    level.nav.navMesh()->calculatePath({-5, 0, 0}, {5, 0, 0}, corners);
    EXPECT_NEAR(agent.remainingDistance(), pathLength(corners), 0.05f);
    EXPECT_NEAR(agent.destination().x, 5.0f, 1e-3f);

    level.run(1.0f);
    // One second from rest: speed x (1 s - half the time it takes to reach that speed).
    const float covered = agent.speed * (1.0f - 0.5f * agent.speed / agent.acceleration);
    EXPECT_NEAR(agent.remainingDistance(), pathLength(corners) - covered, 0.2f);
    agent.resetPath();
    EXPECT_FALSE(agent.hasPath());
    level.run(1.0f);
    EXPECT_LT(agent.velocity().magnitude(), 1e-3f);
}

TEST_F(NavMeshAgentTest, IsStoppedHoldsTheAgentAndKeepsItsPath) {
    build();
    NavMeshAgent& agent = level.agent({-8, 0, -8});
    const Vector3 goal{8, 0, -8};
    ASSERT_TRUE(agent.setDestination(goal));
    level.run(1.0f);
    agent.isStopped = true;
    level.run(1.0f);  // brakes within speed / acceleration seconds
    const Vector3 held = agent.transform().position();
    level.run(1.0f);
    EXPECT_LT(distance(agent.transform().position(), held), 1e-3f);
    EXPECT_TRUE(agent.hasPath());
    agent.isStopped = false;
    level.runUntil([&] { return arrived(agent, goal); }, 10.0f);
    EXPECT_TRUE(arrived(agent, goal));
}

TEST_F(NavMeshAgentTest, ChasesAMovingTarget) {
    build();
    NavMeshAgent& agent = level.agent({-8, 0, -8});
    agent.speed = 4.0f;
    // The target walks along z = 8 at 1.5 units per second, on the far side of the wall.
    Vector3 target{-8, 0, 8};
    level.run(8.0f, [&] {
        target.x = std::fmin(target.x + 1.5f * kFrame, 8.0f);
        ASSERT_TRUE(agent.setDestination(target));
    });
    EXPECT_LT(distance(agent.transform().position(), target), 0.2f);
}

TEST_F(NavMeshAgentTest, WarpMovesTheAgentOntoTheMesh) {
    build();
    NavMeshAgent& agent = level.agent({-8, 0, -8});
    EXPECT_TRUE(agent.warp({7, 1.0f, 7}));  // snapped down to the floor
    EXPECT_LT(distance(agent.transform().position(), {7, 0, 7}), 0.1f);
    EXPECT_FALSE(agent.warp({7, 0, 40}));   // nowhere near the mesh: stays
    EXPECT_LT(distance(agent.transform().position(), {7, 0, 7}), 0.1f);
    EXPECT_TRUE(agent.isOnNavMesh());
}

TEST_F(NavMeshAgentTest, AgentsOffTheMeshWarnOnceAndWaitToBeMovedOntoIt) {
    build();
    LogCapture log;
    // Added off the mesh and placed right after, as code that builds objects does: no warning.
    NavMeshAgent& placed = level.agent({0, 0, 40}, "Placed");
    placed.transform().setPosition({-5, 0, -8});
    NavMeshAgent& agent = level.agent({0, 0, 40}, "Lost");
    EXPECT_FALSE(agent.isOnNavMesh());
    EXPECT_FALSE(agent.setDestination({5, 0, 5}));
    level.run(0.5f);
    EXPECT_EQ(agent.transform().position(), (Vector3{0, 0, 40}));
    EXPECT_TRUE(placed.isOnNavMesh());
    EXPECT_EQ(log.count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "'Lost' is not on the navigation mesh"));
    agent.transform().setPosition({5, 0, -8});
    level.world.step(kFrame);
    EXPECT_TRUE(agent.isOnNavMesh());
    // The destination asked for while off the mesh is planned now.
    EXPECT_TRUE(agent.hasPath());
}

TEST_F(NavMeshAgentTest, WithoutANavigationSystemAnAgentWarnsOnceAndStaysInert) {
    World world;
    LogCapture log;
    GameObject& o = world.createObject("Loner");
    o.transform().setPosition({1, 0, 1});
    auto& agent = o.addComponent<NavMeshAgent>();
    world.step(kFrame);
    EXPECT_FALSE(agent.setDestination({5, 0, 5}));
    EXPECT_FALSE(agent.warp({2, 0, 2}));
    for (int i = 0; i < 10; ++i) world.step(kFrame);
    EXPECT_EQ(log.count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "'Loner': the world has no NavigationSystem"));
    EXPECT_FALSE(agent.isOnNavMesh());
    EXPECT_FALSE(agent.hasPath());
    EXPECT_EQ(agent.velocity(), Vector3::zero());
    EXPECT_EQ(o.transform().position(), (Vector3{1, 0, 1}));
}

}  // namespace
}  // namespace lurk::engine
