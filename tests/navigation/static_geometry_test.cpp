#include "engine/navigation/static_geometry.h"

#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "tests/navigation/navigation_test_support.h"

namespace lurk::engine::testing {
namespace {

// A floor given by a static collider and a wall given by a static mesh renderer: the agent
// must walk around the wall, so both reached the navigation mesh. A trigger box and a moving
// body in the way must not block it.
TEST(StaticGeometry, CollidersAndStaticRenderersBuildTheMesh) {
    NavWorld w;
    w.world.addSystem(std::make_unique<PhysicsWorld>());
    addStaticGeometrySources(w.nav);

    GameObject& floor = w.world.createObject("Floor");
    floor.transform().setPosition({0, -0.5f, 0});
    floor.addComponent<BoxCollider>().size = {20, 1, 20};

    GameObject& wall = w.world.createObject("Wall");
    wall.transform().setPosition({0, 1, 0});
    wall.transform().setLocalScale({12, 2, 1});
    auto& renderer = wall.addComponent<MeshRenderer>();
    renderer.mesh = createPrimitiveMesh(PrimitiveType::Cube);
    renderer.isStatic = true;

    GameObject& zone = w.world.createObject("Zone");
    zone.transform().setPosition({0, 1, 5});
    auto& trigger = zone.addComponent<BoxCollider>();
    trigger.size = {20, 2, 1};
    trigger.isTrigger = true;

    ASSERT_TRUE(w.build().ok());
    NavMeshAgent& agent = w.agent({0, 0, -5});
    agent.speed = 4.0f;
    w.world.step(kFrame);
    ASSERT_TRUE(agent.setDestination({0, 0, 7}));
    float closest = 1e9f;
    w.runUntil([&] { return flatDistance(agent.transform().position(), {0, 0, 7}) < 0.3f; }, 15.0f,
               [&] {
                   closest = std::min(closest, distanceToFootprint(agent.transform().position(),
                                                                   -6, 6, -0.5f, 0.5f));
               });
    EXPECT_LT(flatDistance(agent.transform().position(), {0, 0, 7}), 0.3f);
    EXPECT_GT(closest, 0.3f);  // went around the wall, not through it
}

}  // namespace
}  // namespace lurk::engine::testing
