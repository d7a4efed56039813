#include "engine/physics/physics_world.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "tests/physics/physics_fixture.h"

namespace lurk::engine::testing {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kTargets = 8;
constexpr int kObstacles = 9;
constexpr int kOther = 12;

class PhysicsWorldQueries : public PhysicsTest {};

TEST_F(PhysicsWorldQueries, SphereOverlapKeepsToTheMaskAndListsCollidersInCreationOrder) {
    // Created far-to-near, so creation order differs from distance order.
    box("Crate", {0, 0, 2.5f}, {1, 1, 1}, kTargets);
    sphere("Ball", {1, 0, 0}, 0.5f, kTargets);
    auto& capsule = object("Pillar", {0, 0, -2}, kOther).addComponent<CapsuleCollider>();
    capsule.radius = 0.25f;
    sphere("FarBall", {10, 0, 0}, 0.5f, kTargets);

    struct Case {
        int mask;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {layerMask(kTargets), {"Crate", "Ball"}},
        {layerMask(kTargets) | layerMask(kOther), {"Crate", "Ball", "Pillar"}},
        {kAllLayers, {"Crate", "Ball", "Pillar"}},
        {layerMask(kObstacles), {}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(names(physics.overlapSphere({0, 0, 0}, 2.5f, c.mask)), c.expected);
    }

    // The allocation-free form fills what fits, in the same order.
    std::array<Collider*, 2> room{};
    ASSERT_EQ(physics.overlapSphereNonAlloc({0, 0, 0}, 2.5f, room, kAllLayers), 2);
    EXPECT_EQ(room[0]->gameObject().name(), "Crate");
    EXPECT_EQ(room[1]->gameObject().name(), "Ball");
}

TEST_F(PhysicsWorldQueries, SphereOverlapIsExactForRotatedBoxesAndCapsules) {
    auto& b = box("Plank", {0, 0, 0}, {4, 0.2f, 0.2f});
    b.transform().setRotation(Quaternion::euler(0, 0, 90));  // now 4 units tall
    auto& capsule = object("Rod", {10, 0, 0}).addComponent<CapsuleCollider>();
    capsule.direction = 0;  // along x: ends at x = 9 and 11
    capsule.radius = 0.5f;
    capsule.height = 2.0f;

    EXPECT_EQ(names(physics.overlapSphere({0, 1.9f, 0}, 0.05f)), std::vector<std::string>{"Plank"});
    EXPECT_TRUE(physics.overlapSphere({1.9f, 0, 0}, 0.05f).empty());
    EXPECT_EQ(names(physics.overlapSphere({11.1f, 0, 0}, 0.2f)), std::vector<std::string>{"Rod"});
    EXPECT_TRUE(physics.overlapSphere({11.3f, 0, 0}, 0.2f).empty());
    EXPECT_TRUE(physics.overlapSphere({10, 0.8f, 0}, 0.2f).empty());
}

// The enemy's sight test: a candidate on the target layer, and a ray toward it against the
// obstacle layers.
TEST_F(PhysicsWorldQueries, AWallOnAnObstacleLayerBlocksTheLineOfSight) {
    auto& eye = object("Enemy", {0, 1, 0}, kOther).addComponent<CapsuleCollider>();
    auto& target = object("Player", {0, 1, 6}, kTargets).addComponent<CapsuleCollider>();
    auto& wall = box("Wall", {0, 1, 3}, {4, 4, 0.5f}, kObstacles);
    const Vector3 from = eye.transform().position();
    const Vector3 to = target.transform().position();
    const int obstacles = layerMask(kObstacles) | layerMask(kOther);  // the enemy's own layer too

    RaycastHit hit;
    ASSERT_TRUE(physics.raycast(from, to - from, distance(from, to), obstacles, &hit));
    EXPECT_EQ(hit.collider, &wall);
    EXPECT_NEAR(hit.distance, 2.75f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 2.75f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    EXPECT_EQ(hit.transform(), &wall.transform());

    // Without the wall the ray is clear, although it starts inside the enemy's own capsule.
    wall.gameObject().setActive(false);
    EXPECT_FALSE(physics.raycast(from, to - from, distance(from, to), obstacles));
    // A target layer outside the mask is not hit either; inside it, the capsule is.
    ASSERT_TRUE(physics.raycast(from, to - from, 10.0f, layerMask(kTargets), &hit));
    EXPECT_EQ(hit.collider, &target);
    EXPECT_NEAR(hit.distance, 5.5f, 5e-3f);  // Bullet casts rays at round shapes iteratively
    // A ray shorter than the distance to the wall's face misses.
    wall.gameObject().setActive(true);
    EXPECT_FALSE(physics.raycast(from, to - from, 2.7f, obstacles));
}

TEST_F(PhysicsWorldQueries, TriggersTakePartInQueriesUnlessSwitchedOff) {
    auto& zone = box("Zone", {0, 0, 3}, {2, 2, 2});
    zone.isTrigger = true;
    EXPECT_TRUE(physics.queriesHitTriggers);

    struct Case {
        bool global;
        QueryTriggerInteraction query;
        bool found;
    };
    const Case cases[] = {
        {true, QueryTriggerInteraction::UseGlobal, true},
        {false, QueryTriggerInteraction::UseGlobal, false},
        {true, QueryTriggerInteraction::Ignore, false},
        {false, QueryTriggerInteraction::Collide, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.query) * 10 + c.global);
        physics.queriesHitTriggers = c.global;
        EXPECT_EQ(physics.raycast({0, 0, 0}, {0, 0, 1}, 10.0f, kAllLayers, nullptr, c.query),
                  c.found);
        EXPECT_EQ(physics.overlapSphere({0, 0, 3}, 0.1f, kAllLayers, c.query).size(),
                  c.found ? 1u : 0u);
    }
}

TEST_F(PhysicsWorldQueries, QueriesSeeCollidersAddedMovedOrRelayeredThisFrame) {
    auto& crate = box("Crate", {0, 0, 0}, {1, 1, 1});
    run(2);  // settled into the broadphase
    // A static collider teleported by its Transform is found at once at its new place.
    crate.transform().setPosition({20, 0, 0});
    EXPECT_EQ(physics.overlapSphere({20, 0, 0}, 0.1f).size(), 1u);
    EXPECT_TRUE(physics.overlapSphere({0, 0, 0}, 0.1f).empty());
    EXPECT_TRUE(physics.raycast({20, 0, -5}, {0, 0, 1}, 10.0f));
    // ...also when it moves with its parent.
    GameObject& holder = object("Holder", {0, 0, 0});
    crate.transform().setParent(&holder.transform());
    holder.transform().setPosition({0, 30, 0});
    EXPECT_EQ(physics.overlapSphere({20, 30, 0}, 0.1f).size(), 1u);
    // A collider added this frame is found without a step.
    sphere("New", {-5, 0, 0}, 1.0f);
    EXPECT_EQ(names(physics.overlapSphere({-5, 0, 0}, 0.1f)), std::vector<std::string>{"New"});
    // The layer is read when the query runs.
    crate.gameObject().setLayer(kOther);
    EXPECT_TRUE(physics.overlapSphere({20, 30, 0}, 0.1f, layerMask(0)).empty());
    EXPECT_EQ(physics.overlapSphere({20, 30, 0}, 0.1f, layerMask(kOther)).size(), 1u);
    // A collider whose object is being destroyed no longer counts.
    crate.gameObject().destroy();
    EXPECT_TRUE(physics.overlapSphere({20, 30, 0}, 0.1f).empty());
    run(1);
    EXPECT_EQ(physics.colliderCount(), 1);
}

TEST_F(PhysicsWorldQueries, RaycastAllListsEachColliderOnceNearestFirst) {
    box("Far", {0, 0, 8}, {1, 1, 1});
    box("Near", {0, 0, 4}, {1, 1, 1});
    box("Aside", {3, 0, 6}, {1, 1, 1});
    std::vector<RaycastHit> hits = physics.raycastAll({0, 0, 0}, {0, 0, 1}, 20.0f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider->gameObject().name(), "Near");
    EXPECT_EQ(hits[1].collider->gameObject().name(), "Far");
    EXPECT_NEAR(hits[1].distance, 7.5f, 1e-3f);
}

TEST_F(PhysicsWorldQueries, NonFiniteArgumentsAndPlacementsGiveNoResultAndNoCrash) {
    auto& crate = box("Crate", {0, 0, 0}, {1, 1, 1});
    const Vector3 nan{kNaN, 0, 0};
    EXPECT_TRUE(physics.overlapSphere(nan, 1.0f).empty());
    EXPECT_TRUE(physics.overlapSphere({0, 0, 0}, kNaN).empty());
    EXPECT_TRUE(physics.overlapSphere({0, 0, 0}, -1.0f).empty());
    EXPECT_FALSE(physics.raycast(nan, {0, 0, 1}, 10.0f));
    EXPECT_FALSE(physics.raycast({0, 0, -5}, nan, 10.0f));
    EXPECT_FALSE(physics.raycast({0, 0, -5}, {0, 0, 0}, 10.0f));
    EXPECT_FALSE(physics.raycast({0, 0, -5}, {0, 0, 1}, kNaN));
    // An infinite ray length is allowed.
    EXPECT_TRUE(physics.raycast({0, 0, -5}, {0, 0, 1}));

    LogCapture capture;
    // A collider that goes non-finite keeps its last valid placement, with one warning.
    crate.transform().setPosition({kNaN, 0, 0});
    run(3);
    EXPECT_EQ(physics.overlapSphere({0, 0, 0}, 0.1f).size(), 1u);
    EXPECT_EQ(capture.count(LogLevel::Warning), 1u);
    crate.transform().setPosition({4, 0, 0});
    EXPECT_EQ(physics.overlapSphere({4, 0, 0}, 0.1f).size(), 1u);
    // One that starts out non-finite stays out of the world until it has a valid placement.
    auto& lost = sphere("Lost", {0, kNaN, 0}, 1.0f);
    auto& body = lost.gameObject().addComponent<Rigidbody>();
    run(3);
    EXPECT_EQ(names(physics.overlapSphere({0, 0, 0}, 100.0f)), std::vector<std::string>{"Crate"});
    lost.transform().setPosition({0, 50, 0});
    run(1);
    EXPECT_EQ(names(physics.overlapSphere({0, 50, 0}, 2.0f)), std::vector<std::string>{"Lost"});
    EXPECT_LT(body.velocity().y, 0.0f);
}

TEST_F(PhysicsWorldQueries, LayerMatrixIsSymmetricAndRefusesBadLayers) {
    EXPECT_TRUE(physics.layersCollide(3, 7));
    physics.setLayerCollision(3, 7, false);
    EXPECT_FALSE(physics.layersCollide(3, 7));
    EXPECT_FALSE(physics.layersCollide(7, 3));
    EXPECT_EQ(physics.layerCollisionMask(3), ~layerMask(7));
    LogCapture capture;
    physics.setLayerCollision(3, 32, false);
    EXPECT_EQ(capture.count(LogLevel::Error), 1u);
    EXPECT_EQ(layerMask(31), std::numeric_limits<int>::min());
    EXPECT_EQ(layerMask(32), 0);
}

TEST(PhysicsWithoutWorld, CollidersAndBodiesWarnOnceAndStayInert) {
    World world;
    LogCapture capture;
    GameObject& o = world.createObject("Loose");
    auto& collider = o.addComponent<SphereCollider>();
    auto& body = o.addComponent<Rigidbody>();
    collider.setEnabled(false);
    collider.setEnabled(true);
    EXPECT_EQ(capture.count(LogLevel::Warning), 2u);  // one each
    EXPECT_EQ(Physics::of(world), nullptr);
    EXPECT_EQ(collider.physicsWorld(), nullptr);
    RaycastHit hit;
    EXPECT_FALSE(collider.raycast(Ray({0, 0, -5}, {0, 0, 1}), 10.0f, hit));
    EXPECT_EQ(collider.bounds().size(), Vector3::zero());
    body.addForce({0, 2, 0}, ForceMode::VelocityChange);
    EXPECT_EQ(body.velocity(), Vector3(0, 2, 0));
    world.run(3, kStep);
    EXPECT_EQ(o.transform().position(), Vector3::zero());
}

}  // namespace
}  // namespace lurk::engine::testing
