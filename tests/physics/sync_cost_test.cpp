// What keeping colliders in step with their Transforms costs: a query after a change re-reads
// the colliders that moved (the changed object and its descendants) and no others, however deep
// or wide the scene.

#include <gtest/gtest.h>

#include <vector>

#include "physics_fixture.h"

namespace lurk::engine::testing {
namespace {

class SyncCostTest : public PhysicsTest {
protected:
    static constexpr int kChain = 400;
    static constexpr int kControllers = 10;

    void SetUp() override {
        // A chain of spheres, each the child of the one before, one unit further along x.
        Transform* parent = nullptr;
        for (int i = 0; i < kChain; ++i) {
            SphereCollider& s = sphere("Link", {0, 0, 0}, 0.25f);
            s.transform().setParent(parent, false);
            s.transform().setLocalPosition(parent ? Vector3{1, 0, 0} : Vector3{0, 0, 10});
            chain.push_back(&s.transform());
            parent = &s.transform();
        }
        for (int i = 0; i < kControllers; ++i) {
            controllers.push_back(&object("Walker", {static_cast<float>(i) * 3.0f, 0, -20})
                                       .addComponent<CharacterController>());
        }
        world.step(kStep);
    }

    // Colliders synced while `f` runs.
    template <class F>
    std::int64_t synced(F&& f) {
        const std::int64_t before = physics.collidersSynced();
        f();
        return physics.collidersSynced() - before;
    }

    std::vector<Transform*> chain;
    std::vector<CharacterController*> controllers;
};

TEST_F(SyncCostTest, EachControllerMoveResyncsOnlyWhatMoved) {
    for (int frame = 0; frame < 3; ++frame) {
        const std::int64_t n = synced([&] {
            for (CharacterController* c : controllers) c->move({0.01f, 0, 0});
        });
        EXPECT_LE(n, 2 * kControllers) << "frame " << frame;
    }
}

TEST_F(SyncCostTest, AMovedObjectResyncsItsDescendantsAndNothingElse) {
    RaycastHit hit;
    // The leaf alone.
    chain.back()->setLocalPosition({1, 5, 0});
    EXPECT_EQ(synced([&] { physics.syncTransforms(); }), kChain + kControllers)
        << "an explicit sync reads everything";
    chain.back()->setLocalPosition({1, 0, 0});
    EXPECT_EQ(synced([&] { physics.raycast({kChain - 1.0f, 10, 10}, {0, -1, 0}, 20, kAllLayers, &hit); }), 1);
    ASSERT_NE(hit.collider, nullptr);
    EXPECT_EQ(&hit.collider->transform(), chain.back());

    // The middle link and everything below it; the query finds the leaf at its new place.
    chain[kChain / 2]->setLocalPosition({1, 0, 100});
    EXPECT_EQ(synced([&] { physics.raycast({kChain - 1.0f, 10, 110}, {0, -1, 0}, 20, kAllLayers, &hit); }),
              kChain - kChain / 2);
    ASSERT_NE(hit.collider, nullptr);
    EXPECT_EQ(&hit.collider->transform(), chain.back());

    // Nothing moved: nothing is read.
    EXPECT_EQ(synced([&] { physics.raycast({0, 10, 10}, {0, -1, 0}, 20, kAllLayers, &hit); }), 0);
}

TEST_F(SyncCostTest, ReadingADeepChainComputesEachWorldPlacementOnce) {
    chain.front()->setLocalPosition({0, 0, 11});
    const std::uint64_t before = Transform::recomputeCount();
    for (int pass = 0; pass < 3; ++pass) {
        for (Transform* t : chain) (void)t->rotation();
    }
    EXPECT_EQ(Transform::recomputeCount() - before, static_cast<std::uint64_t>(kChain));
    EXPECT_EQ(chain.back()->position(), (Vector3{kChain - 1.0f, 0, 11}));
    chain.back()->setLocalPosition({2, 0, 0});
    const std::uint64_t leaf = Transform::recomputeCount();
    EXPECT_EQ(chain.back()->transformPoint({}), (Vector3{kChain, 0, 11}));
    EXPECT_EQ(Transform::recomputeCount() - leaf, 1u);
}

}  // namespace
}  // namespace lurk::engine::testing
