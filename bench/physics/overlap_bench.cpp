// Sphere overlaps among 5,000 static colliders (spheres and boxes alternating on a 100 x 50 grid,
// 2 units apart): each iteration runs 10,000 queries of radius 2.5 at seeded random points, so
// time per iteration / 10,000 is the cost of one query (also reported as the "query" rate). The
// non-allocating variant must report 0 allocations per query. Raycasts and a fixed step over the
// same scene are measured alongside.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/world.h"
#include "tests/support/allocation_counter.h"

namespace lurk::engine {
namespace {

constexpr int kColumns = 100;
constexpr int kRows = 50;
constexpr float kSpacing = 2.0f;
constexpr int kQueries = 10000;
constexpr float kRadius = 2.5f;

struct Scene {
    World world;
    PhysicsWorld* physics = nullptr;
    std::vector<Vector3> points;

    Scene() {
        physics = &world.addSystem(std::make_unique<PhysicsWorld>());
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                GameObject& o = world.createObject("Static");
                o.transform().setPosition({c * kSpacing, 0.0f, r * kSpacing});
                o.setLayer((r + c) % 4);
                if ((r + c) % 2 == 0) {
                    o.addComponent<SphereCollider>().radius = 0.5f;
                } else {
                    o.addComponent<BoxCollider>();
                }
            }
        }
        world.run(5, 0.02f);  // settled: the broadphase rebalances after a bulk load
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> x(0.0f, kColumns * kSpacing);
        std::uniform_real_distribution<float> y(-1.0f, 1.0f);
        std::uniform_real_distribution<float> z(0.0f, kRows * kSpacing);
        points.reserve(kQueries);
        for (int i = 0; i < kQueries; ++i) points.push_back({x(rng), y(rng), z(rng)});
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void report(benchmark::State& state, std::int64_t allocationsBefore, long found) {
    const double queries = static_cast<double>(state.iterations()) * kQueries;
    state.SetItemsProcessed(static_cast<int64_t>(queries));
    state.counters["query"] =
        benchmark::Counter(queries, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_query"] =
        static_cast<double>(lurk::testing::heapAllocations() - allocationsBefore) / queries;
    state.counters["hits_per_query"] = static_cast<double>(found) / queries;
}

void BM_OverlapSphere(benchmark::State& state) {
    Scene& s = scene();
    const int mask = static_cast<int>(state.range(0));
    long found = 0;
    const auto before = lurk::testing::heapAllocations();
    for (auto _ : state) {
        for (const Vector3& p : s.points) {
            std::vector<Collider*> hits = s.physics->overlapSphere(p, kRadius, mask);
            found += static_cast<long>(hits.size());
            benchmark::DoNotOptimize(hits.data());
        }
    }
    report(state, before, found);
}
BENCHMARK(BM_OverlapSphere)->Arg(kAllLayers)->Arg(layerMask(1))->Unit(benchmark::kMillisecond);

void BM_OverlapSphereNonAlloc(benchmark::State& state) {
    Scene& s = scene();
    const int mask = static_cast<int>(state.range(0));
    std::array<Collider*, 64> results{};
    long found = 0;
    const auto before = lurk::testing::heapAllocations();
    for (auto _ : state) {
        for (const Vector3& p : s.points) {
            found += s.physics->overlapSphereNonAlloc(p, kRadius, results, mask);
            benchmark::DoNotOptimize(results.data());
        }
    }
    report(state, before, found);
}
BENCHMARK(BM_OverlapSphereNonAlloc)
    ->Arg(kAllLayers)
    ->Arg(layerMask(1))
    ->Unit(benchmark::kMillisecond);

// Sight-line rays as an enemy casts them: 10 units, mostly across the grid.
void BM_Raycast(benchmark::State& state) {
    Scene& s = scene();
    long found = 0;
    const auto before = lurk::testing::heapAllocations();
    for (auto _ : state) {
        for (const Vector3& p : s.points) {
            found += s.physics->raycast(p, {1.0f, 0.0f, 0.3f}, 10.0f, kAllLayers) ? 1 : 0;
        }
    }
    report(state, before, found);
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMillisecond);

// One fixed step of the still scene: the sync of 5,000 colliders and Bullet's step.
void BM_FixedStepStaticScene(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) s.physics->fixedStep(s.world, 0.02f);
}
BENCHMARK(BM_FixedStepStaticScene)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lurk::engine
BENCHMARK_MAIN();
