/*
 * Steps a world holding one FenceGen and checks the row it builds: cubes 2 units apart towards -z,
 * the first at the post itself, after which the component removes itself. The helper finds the
 * cubes by name in the scene. Delays and frame lengths are binary fractions, so the exact float
 * comparisons hold.
 */
#include "gameplay/fence_gen.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/box_collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {
namespace {

using namespace lurk::engine;

// Keeps the order of world.objects(); the position check needs index i to be the i-th cube made.
std::vector<GameObject*> cubes(const World& world) {
    std::vector<GameObject*> out;
    for (const auto& o : world.objects()) {
        if (o->name() == "Cube" && !o->isDestroying()) out.push_back(o.get());
    }
    return out;
}

TEST(FenceGen, MakesCountPlusOneCubesThenRemovesItself) {
    struct Case {
        int count;
        std::size_t cubes;
    };
    // A count of 3 puts cubes at z = 2, 0, -2 and -4; zero and negative counts still give one.
    for (const Case c : {Case{3, 4}, Case{0, 1}, Case{-2, 1}}) {
        World world;
        GameObject& post = world.createObject("Post");
        post.transform().setPosition({1, 0, 2});
        auto& fence = post.addComponent<FenceGen>();
        fence.count = c.count;
        fence.delay = 0.125f;  // frames of 1/16 s: a cube every second frame
        // Four cubes need 8 frames; the other 4 would reveal a cube too many.
        for (int i = 0; i < 12; ++i) world.step(0.0625f);
        const auto made = cubes(world);
        ASSERT_EQ(made.size(), c.cubes) << "count " << c.count;
        for (std::size_t i = 0; i < made.size(); ++i) {
            const Transform& t = made[i]->transform();
            EXPECT_EQ(t.parent(), nullptr);
            EXPECT_EQ(t.position(), (Vector3{1, 0, 2.0f - 2.0f * static_cast<float>(i)}));
            EXPECT_EQ(t.localScale(), (Vector3{1, 4, 1}));
            EXPECT_NE(made[i]->getComponent<BoxCollider>(), nullptr);
            EXPECT_NE(made[i]->getComponent<MeshRenderer>(), nullptr);
        }
        // Looked up on the post, since the fence reference may dangle once the component is gone.
        EXPECT_EQ(post.getComponent<FenceGen>(), nullptr) << "count " << c.count;
    }
}

TEST(FenceGen, FirstCubeOnceTheGameTimeReachesTheDelay) {
    World world;
    auto& fence = world.createObject("Post").addComponent<FenceGen>();
    fence.count = 5;
    fence.delay = 0.125f;
    world.step(0.0625f);
    EXPECT_TRUE(cubes(world).empty());
    world.step(0.0625f);  // game time 0.125
    EXPECT_EQ(cubes(world).size(), 1u);
    EXPECT_EQ(fence.last(), 0.125f);
    // Game time 0.1875 is only 0.0625 past the last cube, so no second one is due.
    world.step(0.0625f);
    EXPECT_EQ(cubes(world).size(), 1u);
}

}  // namespace
}  // namespace lurk::gameplay
