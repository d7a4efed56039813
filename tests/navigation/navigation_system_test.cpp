/*
 * Checks the system that turns a world's geometry into a navigation mesh and runs the agents on
 * it. A build collects triangles from geometry components and registered providers, makes the mesh
 * and puts waiting agents on it; after that, world steps move them. Agents may come before or
 * after the mesh, and a destination given too early is kept until there is one. The tests also
 * cover losing the mesh through a failed build or a scene change, building on scene load, and a
 * crowd that outgrows its first capacity.
 */
#include "engine/navigation/navigation_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/math/math.h"
#include "engine/scene/assets.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_manager.h"
#include "tests/core/temp_dir.h"
#include "tests/navigation/navigation_test_support.h"

namespace lurk::engine {
namespace {

using testing::kFrame;
using testing::NavWorld;
using testing::pathLength;

TEST(NavigationSystemTest, CollectsActiveGeometryComponentsAndProviders) {
    NavWorld level;
    level.floor(20);
    // A mesh-shaped piece: a 4 x 4 square on its own at x = 20.
    GameObject& patch = level.world.createObject("Patch");
    // The patch spans x from 18 to 22 and the floor ends at 10, so a point found here can only
    // come from the patch.
    patch.transform().setPosition({20, 0, 0});
    auto& mesh = patch.addComponent<NavMeshGeometry>();
    mesh.shape = NavMeshGeometryShape::Mesh;
    mesh.vertices = {{-2, 0, -2}, {-2, 0, 2}, {2, 0, 2}, {2, 0, -2}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    // Left out: an inactive object and a disabled component.
    level.wall({0, 0, 0}, {1, 2, 10}).gameObject().setActive(false);
    level.wall({3, 0, 0}, {1, 2, 10}).setEnabled(false);
    // Another module's static geometry: the wall across the middle.
    int calls = 0;
    const int provider = level.nav.addSourceProvider("walls", [&](World& w, NavMeshSources& s) {
        EXPECT_EQ(&w, &level.world);
        ++calls;
        s.addBox({0, 1, 0}, {1, 2, 10}, Matrix4x4::identity(), false);
    });

    NavMeshSources sources;
    level.nav.collectSources(level.world, sources);
    // Floor box 12, patch 2, provider's wall 12; the two walls switched off above would add 24
    // more.
    EXPECT_EQ(sources.triangleCount(), 12u + 2u + 12u);
    EXPECT_EQ(calls, 1);

    ASSERT_TRUE(level.build().ok());
    const NavMesh& navMesh = *level.nav.navMesh();
    std::vector<Vector3> corners;
    EXPECT_EQ(navMesh.calculatePath({-5, 0, 0}, {5, 0, 0}, corners), NavMeshPathStatus::Complete);
    EXPECT_GT(pathLength(corners), 12.0f);  // around the provider's wall
    NavMeshPoint onPatch;
    EXPECT_TRUE(navMesh.findNearestPoint({20, 0, 0}, {0.2f, 0.2f, 0.2f}, onPatch));

    EXPECT_TRUE(level.nav.removeSourceProvider(provider));
    EXPECT_FALSE(level.nav.removeSourceProvider(provider));
    ASSERT_TRUE(level.build().ok());
    level.nav.navMesh()->calculatePath({-5, 0, 0}, {5, 0, 0}, corners);
    EXPECT_NEAR(pathLength(corners), 10.0f, 0.01f);
    // One call from collectSources and one from the first build; the second build came after the
    // removal.
    EXPECT_EQ(calls, 2);
}

TEST(NavigationSystemTest, AgentsAddedBeforeTheMeshJoinWhenItIsBuilt) {
    NavWorld level;
    level.floor(20);
    NavMeshAgent& early = level.agent({-5, 0, -5});
    EXPECT_FALSE(early.setDestination({5, 0, 5}));  // no mesh yet: kept for later
    level.run(0.5f);
    EXPECT_FALSE(early.isOnNavMesh());
    EXPECT_EQ(early.transform().position(), (Vector3{-5, 0, -5}));

    ASSERT_TRUE(level.build().ok());
    // No step runs in between: the build itself places waiting agents and plans their kept
    // destinations.
    EXPECT_TRUE(early.isOnNavMesh());
    EXPECT_TRUE(early.hasPath());
    // The wait also ends at its limit of 10, so the distance is checked again to tell arrival from
    // a timeout.
    level.runUntil([&] { return distance(early.transform().position(), {5, 0, 5}) < 0.1f; }, 10);
    EXPECT_LT(distance(early.transform().position(), {5, 0, 5}), 0.1f);
}

TEST(NavigationSystemTest, AFailedBuildLeavesNoMeshAndAgentsWaitForTheNextOne) {
    NavWorld level;
    level.floor(20);
    NavMeshAgent& agent = level.agent({-5, 0, -5});
    ASSERT_TRUE(level.build().ok());
    ASSERT_TRUE(agent.setDestination({5, 0, 5}));
    level.run(0.5f);

    GameObject& broken = level.world.createObject("Broken");
    auto& bad = broken.addComponent<NavMeshGeometry>();
    bad.shape = NavMeshGeometryShape::Mesh;
    bad.vertices = {{0, 0, 0}, {0, std::numeric_limits<float>::quiet_NaN(), 1}, {1, 0, 0}};
    bad.indices = {0, 1, 2};
    {
        LogCapture log;
        NavMeshBuildResult r = level.build();
        EXPECT_EQ(r.status, NavMeshBuildStatus::InvalidGeometry);
        EXPECT_TRUE(log.contains(LogLevel::Error, "not finite"));
    }
    // A failed build here drops the earlier mesh, unlike NavMesh::build, which keeps it; the agent
    // is off the mesh until a build succeeds.
    EXPECT_EQ(level.nav.navMesh(), nullptr);
    EXPECT_FALSE(agent.isOnNavMesh());
    const Vector3 held = agent.transform().position();
    level.run(0.5f);
    EXPECT_EQ(agent.transform().position(), held);

    // The broken object must be out of the world before geometry is collected again, or its NaN
    // vertex would fail the next build as well; hence the step after destroy().
    broken.destroy();
    level.world.step(kFrame);
    ASSERT_TRUE(level.build().ok());
    EXPECT_TRUE(agent.isOnNavMesh());
    EXPECT_TRUE(agent.hasPath());  // its destination survived
    level.runUntil([&] { return distance(agent.transform().position(), {5, 0, 5}) < 0.1f; }, 10);
    EXPECT_LT(distance(agent.transform().position(), {5, 0, 5}), 0.1f);
}

TEST(NavigationSystemTest, AnEmptyWorldBuildsNothingAndNothingBreaks) {
    NavWorld level;
    NavMeshAgent& agent = level.agent({1, 0, 1});
    LogCapture log;
    NavMeshBuildResult r = level.build();
    EXPECT_EQ(r.status, NavMeshBuildStatus::NoGeometry);
    // Having no geometry is logged as a warning, whereas the NaN vertex in the test above is an
    // error.
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no triangles"));
    EXPECT_EQ(level.nav.navMesh(), nullptr);
    EXPECT_FALSE(agent.setDestination({3, 0, 3}));
    EXPECT_EQ(agent.remainingDistance(), 0.0f);
    level.run(0.5f);
    EXPECT_FALSE(agent.isOnNavMesh());
    EXPECT_EQ(agent.transform().position(), (Vector3{1, 0, 1}));
}

TEST(NavigationSystemTest, BuildsFromTheSceneWhenASceneLoads) {
    testing::TempDir dir;
    // An ofstream doesn't create missing directories, so this comes first. The streams below are
    // temporaries that flush and close at the end of their statement, before the scenes are read.
    std::filesystem::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes/scenes.json") << R"({"scenes": [
        {"name": "level", "file": "level.json"}, {"name": "menu", "file": "menu.json"}]})";
    // The floor gives no walkable field and the enemy still ends up on it, so walkable is the
    // default.
    std::ofstream(dir / "scenes/level.json") << R"({"objects": [
        {"name": "Floor", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "NavMeshGeometry", "fields": {"size": [20, 1, 20]}}]},
        {"name": "Wall", "transform": {"position": [0, 1, 0]},
         "components": [{"type": "NavMeshGeometry",
                         "fields": {"size": [1, 2, 10], "walkable": false}}]},
        {"name": "Enemy", "transform": {"position": [-5, 0, 0]},
         "components": [{"type": "NavMeshAgent", "fields": {"speed": 2, "stoppingDistance": 0.5}}]}
    ]})";
    std::ofstream(dir / "scenes/menu.json") << R"({"objects": [{"name": "Title"}]})";

    ComponentRegistry components;
    // Scene files name components by type, so the types must be registered before a scene is
    // loaded.
    registerNavigationComponents(components);
    AssetRegistry assets;
    World world;
    auto& nav = world.addSystem(std::make_unique<NavigationSystem>());
    auto& scenes = world.addSystem(
        SceneManager::fromContent(world, Content(dir.path()), components, assets));
    ASSERT_TRUE(scenes.loadScene("level"));
    // No build is called: loading the scene and one step must be enough for the mesh to exist.
    world.step(kFrame);

    ASSERT_NE(nav.navMesh(), nullptr);
    GameObject* enemy = world.find("Enemy");
    ASSERT_NE(enemy, nullptr);
    auto* agent = enemy->getComponent<NavMeshAgent>();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->speed, 2.0f);
    EXPECT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->setDestination({5, 0, 0}));
    // The straight line is 10 long and the way around the wall about 15.6, so 12 tells them apart.
    EXPECT_GT(agent->remainingDistance(), 12.0f);  // around the wall

    LogCapture log;
    ASSERT_TRUE(scenes.loadScene("menu"));
    world.step(kFrame);
    EXPECT_EQ(nav.navMesh(), nullptr);
    // A loaded scene without geometry logs at Info, while an explicit build of an empty world
    // warns.
    EXPECT_TRUE(log.contains(LogLevel::Info, "no navigation geometry"));
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
}

TEST(NavigationSystemTest, TheCrowdTakesAThousandAgentsAndGrowsBeyondItsCapacity) {
    NavWorld level;
    level.floor(100);
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 1000; ++i) {
        // 32 columns 3 units apart run from -46.5 to 46.5, inside the floor's edge at 50, and 1000
        // agents fill 31 rows and 8 places of the next.
        const float x = -46.5f + 3.0f * static_cast<float>(i % 32);
        const float z = -46.5f + 3.0f * static_cast<float>(i / 32);
        agents.push_back(&level.agent({x, 0, z}));
    }
    ASSERT_TRUE(level.build().ok());
    EXPECT_GE(level.nav.crowdCapacity(), 1000);
    EXPECT_EQ(level.nav.agentCount(), 1000);
    int onMesh = 0;
    for (NavMeshAgent* a : agents) {
        if (a->isOnNavMesh() && a->setDestination(-a->transform().position())) ++onMesh;
    }
    EXPECT_EQ(onMesh, 1000);
    level.run(0.5f);
    EXPECT_GT(agents.front()->velocity().magnitude(), 1.0f);

    // A crowd that starts with room for 4. The agents join after the build, so it has to grow
    // while in use, to 8, and the agents already in it must still be on the mesh afterwards.
    NavWorld small(4);
    small.floor(20);
    ASSERT_TRUE(small.build().ok());
    std::vector<NavMeshAgent*> six;
    for (int i = 0; i < 6; ++i) six.push_back(&small.agent({-5.0f + 2.0f * static_cast<float>(i), 0, 0}));
    EXPECT_EQ(small.nav.crowdCapacity(), 8);
    for (NavMeshAgent* a : six) EXPECT_TRUE(a->isOnNavMesh());
}

TEST(NavigationSystemTest, AgentsLeaveWhenDisabledOrDestroyedAndTheOthersGoOn) {
    NavWorld level;
    level.floor(20);
    ASSERT_TRUE(level.build().ok());
    NavMeshAgent& a = level.agent({-8, 0, -6}, "A");
    NavMeshAgent& b = level.agent({-8, 0, 0}, "B");
    NavMeshAgent& c = level.agent({-8, 0, 6}, "C");
    for (NavMeshAgent* agent : {&a, &b, &c}) {
        ASSERT_TRUE(agent->setDestination(agent->transform().position() + Vector3{16, 0, 0}));
    }
    level.run(0.5f);
    // Disabling takes the agent out at once, with no step; destroying is checked after a step. b
    // must not be used past that point.
    a.setEnabled(false);
    EXPECT_EQ(level.nav.agentCount(), 2);
    EXPECT_FALSE(a.isOnNavMesh());
    b.gameObject().destroy();
    level.world.step(kFrame);
    EXPECT_EQ(level.nav.agentCount(), 1);

    const Vector3 heldA = a.transform().position();
    level.runUntil([&] { return c.transform().position().x > 7.9f; }, 10);
    EXPECT_GT(c.transform().position().x, 7.9f);
    EXPECT_EQ(a.transform().position(), heldA);

    // Back again: it rejoins where it stands.
    a.setEnabled(true);
    // Enabling counts at once as well, before any step.
    EXPECT_EQ(level.nav.agentCount(), 2);
    EXPECT_TRUE(a.isOnNavMesh());
    ASSERT_TRUE(a.setDestination({8, 0, -6}));
    level.runUntil([&] { return a.transform().position().x > 7.9f; }, 10);
    EXPECT_GT(a.transform().position().x, 7.9f);
}

}  // namespace
}  // namespace lurk::engine
