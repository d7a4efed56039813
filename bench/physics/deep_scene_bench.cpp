// A frame of a deep scene: a chain of 2,000 objects, each the child of the one before, with a
// sphere collider each, and 10 character controllers that move every frame. Each move queries
// the physics world, which first brings the colliders up to date.
//
//   BM_DeepSceneFrame/0         what a frame costs: only the moved colliders are re-read, and
//                               world placements come from the Transform cache;
//   BM_DeepSceneFrameResyncAll  the same frame with the work of re-reading every collider after
//                               any change, each world placement walked from the root (how it
//                               was done before): the baseline of the ratio;
//   BM_DeepSceneFrame/1         the same counts as a wide scene (2,000 roots) for comparison.
// The gain is BM_DeepSceneFrameResyncAll / BM_DeepSceneFrame/0, measured in one run.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/world.h"

namespace lurk::engine {
namespace {

constexpr int kObjects = 2000;
constexpr int kControllers = 10;

struct DeepScene {
    World world;
    PhysicsWorld& physics;
    std::vector<Transform*> links;
    std::vector<CharacterController*> controllers;

    explicit DeepScene(bool chained) : physics(world.addSystem(std::make_unique<PhysicsWorld>())) {
        auto& floor = world.createObject("Floor").addComponent<BoxCollider>();
        floor.size = {400, 1, 400};
        floor.transform().setPosition({0, -0.5f, 0});
        Transform* parent = nullptr;
        for (int i = 0; i < kObjects; ++i) {
            auto& s = world.createObject("Link").addComponent<SphereCollider>();
            s.radius = 0.2f;
            Transform& t = s.transform();
            if (chained) {
                t.setParent(parent, false);
                t.setLocalPosition(parent ? Vector3{0.1f, 0, 0} : Vector3{-100, 5, 20});
                t.setLocalRotation(Quaternion::euler(0, 0.05f, 0));
                parent = &t;
            } else {
                t.setPosition({-100 + 0.1f * static_cast<float>(i), 5, 20});
            }
            links.push_back(&t);
        }
        for (int i = 0; i < kControllers; ++i) {
            GameObject& o = world.createObject("Walker");
            o.transform().setPosition({static_cast<float>(i) * 4.0f - 20, 1.1f, -10});
            controllers.push_back(&o.addComponent<CharacterController>());
        }
        world.step(1.0f / 60.0f);
    }

    void moveControllers(int frame) {
        const float dx = (frame / 60) % 2 == 0 ? 0.05f : -0.05f;
        for (CharacterController* c : controllers) c->move({dx, -0.01f, 0});
    }
};

// The world placement of `t` walked from its root, with nothing cached.
Matrix4x4 walk(const Transform& t) {
    const Matrix4x4 local = Matrix4x4::trs(t.localPosition(), t.localRotation(), t.localScale());
    return t.parent() ? walk(*t.parent()) * local : local;
}
Quaternion walkRotation(const Transform& t) {
    return t.parent() ? walkRotation(*t.parent()) * t.localRotation() : t.localRotation();
}

void BM_DeepSceneFrame(benchmark::State& state) {
    DeepScene scene(state.range(0) == 0);
    int frame = 0;
    const std::int64_t synced = scene.physics.collidersSynced();
    for (auto _ : state) {
        scene.moveControllers(frame++);
        scene.world.step(1.0f / 60.0f);
    }
    state.counters["colliders_synced_per_frame"] = benchmark::Counter(
        static_cast<double>(scene.physics.collidersSynced() - synced) / frame);
}
BENCHMARK(BM_DeepSceneFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DeepSceneFrameResyncAll(benchmark::State& state) {
    DeepScene scene(true);
    int frame = 0;
    float sink = 0;
    for (auto _ : state) {
        const float dx = (frame / 60) % 2 == 0 ? 0.05f : -0.05f;
        ++frame;
        for (CharacterController* c : scene.controllers) {
            // Before each query: every collider re-read, its placement walked from the root.
            for (const Transform* t : scene.links) {
                sink += walk(*t)[12] + walkRotation(*t).w;
            }
            scene.physics.syncTransforms();
            c->move({dx, -0.01f, 0});
        }
        scene.world.step(1.0f / 60.0f);
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_DeepSceneFrameResyncAll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace lurk::engine

BENCHMARK_MAIN();
