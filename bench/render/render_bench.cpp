// Costs of the full-screen paths at 1080p on the GLES device (llvmpipe on machines without a
// GPU): one plain blit, and the screenshot's read-back plus PNG encoding.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/png.h"
#include "engine/render/render_texture.h"
#include "engine/render/texture2d.h"

namespace lurk::engine {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

Device* benchDevice() {
    static std::unique_ptr<Device> device = [] {
        DeviceConfig config;
        config.screenWidth = kWidth;
        config.screenHeight = kHeight;
        return createDevice(DeviceKind::Gles, config).device;
    }();
    return device.get();
}

// A picture with detail in it, so that PNG encoding does real work.
std::unique_ptr<Texture2D> gradient() {
    auto t = std::make_unique<Texture2D>(kWidth, kHeight, TextureFormat::RGBA32, false);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            t->setPixel(x, y,
                        {static_cast<std::uint8_t>(x * 255 / kWidth),
                         static_cast<std::uint8_t>(y * 255 / kHeight),
                         static_cast<std::uint8_t>((x ^ y) & 0xff), 255});
        }
    }
    t->apply();
    return t;
}

void BM_Blit1080p(benchmark::State& state) {
    if (!benchDevice()) {
        state.SkipWithError("no EGL device");
        return;
    }
    RenderTexture source(kWidth, kHeight, 0), dest(kWidth, kHeight, 0);
    auto picture = gradient();
    Graphics::blit(picture.get(), &source);
    Texture2D probe(1, 1, TextureFormat::RGBA32, false);
    for (auto _ : state) {
        Graphics::blit(&source, &dest);
        probe.readPixels({0, 0, 1, 1}, 0, 0);  // waits for the copy to finish
        benchmark::DoNotOptimize(probe.getRawTextureData().data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Blit1080p)->Unit(benchmark::kMillisecond);

void BM_ReadBackPng1080p(benchmark::State& state) {
    if (!benchDevice()) {
        state.SkipWithError("no EGL device");
        return;
    }
    RenderTexture target(kWidth, kHeight, 24);
    auto picture = gradient();
    Graphics::blit(picture.get(), &target);
    Texture2D shot(kWidth, kHeight, TextureFormat::RGB24, false);
    std::size_t bytes = 0;
    for (auto _ : state) {
        RenderTexture::setActive(&target);
        shot.readPixels({0, 0, kWidth, kHeight}, 0, 0);
        auto png = encodeToPNG(shot);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadBackPng1080p)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lurk::engine

BENCHMARK_MAIN();
