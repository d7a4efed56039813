// The light shafts and the glitch at the level's oversized image (2042 x 1149, the 720p frame at
// the Orvix AdaptivePannini automatic factor), drawn by the current shaders and by their first
// versions (the pixel tests' reference, tests/frame/reference_effect_shaders.h), in one run, on
// the GLES device. Every benchmark waits for the device to finish.
//
// - BM_EffectBlit720: one plain full-screen 1280 x 720 copy, the baseline (counter blits).
// - BM_Shafts/<0 reference, 1 current>: one light's shafts as the level draws them
//   (RenderOneLight: mask at 256², two radial blurs of 24 samples, the full-size composite).
// - BM_Glitch/<type>/<0 reference, 1 current>: one glitch pass with the level's settings and
//   the default blend of 1 (the current effect draws the look without the mix).
//
// Isolated passes on an idle device: they show what the shaders cost, not a frame's stages
// (bench_frame has those). The machine is shared: compare within one run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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

        std::vector<double> tries;
        for (int i = 0; i < 15; ++i) {
            finish();
            const auto start = std::chrono::steady_clock::now();
            Graphics::blit(picture720.get(), nullptr);
            finish();
            tries.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(tries.begin(), tries.end());
        blitSeconds = tries[tries.size() / 2];
    }
};

Setup* setup() {
    static std::unique_ptr<Setup> made = [] {
        auto s = std::make_unique<Setup>();
        return s->device ? std::move(s) : nullptr;
    }();
    return made.get();
}

// The time of each iteration, and the blits counter.
template <class Draw>
void measure(benchmark::State& state, Setup& s, Draw&& draw) {
    draw();
    finish();
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        draw();
        finish();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double perIteration = total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["blits"] = perIteration / s.blitSeconds;
}

void BM_EffectBlit720(benchmark::State& state) {
    Setup* s = setup();
    if (!s) return state.SkipWithError("no EGL device");
    measure(state, *s, [s] { Graphics::blit(s->picture720.get(), nullptr); });
}

void BM_Shafts(benchmark::State& state) {
    Setup* s = setup();
    if (!s) return state.SkipWithError("no EGL device");
    Material& material = *s->shaftMaterial[state.range(0)];
    state.SetLabel(state.range(0) ? "current" : "reference");
    measure(state, *s, [s, &material] {
        lighting::BGPostProcessingBehavior::RenderOneLight(*s->light, *s->shafts, material, s->source.get(),
                                                           s->source.get(), s->destination.get());
    });
}

void BM_Glitch(benchmark::State& state) {
    Setup* s = setup();
    if (!s) return state.SkipWithError("no EGL device");
    const int type = static_cast<int>(state.range(0));
    s->glitch->type = static_cast<effects::GlitchType>(type);
    state.SetLabel(state.range(1) ? "current" : "reference");
    if (state.range(1)) {
        measure(state, *s, [s] { s->glitch->onRenderImage(s->source.get(), s->destination.get()); });
        return;
    }
    Material& m = *s->referenceGlitch;
    const effects::GlitchImageEffect& g = *s->glitch;
    m.setFloat("_Blend", g.blend);
    m.setFloat("_Frequency", g.frequency);
    m.setFloat("_Interference", g.interference);
    m.setFloat("_Noise", g.noise);
    m.setFloat("_ScanLine", g.scanLine);
    m.setFloat("_Colored", g.colored);
    m.setTexture("_NoiseTex", g.noiseTex());
    m.setFloat("_IntensityType3", g.intensityType3);
    m.setFloat("_Lines", g.lines);
    m.setFloat("_ScanSpeed", g.scanSpeed);
    m.setFloat("_LinesThreshold", g.linesThreshold);
    m.setFloat("_Exposure", g.exposure);
    measure(state, *s, [s, &m, type] { Graphics::blit(s->source.get(), s->destination.get(), m, type); });
}

}  // namespace

BENCHMARK(BM_EffectBlit720)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_Shafts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_Glitch)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

}  // namespace lurk::bench

BENCHMARK_MAIN();
