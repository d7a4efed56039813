// The 1280 x 720 frame of the level against a plain blit of the same size, in one run, on the
// GLES device (llvmpipe on machines without a GPU). Every benchmark waits for the device to
// finish, so what is timed is the whole cost of the frame, not only its CPU part.
//
// - BM_Blit720: one plain full-screen copy of a 1280 x 720 picture onto the screen: the
//   baseline every other figure is divided by (the machine is shared and noisy: ratios in one
//   run are what means something).
// - BM_LevelFrame720/1: one world step of the level with its camera chain: the scene (whose
//   depth the light shafts read), the light shafts (BGPostProcessingBehavior), the
//   lens effect (DirtAndBloom), the glitch, and the Orvix AdaptivePannini composition at its
//   automatic oversampling factor; no overlay.
// - BM_LevelFrame720/0, BM_LevelStage720/1/0: the frame and its scene stage with the depth drawn
//   by a depth pass of its own (the scene drawn twice), as before the scene's depth was shared.
// - BM_LevelStage720/<stage>/1: the same frames with the frame profiler on; the time of each
//   iteration is that stage's finish-timed time in the frame (manual time). "game" is
//   everything before the cameras (physics, frame ticks, tasks, navigation, animation, audio).
//   "scene" and "composition" sum both cameras' runs; "monitor scene" and "monitor composition"
//   are the security monitor camera's alone (the first run of each), "ui" the overlay.
// - BM_LevelShafts720/<stage>: the same for the frames looking down the corridor at its end
//   glow, whose light shafts show (the view above has black shafts, which are left out): 2 the
//   shafts, 5 the composition, which adds them as its layer.
//
// LURK_PASS_DUMP=1 in the environment prints one profiled frame of the level, pass by pass, when
// the level is set up (any benchmark but BM_Blit720 sets it up), and one of BM_LevelShafts720's
// view when that benchmark first runs. LURK_FRAME_PNG=<file> writes the level's frame as it is
// then to that PNG (pictures before and after a change compared); LURK_SHAFTS_PNG=<file> the
// frame of BM_LevelShafts720's view.
//
// Counters: blits = time / the BM_Blit720 time of this run (when it ran first, as it does by
// default), factor = the Orvix oversampling factor, source = the oversized image's width.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "apps/lurk/registration.h"
#include "effects/glitch_image_effect.h"
#include "effects/lens_effects_dirt_and_bloom.h"
#include "engine/animation/animation_system.h"
#include "engine/audio/audio_system.h"
#include "engine/core/frame_profiler.h"
#include "engine/core/log.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/material.h"
#include "engine/render/png.h"
#include "engine/render/render_system.h"
#include "engine/render/render_texture.h"
#include "engine/render/screen.h"
#include "engine/render/shader.h"
#include "engine/render/texture2d.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "lighting/bg_main_light.h"
#include "lighting/bg_post_processing_behavior.h"
#include "lighting/bg_volumetric_lighting.h"
#include "projection/orvix.h"
#include "projection/projection_components.h"
#include "bench/blit_baseline.h"

namespace lurk::bench {
namespace {

using namespace lurk::engine;

// The scene measured: the level. Its main camera carries the frame's chain; whatever part of it
// a scene lacks is put on in code (components the scene already has are kept, with its settings).
constexpr const char* kLevelScene = "level";

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kFrame = 1.0f / 60.0f;

Device* benchDevice() {
    static std::unique_ptr<Device> device = [] {
        DeviceConfig config;
        config.screenWidth = kWidth;
        config.screenHeight = kHeight;
        return createDevice(DeviceKind::Gles, config).device;
    }();
    return device.get();
}

void finish() { Device::current()->finish(); }

double& blitSeconds() {
    static double seconds = 0.0;
    return seconds;
}

void reportBlits(benchmark::State& state, double secondsPerFrame) {
    if (blitSeconds() > 0.0) state.counters["blits"] = secondsPerFrame / blitSeconds();
}

template <class T>
T& ensure(GameObject& object) {
    if (T* existing = object.getComponent<T>()) return *existing;
    return object.addComponent<T>();
}

// The level, loaded once for the run, its main camera carrying the frame's chain in the order
// of its image hooks: light shafts, lens, glitch, then the Orvix composition (always last).
struct Level {
    World world;
    RenderSystem* render = nullptr;
    GameObject* cameraObject = nullptr;
    projection::Orvix* orvix = nullptr;

    Level() {
        render = &world.addSystem(std::make_unique<RenderSystem>());
        render->presentEachFrame = false;
        app::registerEverything();
        world.addSystem(std::make_unique<PhysicsWorld>());
        world.addSystem(std::make_unique<NavigationSystem>());
        world.addSystem(std::make_unique<AnimationSystem>());
        world.addSystem(std::make_unique<AudioSystem>());
        auto& scenes = world.addSystem(SceneManager::fromContent(world));
        if (!scenes.loadScene(kLevelScene)) return;
        cameraObject = world.findWithTag("MainCamera");
        if (!cameraObject || !cameraObject->getComponent<Camera>()) {
            Camera* any = world.findObjectOfType<Camera>();
            cameraObject = any ? &any->gameObject() : nullptr;
        }
        if (!cameraObject) return;

        cameraObject->setActive(false);
        auto& lighting = ensure<lighting::BGVolumetricLighting>(*cameraObject);
        if (!lighting.volumetricLightingMaterial) {
            lighting.volumetricLightingMaterial =
                std::make_shared<Material>(Shader::find("Hidden/BGVolumetricLighting"));
        }
        ensure<lighting::BGPostProcessingBehavior>(*cameraObject);
        ensure<effects::LensEffectsDirtAndBloom>(*cameraObject).Effect =
            effects::LensEffect::DirtAndBloom;
        // The level switches its glitch on only while the player is hit; the frame measured has it.
        ensure<effects::GlitchImageEffect>(*cameraObject).setEnabled(true);
        orvix = &ensure<projection::Orvix>(*cameraObject);
        projection::assignDefaultShaders(*orvix);
        orvix->projectionType = projection::OrvixType::AdaptivePannini;
        cameraObject->setActive(true);

        world.step(kFrame);
        orvix->AutoOversamplingFactor();
        world.run(5, kFrame);  // warm: sizes, meshes, shaders, the pool's textures
        // The frame measured has light shafts: a light in view when the scene's are not.
        auto* shafts = cameraObject->getComponent<lighting::BGPostProcessingBehavior>();
        if (shafts && !shafts->enabled()) {
            const Transform& eye = cameraObject->transform();
            auto& sun = world.createObject("Shaft Light").addComponent<lighting::BGMainLight>();
            addedLight = &sun.gameObject();
            sun.transform().setForward(-(eye.forward() + eye.up() * 0.25f).normalized());
            world.run(3, kFrame);
        }
        finish();
        if (std::getenv("LURK_PASS_DUMP")) printPasses();
        if (const char* png = std::getenv("LURK_FRAME_PNG")) savePicture(png);
    }

    // One profiled frame, stage by stage and pass by pass (finish-timed), on standard output, with
    // the time its commands took to issue (a stage whose issue time is close to its whole time
    // waited for the device inside its own calls).
    void printPasses() {
        FrameProfiler& profiler = FrameProfiler::shared();
        profiler.setEnabled(true);
        profiler.setPassDetail(true);
        for (int k = 0; k < 3; ++k) world.step(kFrame);
        for (const ProfileSample& s : profiler.lastFrame()) {
            std::printf("%*s%-40s %7.2f ms %3d passes  (issued in %.2f ms)\n", 2 * s.depth, "",
                        s.name(), s.gpuMs, s.passes, s.cpuMs);
        }
        profiler.setPassDetail(false);
        profiler.setEnabled(false);
    }

    // One more frame, presented, read back from the screen.
    void savePicture(const char* path) {
        world.step(kFrame);
        finish();
        const auto shot = Screen::capture();
        if (!shot || writeFile(path, encodeToPNG(*shot))) {
            std::fprintf(stderr, "the frame could not be written to %s\n", path);
        }
    }

    bool ready() const { return orvix != nullptr; }

    // While it lives: the camera down the corridor towards its end glow (the scene's shaft light,
    // whose shafts show there: the far corridor counts as sky), the light added for the view
    // above switched off, so that the shafts of one light show over much of the frame.
    class ShaftsShown {
    public:
        static constexpr float kShaftsViewDistance = 20.0f;  // [Units: m] along the corridor
        explicit ShaftsShown(Level& l)
            : level_(l), body_(bodyOf(l)), position_(body_.position()), rotation_(body_.rotation()) {
            if (l.addedLight) l.addedLight->setActive(false);
            // The camera's look turns only its pitch; the body carries the yaw.
            const GameObject* glow = l.world.find("CorridorEndGlow");
            const Vector3 target = glow ? glow->transform().position() : Vector3{37.6f, 1.6f, 12.0f};
            body_.setPosition({target.x - kShaftsViewDistance, position_.y, target.z});
            body_.setRotation(Quaternion::lookRotation({1.0f, 0.0f, 0.0f}));
            l.world.run(3, kFrame);
            finish();
            static bool dumped = false;
            if (std::getenv("LURK_PASS_DUMP") && !dumped) {
                dumped = true;
                std::printf("The frame with the corridor's end glow in view:\n");
                l.printPasses();
            }
            if (const char* png = std::getenv("LURK_SHAFTS_PNG")) l.savePicture(png);
        }
        ~ShaftsShown() {
            body_.setPosition(position_);
            body_.setRotation(rotation_);
            if (level_.addedLight) level_.addedLight->setActive(true);
            level_.world.run(3, kFrame);
        }
        ShaftsShown(const ShaftsShown&) = delete;
        ShaftsShown& operator=(const ShaftsShown&) = delete;

    private:
        static Transform& bodyOf(Level& l) {
            Transform& eye = l.cameraObject->transform();
            return eye.parent() ? *eye.parent() : eye;
        }
        Level& level_;
        Transform& body_;
        Vector3 position_;
        Quaternion rotation_;
    };

    GameObject* addedLight = nullptr;  // the light added for the frame measured, if any
};

Level* level() {
    static std::unique_ptr<Level> made = [] {
        auto l = std::make_unique<Level>();
        return l->ready() ? std::move(l) : nullptr;
    }();
    return made.get();
}

// A picture with detail in it, uploaded once.
RenderTexture& picture720() {
    static std::unique_ptr<RenderTexture> texture = [] {
        auto t = std::make_unique<Texture2D>(kWidth, kHeight, TextureFormat::RGBA32, false);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                t->setPixel(x, y, {static_cast<std::uint8_t>(x * 255 / kWidth),
                                   static_cast<std::uint8_t>(y * 255 / kHeight),
                                   static_cast<std::uint8_t>((x ^ y) & 0xff), 255});
            }
        }
        t->apply();
        auto rt = std::make_unique<RenderTexture>(kWidth, kHeight, 0);
        Graphics::blit(t.get(), rt.get());
        return rt;
    }();
    return *texture;
}

void BM_Blit720(benchmark::State& state) {
    if (!benchDevice()) return state.SkipWithError("no EGL device");
    RenderTexture& source = picture720();
    finish();
    for (auto _ : state) {
        Graphics::blit(&source, nullptr);
        finish();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Times a plain blit once more outside Google Benchmark's loop, so that the other benchmarks
// can state their cost in blits even when run alone; the median of a few tries.
double measureBlit() { return medianBlitSeconds(picture720()); }

// Argument 1 (the default): the camera's depth texture is the depth its scene drew; 0: a depth
// pass of its own draws the scene a second time (as before the depth was shared), for the
// comparison in one run.
void BM_LevelFrame720(benchmark::State& state) {
    if (!benchDevice()) return state.SkipWithError("no EGL device");
    Level* l = level();
    if (!l) return state.SkipWithError("the level could not be set up (see the log)");
    l->render->shareDepthWithTarget = state.range(0) != 0;
    l->world.run(2, kFrame);
    {
        // Meshes drawn in one frame: the scene once, or twice with a depth pass.
        GraphicsTrace trace;
        Device::current()->setTrace(&trace);
        l->world.step(kFrame);
        Device::current()->setTrace(nullptr);
        state.counters["mesh_draws"] = static_cast<double>(trace.count(TraceOp::DrawMesh));
    }
    blitSeconds() = measureBlit();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        l->world.step(kFrame);
        finish();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    reportBlits(state, seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())));
    state.counters["factor"] = l->orvix->renderSizeFactor;
    auto* shafts = l->cameraObject->getComponent<lighting::BGPostProcessingBehavior>();
    state.counters["shaft_lights"] = shafts && shafts->enabled() ? static_cast<double>(shafts->inViewLights().size()) : 0.0;
    state.counters["source"] = l->orvix->RenderTargetWidth();
    l->render->shareDepthWithTarget = true;
}

struct StageGroup {
    const char* label;
    std::vector<const char*> stages;
    // -1: every run of the stages in the frame; n: only their n-th run (0 the first): the
    // security monitor's camera runs the stages "scene" and "Orvix" first, the player's second.
    int run = -1;
};

const std::vector<StageGroup>& stageGroups() {
    static const std::vector<StageGroup> groups{
        {"game", {"physics", "update", "tasks", "systems", "navigation", "animation", "audio",
                  "late update", "end frame"}},
        {"scene", {"scene"}},
        {"shafts", {"BGPostProcessingBehavior"}},
        {"lens", {"LensEffectsDirtAndBloom"}},
        {"glitch", {"GlitchImageEffect"}},
        {"composition", {"Orvix"}},
        {"monitor scene", {"scene"}, 0},
        {"monitor composition", {"Orvix"}, 0},
        {"ui", {"ui"}},
    };
    return groups;
}

// The time of `group`'s stages in each of `state`'s frames (finish-timed, manual time).
void measureStages(benchmark::State& state, Level& l, const StageGroup& group) {
    FrameProfiler& profiler = FrameProfiler::shared();
    profiler.setEnabled(true);
    double total = 0.0;
    int passes = 0;
    for (auto _ : state) {
        l.world.step(kFrame);
        double ms = 0.0;
        passes = 0;
        for (const char* name : group.stages) {
            if (group.run < 0) {
                const auto t = profiler.stage(name);
                ms += t.gpuMs;
                passes += t.passes;
                continue;
            }
            int seen = 0;
            for (const ProfileSample& sample : profiler.lastFrame()) {
                if (sample.depth != 0 || std::strcmp(sample.name(), name) != 0) continue;
                if (seen++ != group.run) continue;
                ms += sample.gpuMs;
                passes += sample.passes;
            }
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms / 1000.0;
    }
    profiler.setEnabled(false);
    reportBlits(state, total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())));
    state.counters["passes"] = passes;
}

// Argument 0: the stage; argument 1: shared depth (1) or a depth pass of its own (0).
void BM_LevelStage720(benchmark::State& state) {
    if (!benchDevice()) return state.SkipWithError("no EGL device");
    Level* l = level();
    if (!l) return state.SkipWithError("the level could not be set up (see the log)");
    const StageGroup& group = stageGroups()[static_cast<std::size_t>(state.range(0))];
    l->render->shareDepthWithTarget = state.range(1) != 0;
    l->world.run(2, kFrame);
    if (blitSeconds() == 0.0) blitSeconds() = measureBlit();
    measureStages(state, *l, group);
    state.SetLabel(state.range(1) != 0 ? group.label : std::string(group.label) + ", depth pass");
    l->render->shareDepthWithTarget = true;
}

// BM_LevelShafts720/<stage>: the stage (as in BM_LevelStage720, shared depth) in the frames of
// the level looking down the corridor at its end glow, whose shafts show (Level::ShaftsShown).
// With the shafts folded into the composition, the shafts' cost is the shafts stage and what
// the composition's layer adds to it (compare the composition stage of BM_LevelStage720/5/1).
void BM_LevelShafts720(benchmark::State& state) {
    if (!benchDevice()) return state.SkipWithError("no EGL device");
    Level* l = level();
    if (!l) return state.SkipWithError("the level could not be set up (see the log)");
    const StageGroup& group = stageGroups()[static_cast<std::size_t>(state.range(0))];
    Level::ShaftsShown view(*l);
    auto* shafts = l->cameraObject->getComponent<lighting::BGPostProcessingBehavior>();
    const std::size_t lights = shafts && shafts->enabled() ? shafts->inViewLights().size() : 0;
    if (lights == 0) return state.SkipWithError("no shaft light in view");
    if (blitSeconds() == 0.0) blitSeconds() = measureBlit();
    measureStages(state, *l, group);
    state.counters["shaft_lights"] = static_cast<double>(lights);
    state.SetLabel(std::string(group.label) + ", shafts shown");
}

}  // namespace

BENCHMARK(BM_Blit720)->Unit(benchmark::kMillisecond)->UseRealTime();
// Fixed counts of frames: a frame costs tens of blits, and the game stage's fraction of a
// millisecond would otherwise ask for thousands of whole frames.
BENCHMARK(BM_LevelFrame720)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_LevelStage720)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {1}})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);
BENCHMARK(BM_LevelShafts720)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace lurk::bench

BENCHMARK_MAIN();
