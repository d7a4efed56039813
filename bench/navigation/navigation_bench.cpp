// The navigation system's cost per frame: 1,000 agents walking to random destinations on a
// 100 x 100 floor with 16 obstacles, by obstacle-avoidance quality. Agents that arrive get a new
// destination outside the timed part, so every frame keeps about 1,000 agents moving.
// Also: building that mesh, and planning one path across it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/navigation/navigation.h"
#include "engine/scene/world.h"

namespace lurk::engine {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A small deterministic generator, so that every run walks the same paths.
class Lcg {
public:
    float next(float lo, float hi) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        const float u = static_cast<float>(state_ >> 40) / static_cast<float>(1ull << 24);
        return lo + (hi - lo) * u;
    }

private:
    std::uint64_t state_ = 12345;
};

void addLevel(World& world) {
    auto box = [&](Vector3 center, Vector3 size, bool walkable) {
        GameObject& o = world.createObject(walkable ? "Floor" : "Obstacle");
        o.transform().setPosition(center);
        auto& g = o.addComponent<NavMeshGeometry>();
        g.size = size;
        g.walkable = walkable;
    };
    box({0, -0.5f, 0}, {100, 1, 100}, true);
    for (int k = 0; k < 16; ++k) {
        const float x = -37.5f + 25.0f * static_cast<float>(k % 4);
        const float z = -37.5f + 25.0f * static_cast<float>(k / 4);
        box({x, 1, z}, {6, 2, 3}, false);
    }
}

// A random point of the floor that is on the mesh (not inside an obstacle).
Vector3 randomPoint(Lcg& random, const NavMesh& mesh) {
    for (;;) {
        const Vector3 p{random.next(-48, 48), 0, random.next(-48, 48)};
        NavMeshPoint on;
        if (mesh.findNearestPoint(p, {0.05f, 0.5f, 0.05f}, on)) return on.position;
    }
}

void BM_NavigationUpdate(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto avoidance = static_cast<ObstacleAvoidance>(state.range(1));
    World world;
    auto& nav = world.addSystem(std::make_unique<NavigationSystem>());
    addLevel(world);
    if (!nav.buildFromWorld(world).ok()) {
        state.SkipWithError("the navigation mesh did not build");
        return;
    }
    Lcg random;
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < count; ++i) {
        GameObject& o = world.createObject("Agent");
        o.transform().setPosition(randomPoint(random, *nav.navMesh()));
        auto& agent = o.addComponent<NavMeshAgent>();
        agent.obstacleAvoidance = avoidance;
        agent.setDestination(randomPoint(random, *nav.navMesh()));
        agents.push_back(&agent);
    }
    world.step(kFrame);  // sets the frame's deltaTime that update() reads

    std::int64_t frames = 0;
    std::int64_t retargets = 0;
    for (auto _ : state) {
        nav.update(world);
        if (++frames % 30 == 0) {
            state.PauseTiming();
            for (NavMeshAgent* agent : agents) {
                if (agent->remainingDistance() <= 0.1f) {
                    agent->setDestination(randomPoint(random, *nav.navMesh()));
                    ++retargets;
                }
            }
            state.ResumeTiming();
        }
    }
    int moving = 0;
    for (NavMeshAgent* agent : agents) moving += agent->velocity().magnitude() > 0.1f ? 1 : 0;
    state.counters["agents"] = count;
    state.counters["moving"] = moving;
    state.counters["retargets/frame"] =
        benchmark::Counter(static_cast<double>(retargets) / static_cast<double>(frames));
}
BENCHMARK(BM_NavigationUpdate)
    ->ArgNames({"agents", "avoidance"})
    ->Args({1000, static_cast<int>(ObstacleAvoidance::None)})
    ->Args({1000, static_cast<int>(ObstacleAvoidance::Medium)})
    ->Args({1000, static_cast<int>(ObstacleAvoidance::Good)})
    ->Args({1000, static_cast<int>(ObstacleAvoidance::High)})
    ->Unit(benchmark::kMillisecond);

void BM_BuildNavMesh(benchmark::State& state) {
    World world;
    NavigationSystem nav;
    addLevel(world);
    NavMeshSources sources;
    nav.collectSources(world, sources);
    int polygons = 0;
    for (auto _ : state) {
        NavMesh mesh;
        NavMeshBuildResult r = mesh.build(sources);
        if (!r.ok()) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        polygons = r.polygons;
    }
    state.counters["polygons"] = polygons;
}
BENCHMARK(BM_BuildNavMesh)->Unit(benchmark::kMillisecond);

// One setDestination across the whole level: the path is planned inside the call.
void BM_SetDestinationAcross(benchmark::State& state) {
    World world;
    auto& nav = world.addSystem(std::make_unique<NavigationSystem>());
    addLevel(world);
    if (!nav.buildFromWorld(world).ok()) {
        state.SkipWithError("the navigation mesh did not build");
        return;
    }
    GameObject& o = world.createObject("Agent");
    o.transform().setPosition({-48, 0, -48});
    auto& agent = o.addComponent<NavMeshAgent>();
    bool far = false;
    for (auto _ : state) {
        far = !far;
        benchmark::DoNotOptimize(agent.setDestination(far ? Vector3{48, 0, 48} : Vector3{48, 0, -48}));
    }
}
BENCHMARK(BM_SetDestinationAcross)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lurk::engine

BENCHMARK_MAIN();
