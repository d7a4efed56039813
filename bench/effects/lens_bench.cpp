// The lens effect (`LensEffectsDirtAndBloom`, DirtAndBloom with the level's settings) on the
// level's oversized image (2042 x 1149: 1280 x 720 at the AdaptivePannini oversampling factor
// 1.596), on the GLES device (llvmpipe without a GPU), every iteration finished:
//
// - BM_Blit720: one plain full-screen copy of a 1280 x 720 picture onto the screen, the
//   baseline (the machine is shared and noisy: ratios in one run are what means something).
// - BM_LensDirtAndBloom/<fused>/<lens type>/<screen>: one image hook, with the fused passes (1)
//   or the step-by-step chain (0), LensType BlurLens (0) or ChromaticLens (1), on the level's
//   oversized image (screen 0) or on one of the screen's size (1: what the effect would cost
//   were it drawn after the projection's composition).
//
// Counters: blits = time / a plain 720p blit timed at the start of the run; passes = the draws
// of one image hook.
//
//   build/release/bench/effects/bench_effects --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//   (one command line)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "effects/lens_effects_dirt_and_bloom.h"
#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/render_texture.h"
#include "engine/render/temporary_pool.h"
#include "engine/render/texture2d.h"
#include "engine/scene/world.h"
#include "bench/blit_baseline.h"

namespace lurk::bench {
namespace {

using namespace lurk::engine;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kSourceWidth = 2042, kSourceHeight = 1149;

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

// A dim room with a lamp, a lit doorway and fine texture, uploaded into a pool texture.
RenderTexture& picture(int width, int height) {
    static std::vector<std::unique_ptr<RenderTexture>> made;
    for (auto& m : made) {
        if (m->width() == width && m->height() == height) return *m;
    }
    Texture2D image(width, height, TextureFormat::RGBA32, false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float dx = (x - width * 0.5f) / height, dy = (y - height * 0.8f) / height;
            const float lamp = std::max(0.0f, 1.0f - 12.0f * (dx * dx + dy * dy) * 6.0f);
            const bool door = x > width * 0.45f && x < width * 0.55f && y > height * 0.3f &&
                              y < height * 0.6f;
            const int grain = (x * 7 + y * 13) % 17;
            const int base = 25 + grain + (door ? 90 : 0);
            const int v = std::min(255, base + static_cast<int>(lamp * 255.0f));
            image.setPixel(x, y, Color32{static_cast<std::uint8_t>(v),
                                         static_cast<std::uint8_t>(v * 9 / 10),
                                         static_cast<std::uint8_t>(v * 7 / 10), 255});
        }
    }
    RenderTextureDescriptor d;
    d.width = width;
    d.height = height;
    made.push_back(std::make_unique<RenderTexture>(d));
    made.back()->create();
    Graphics::blit(&image, made.back().get());
    finish();
    return *made.back();
}

double& blitSeconds() {
    static double seconds = 0.0;
    return seconds;
}

double measureBlit() { return medianBlitSeconds(picture(kWidth, kHeight)); }

void BM_Blit720(benchmark::State& state) {
    if (!benchDevice()) return state.SkipWithError("no EGL device");
    RenderTexture& source = picture(kWidth, kHeight);
    finish();
    for (auto _ : state) {
        Graphics::blit(&source, nullptr);
        finish();
    }
}
BENCHMARK(BM_Blit720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LensDirtAndBloom(benchmark::State& state) {
    if (!benchDevice()) return state.SkipWithError("no EGL device");
    if (blitSeconds() == 0.0) blitSeconds() = measureBlit();
    World world;
    auto& lens = world.createObject("PlayerCamera").addComponent<effects::LensEffectsDirtAndBloom>();
    // The level's settings (content/scenes/level.json).
    lens.Effect = effects::LensEffect::DirtAndBloom;
    lens.LensType = state.range(1) ? effects::Lens::ChromaticLens : effects::Lens::BlurLens;
    lens.threshold = 0.55f;
    lens.lensIntensity = 2.0f;
    lens.lensBloom = 0.6f;
    lens.bloomIntensity = 0.45f;
    lens.downsample = 3;
    auto dirt = std::make_shared<Texture2D>(256, 256, TextureFormat::RGBA32, true);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const auto v = static_cast<std::uint8_t>(((x * 31) ^ (y * 17)) % 64 + 40);
            dirt->setPixel(x, y, Color32{v, v, v, 255});
        }
    }
    dirt->apply();
    lens.dirtTexture = dirt;
    lens.fusedPasses = state.range(0) != 0;
    const bool screen = state.range(2) != 0;
    RenderTexture& source = screen ? picture(kWidth, kHeight) : picture(kSourceWidth, kSourceHeight);
    TemporaryPool& pool = TemporaryPool::shared();
    RenderTexture* destination = pool.get(source.width(), source.height(), 0);
    for (int i = 0; i < 3; ++i) lens.onRenderImage(&source, destination);  // materials, weights
    finish();
    GraphicsTrace trace;
    benchDevice()->setTrace(&trace);
    lens.onRenderImage(&source, destination);
    benchDevice()->setTrace(nullptr);
    const auto passes = trace.ofKind(TraceOp::Blit).size() + trace.ofKind(TraceOp::BlitMultiTap).size();
    finish();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        lens.onRenderImage(&source, destination);
        finish();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pool.release(destination);
    state.counters["passes"] = static_cast<double>(passes);
    if (state.iterations() > 0 && blitSeconds() > 0.0) {
        state.counters["blits"] =
            seconds / static_cast<double>(state.iterations()) / blitSeconds();
    }
}
BENCHMARK(BM_LensDirtAndBloom)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"fused", "chromaticLens", "screen"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace lurk::bench

BENCHMARK_MAIN();
