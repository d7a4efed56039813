// 1,000 enemies patrolling and scanning on one navigation mesh (a 40 x 25 grid of enemies 3
// units apart, each walking its own square of four waypoints 6 units a side, so that the routes
// cross, with a player among them that the nearest ones see and chase).
//
// BM_EnemyFrameTick times the frame tick alone: each iteration calls the tick of every enemy
// once, then runs the world's frame untimed (physics, the vision scans in their timed tasks,
// navigation, animation, audio). It reports
//   - ns_per_enemy        the frame tick's cost per enemy;
//   - tick_overlaps       sphere overlaps run inside the frame ticks (must be 0: the tick uses
//                         distances and animator reads only);
//   - tick_allocations    heap allocations inside the frame ticks (must be 0);
//   - overlaps_per_period sphere overlaps per enemy per scan period over the whole run (1: one
//                         per findTargetDelay).
// BM_EnemyScan times one vision scan per enemy.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "engine/animation/animation_system.h"
#include "engine/animation/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/scene/world.h"
#include "gameplay/ai_controller.h"
#include "tests/support/allocation_counter.h"

namespace lurk::gameplay {
namespace {

using namespace lurk::engine;

constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr float kSpacing = 3.0f;
constexpr float kRoute = 6.0f;  // side of each patrol square
constexpr float kFrame = 0.02f;
constexpr int kPlayerLayer = 8;

struct Field {
    World world;
    std::vector<AIController*> enemies;
    GameObject* player = nullptr;

    AudioSystem* audio = nullptr;

    explicit Field(bool sound = true) {
        world.addSystem(std::make_unique<PhysicsWorld>());
        auto& navigation = world.addSystem(std::make_unique<NavigationSystem>());
        world.addSystem(std::make_unique<AnimationSystem>());
        if (sound) audio = &world.addSystem(std::make_unique<AudioSystem>());
        navigation.buildSettings.cellSize = 0.5f;
        navigation.buildSettings.cellHeight = 0.2f;

        const float width = kColumns * kSpacing + kRoute + 10.0f;
        const float depth = kRows * kSpacing + kRoute + 10.0f;
        GameObject& floor = world.createObject("Floor");
        floor.transform().setPosition({width * 0.5f - 5.0f, -0.5f, depth * 0.5f - 5.0f});
        floor.addComponent<NavMeshGeometry>().size = {width, 1, depth};
        floor.addComponent<BoxCollider>().size = {width, 1, depth};

        auto step = AudioClip::noiseBurst("step", 0.3f);
        auto voice = AudioClip::tone("voice", 110.0f, 2.0f);
        auto cry = AudioClip::chirp("cry", 500.0f, 1500.0f, 0.6f);
        auto hit = AudioClip::noiseBurst("hit", 0.2f);
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const Vector3 at{c * kSpacing, 0.0f, r * kSpacing};
                GameObject& e = world.createObject("Enemy");
                e.setLayer(10);
                e.transform().setPosition(at);
                e.addComponent<Animator>().controller = "enemy";
                auto& agent = e.addComponent<NavMeshAgent>();
                agent.radius = 0.3f;
                AudioSource* sources[4];
                for (auto*& s : sources) s = &e.addComponent<AudioSource>();
                auto& ai = e.addComponent<AIController>();
                ai.waypoints.behavior = (r + c) % 2 ? AIBehavior::Patrol : AIBehavior::RandomPatrol;
                for (Vector3 corner : {Vector3{0, 0, 0}, Vector3{kRoute, 0, 0},
                                       Vector3{kRoute, 0, kRoute}, Vector3{0, 0, kRoute}}) {
                    GameObject& p = world.createObject("Waypoint");
                    p.transform().setPosition(at + corner);
                    ai.waypoints.points.emplace_back(&p);
                }
                ai.visible.viewRadius = 6.0f;
                ai.visible.viewAngle = 100.0f;
                ai.visible.targetMask = layerMask(kPlayerLayer);
                ai.visible.obstacleMask = layerMask(9);
                ai.sound.sourceFoot = sources[0];
                ai.sound.sourceBody = sources[1];
                ai.sound.sourceHeadChase = sources[2];
                ai.sound.sourceHeadDefault = sources[3];
                ai.sound.clipsDefault = {voice};
                ai.sound.clipsChase = {cry};
                ai.sound.clipsWalk = {step};
                ai.sound.clipsRun = {step};
                ai.sound.clipsDamage = {hit};
                enemies.push_back(&ai);
            }
        }
        player = &world.createObject("Player");
        player->setTag("Player");
        player->setLayer(kPlayerLayer);
        player->transform().setPosition(
            {kColumns * kSpacing * 0.5f, 1.0f, kRows * kSpacing * 0.5f});
        player->addComponent<CharacterController>();

        navigation.buildFromWorld(world);
        // Start everyone, then let the patrols and scans settle in.
        for (int i = 0; i < 25; ++i) world.step(kFrame);
    }

    std::int64_t scans() const {
        std::int64_t n = 0;
        for (const AIController* ai : enemies) n += ai->scanCount();
        return n;
    }
};

void BM_EnemyFrameTick(benchmark::State& state) {
    Field field;
    // The world stops calling the ticks; the benchmark calls them itself. The vision tasks and
    // every other component go on as before.
    for (AIController* ai : field.enemies) ai->setEnabled(false);

    const std::int64_t scansBefore = field.scans();
    const double timeBefore = field.world.time().timeAsDouble();
    std::int64_t tickOverlaps = 0;
    long tickAllocations = 0;
    double tickSeconds = 0.0;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        const std::int64_t scans = field.scans();
        const auto allocated = lurk::testing::heapAllocations();
        const auto begin = std::chrono::steady_clock::now();
        for (AIController* ai : field.enemies) ai->update();
        const auto end = std::chrono::steady_clock::now();
        tickAllocations += lurk::testing::heapAllocations() - allocated;
        tickOverlaps += field.scans() - scans;
        const double seconds = std::chrono::duration<double>(end - begin).count();
        tickSeconds += seconds;
        ticks += static_cast<std::int64_t>(field.enemies.size());
        state.SetIterationTime(seconds);
        field.world.step(kFrame);
    }
    const double periods = (field.world.time().timeAsDouble() - timeBefore) /
                           field.enemies.front()->advanced.findTargetDelay;
    state.counters["ns_per_enemy"] = ticks ? tickSeconds * 1e9 / static_cast<double>(ticks) : 0.0;
    state.counters["tick_overlaps"] = static_cast<double>(tickOverlaps);
    state.counters["tick_allocations"] = static_cast<double>(tickAllocations);
    state.counters["overlaps_per_period"] = static_cast<double>(field.scans() - scansBefore) /
                                            (static_cast<double>(field.enemies.size()) * periods);
    state.SetItemsProcessed(ticks);
}
// A fixed number of frames: each iteration also runs a whole untimed world frame.
BENCHMARK(BM_EnemyFrameTick)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(250);

// The whole world step of the 1,000 enemies (physics, ticks, scans, navigation, animation and,
// with argument 1, the audio mixer), so that the mixer's share shows: only the loudest
// AudioSystem::maxAudibleVoices voices are mixed, however many sound; argument 2 mixes every
// voice, as the mixer did before it had a limit.
void BM_EnemyWorldStep(benchmark::State& state) {
    const bool sound = state.range(0) != 0;
    Field field(sound);
    if (state.range(0) == 2) field.audio->maxAudibleVoices = std::numeric_limits<int>::max();
    for (auto _ : state) field.world.step(kFrame);
    if (sound) {
        // Voices sounding after the last frame, of which at most voices_mixed_max were mixed.
        int voices = 0;
        for (AudioSource* s : field.world.findObjectsOfType<AudioSource>()) voices += s->voiceCount();
        state.counters["voices_sounding"] = voices;
        state.counters["voices_mixed_max"] = field.audio->maxAudibleVoices;
    }
    state.SetLabel(!sound ? "without sound" : state.range(0) == 1 ? "with sound" : "with sound, every voice mixed");
}
BENCHMARK(BM_EnemyWorldStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_EnemyScan(benchmark::State& state) {
    Field field;
    std::int64_t scans = 0;
    for (auto _ : state) {
        for (AIController* ai : field.enemies) ai->FindVisibleTargets();
        scans += static_cast<std::int64_t>(field.enemies.size());
    }
    state.SetItemsProcessed(scans);
}
BENCHMARK(BM_EnemyScan)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace
}  // namespace lurk::gameplay

BENCHMARK_MAIN();
