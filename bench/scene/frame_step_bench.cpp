// One frame step of a world with `total` components of which `ticking` implement the frame
// tick. The hook mask means the step's cost follows `ticking`, not `total`: compare
// 10000/1000 with 1000/1000 (about equal) and with 10000/10000 (ten times more).

#include <benchmark/benchmark.h>

#include "engine/scene/world.h"

namespace lurk::engine {
namespace {

class Ticking : public Component {
public:
    float accumulated = 0.0f;
    void update() override { accumulated += world().time().deltaTime(); }
};

class Idle : public Component {};

void BM_FrameStep(benchmark::State& state) {
    const int total = static_cast<int>(state.range(0));
    const int ticking = static_cast<int>(state.range(1));
    World world;
    for (int i = 0; i < total; ++i) {
        GameObject& o = world.createObject();
        if (i % (total / ticking) == 0) {
            o.addComponent<Ticking>();
        } else {
            o.addComponent<Idle>();
        }
    }
    world.step(1.0f / 60.0f);
    for (auto _ : state) {
        world.step(1.0f / 60.0f);
    }
    state.counters["total"] = total;
    state.counters["ticking"] = ticking;
}
BENCHMARK(BM_FrameStep)->Args({10000, 1000})->Args({1000, 1000})->Args({10000, 10000});

}  // namespace
}  // namespace lurk::engine

BENCHMARK_MAIN();
