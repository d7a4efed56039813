// The light shafts and the glitch at the level's oversized image (2042 x 1149, the 720p frame at
// the Orvix AdaptivePannini automatic factor), drawn by the current shaders and by their first
// versions (the pixel tests' reference, tests/frame/reference_effect_shaders.h), in one run, on
// the GLES device. Every benchmark waits for the device to finish.
//
// - BM_EffectBlit720: one plain full-screen 1280 x 720 copy, the baseline.
// - BM_Shafts: one light's shafts as the level draws them (RenderOneLight: mask at 256², two
//   radial blurs of 24 samples, the full-size composite).
// - BM_Glitch/<type>: one glitch pass with the level's settings and the default blend of 1, into
//   a texture of the image's size as in the level (the current effect draws the look without
//   the mix, and the row-bound looks from plain fetches of the pixel's row).
//
// Each iteration of BM_Shafts and BM_Glitch draws the reference and the current version one
// after the other (in turns, which first), so that both meet the same load: the time is the
// current version's; counters: current_ms and reference_ms (medians over the iterations),
// current and reference (the same in blits of BM_EffectBlit720's median, measured at set-up),
// ratio = current_ms / reference_ms, and cpu_ratio, the same for the CPU time of all the
// process's threads (the work; steadier than wall time on a loaded machine). Isolated passes: what the shaders cost, not a frame's
// stages (bench_frame has those). The machine is shared: compare within one run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "effects/glitch_image_effect.h"
#include "engine/render/assets_render.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/render/texture2d.h"
#include "engine/scene/assets.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "lighting/bg_main_light.h"
#include "lighting/bg_post_processing_behavior.h"
#include "lighting/bg_volumetric_lighting.h"
#include "tests/frame/reference_effect_shaders.h"
#include "bench/blit_baseline.h"

namespace lurk::bench {
namespace {

using namespace lurk::engine;

constexpr int kWidth = 2042;
constexpr int kHeight = 1149;

void finish() { Device::current()->finish(); }

// The device, the pictures and the effects, made once for the run.
struct Setup {
    std::unique_ptr<Device> device;
    std::unique_ptr<Texture2D> picture720;
    std::unique_ptr<RenderTexture> source, destination, depth;
    std::unique_ptr<World> world;
    lighting::BGMainLight* light = nullptr;
    lighting::BGVolumetricLighting* shafts = nullptr;
    effects::GlitchImageEffect* glitch = nullptr;
    std::unique_ptr<Material> shaftMaterial[2];
    std::unique_ptr<Material> referenceGlitch;
    double blitSeconds = 0.0;

    Setup() {
        device = createDevice(DeviceKind::Gles, {.screenWidth = 1280, .screenHeight = 720}).device;
        if (!device) return;
        registerRenderAssets(AssetRegistry::global());
        picture720 = std::make_unique<Texture2D>(1280, 720, TextureFormat::RGBA32, false);
        picture720->apply();
        // A picture with detail, a bright window for the shafts, far depth (sky) behind it.
        Texture2D picture(kWidth, kHeight, TextureFormat::RGBA32, false);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool window = x > 1100 && x < 1500 && y > 700 && y < 1000;
                const unsigned hash = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
                picture.setPixel(x, y, {static_cast<std::uint8_t>(window ? 250 : x * 255 / kWidth),
                                        static_cast<std::uint8_t>(window ? 230 : y * 255 / kHeight),
                                        static_cast<std::uint8_t>(window ? 190 : (hash >> 8) & 63), 255});
            }
        }
        picture.apply();
        source = std::make_unique<RenderTexture>(kWidth, kHeight, 0);
        destination = std::make_unique<RenderTexture>(kWidth, kHeight, 0);
        Graphics::blit(&picture, source.get());
        depth = std::make_unique<RenderTexture>(kWidth, kHeight, 24);
        RenderTexture::setActive(depth.get());
        GL::viewport({0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)});
        GL::clear(true, true, Color::white(), 0.5f);
        GL::viewport({1100, 700, 400, 300});
        GL::clear(true, false, Color::white(), 1.0f);
        RenderTexture::setActive(nullptr);
        Shader::setGlobalTexture("_CameraDepthTexture", depth->depthTexture());
        Shader::setGlobalVector("_Time", {0.05f, 1.3f, 2.6f, 3.9f});

        world = std::make_unique<World>();
        GameObject& cameraObject = world->createObject("Main Camera");
        auto& camera = cameraObject.addComponent<Camera>();
        camera.fieldOfView = 70.0f;
        shafts = &cameraObject.addComponent<lighting::BGVolumetricLighting>();
        shafts->renderTextureSize = 256;
        shafts->sampleNum = 24;
        shafts->sampleDensity = 0.5f;
        shafts->blurNum = 2;
        light = &world->createObject("Light").addComponent<lighting::BGMainLight>();
        light->transform().setForward(-camera.viewportToWorldPoint({0.6f, 0.7f, 1.0f}).normalized());
        light->depthThreshold = 0.975f;
        light->lightingRadius = 0.8f;
        light->lightingIntensity = 1.6f;
        light->lightingDecay = 0.96f;
        light->lightingColor = {1.0f, 0.8f, 0.55f, 1.0f};
        light->UpdateViewPosition(camera);
        shaftMaterial[0] = std::make_unique<Material>(Shader::loadFromSource(test::kReferenceShaftShader, "reference"));
        shaftMaterial[1] = std::make_unique<Material>(Shader::find("Hidden/BGVolumetricLighting"));

        glitch = &cameraObject.addComponent<effects::GlitchImageEffect>();
        glitch->noise = 0.35f;
        glitch->colored = 0.6f;
        glitch->interference = 60.0f;
        referenceGlitch = std::make_unique<Material>(Shader::loadFromSource(test::kReferenceGlitchShader, "reference"));

        blitSeconds = medianBlitSeconds(*picture720);
    }
};

Setup* setup() {
    static std::unique_ptr<Setup> made = [] {
        auto s = std::make_unique<Setup>();
        return s->device ? std::move(s) : nullptr;
    }();
    return made.get();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall time of one finished draw; `cpu` gets the CPU time all the process's threads (the
// rasteriser's included) spent on it: the work, which a loaded machine delays but does not grow.
double timed(const std::function<void()>& draw, double* cpu = nullptr) {
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    draw();
    finish();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cpu) *cpu = processCpuSeconds() - cpuStart;
    return wall;
}

// Draws `reference` and `current` in turns, timing each; the iteration's time is the current's.
void compare(benchmark::State& state, const Setup& s, const std::function<void()>& reference,
             const std::function<void()>& current) {
    reference();
    current();
    finish();
    std::vector<double> ref, cur, refCpu, curCpu;
    bool referenceFirst = true;
    double cpu = 0.0;
    for (auto _ : state) {
        if (referenceFirst) {
            ref.push_back(timed(reference, &cpu));
            refCpu.push_back(cpu);
        }
        cur.push_back(timed(current, &cpu));
        curCpu.push_back(cpu);
        if (!referenceFirst) {
            ref.push_back(timed(reference, &cpu));
            refCpu.push_back(cpu);
        }
        referenceFirst = !referenceFirst;
        state.SetIterationTime(cur.back());
    }
    const double r = median(ref), c = median(cur);
    state.counters["reference_ms"] = r * 1e3;
    state.counters["current_ms"] = c * 1e3;
    state.counters["reference"] = r / s.blitSeconds;
    state.counters["current"] = c / s.blitSeconds;
    state.counters["ratio"] = r > 0.0 ? c / r : 0.0;
    const double rc = median(refCpu), cc = median(curCpu);
    state.counters["cpu_ratio"] = rc > 0.0 ? cc / rc : 0.0;
}

void BM_EffectBlit720(benchmark::State& state) {
    Setup* s = setup();
    if (!s) return state.SkipWithError("no EGL device");
    for (auto _ : state) state.SetIterationTime(timed([s] { Graphics::blit(s->picture720.get(), nullptr); }));
}

void BM_Shafts(benchmark::State& state) {
    Setup* s = setup();
    if (!s) return state.SkipWithError("no EGL device");
    auto draw = [s](Material& material) {
        return [s, &material] {
            lighting::BGPostProcessingBehavior::RenderOneLight(*s->light, *s->shafts, material, s->source.get(),
                                                               s->source.get(), s->destination.get());
        };
    };
    compare(state, *s, draw(*s->shaftMaterial[0]), draw(*s->shaftMaterial[1]));
}

void BM_Glitch(benchmark::State& state) {
    Setup* s = setup();
    if (!s) return state.SkipWithError("no EGL device");
    const int type = static_cast<int>(state.range(0));
    s->glitch->type = static_cast<effects::GlitchType>(type);
    Material& m = *s->referenceGlitch;
    const effects::GlitchImageEffect& g = *s->glitch;
    g.setProperties(m);
    compare(
        state, *s, [s, &m, type] { Graphics::blit(s->source.get(), s->destination.get(), m, type); },
        [s] { s->glitch->onRenderImage(s->source.get(), s->destination.get()); });
}

}  // namespace

BENCHMARK(BM_EffectBlit720)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_Shafts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_Glitch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

}  // namespace lurk::bench

BENCHMARK_MAIN();
