// Costs at 1080p on the GLES device (llvmpipe on machines without a GPU): a camera frame of a
// scene of 1,000 lit cubes, one plain blit, and the screenshot's read-back plus PNG encoding.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/render_system.h"
#include "engine/render/shader.h"
#include "engine/scene/world.h"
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

// One world step of a 1920x1080 camera looking at a 40 x 25 grid of lit cubes: the CPU work of
// the frame loop and the draw calls, and llvmpipe rasterising them, read back once at the end
// so the GPU work is really done.
void BM_CubesFrame1080p(benchmark::State& state) {
    if (!benchDevice()) {
        state.SkipWithError("no EGL device");
        return;
    }
    World world;
    world.addSystem(std::make_unique<RenderSystem>()).presentEachFrame = false;
    std::shared_ptr<Mesh> cube = createPrimitiveMesh(PrimitiveType::Cube);
    auto lit = std::make_shared<Material>(Shader::find("Lurk/SimpleLit"));
    world.createObject("Sun").addComponent<Light>().transform().setEulerAngles({50, -30, 0});
    for (int z = 0; z < 25; ++z) {
        for (int x = 0; x < 40; ++x) {
            GameObject& o = world.createObject("Cube");
            o.transform().setPosition({(x - 19.5f) * 1.5f, 0, 4.0f + z * 1.5f});
            o.transform().setEulerAngles({0, static_cast<float>(x * 7 + z * 13), 0});
            auto& r = o.addComponent<MeshRenderer>();
            r.mesh = cube;
            r.material = lit;
            r.color = {0.3f + 0.02f * x, 0.5f, 0.2f + 0.03f * z};
        }
    }
    auto& camera = world.createObject("Camera").addComponent<Camera>();
    camera.transform().setPosition({0, 12, -10});
    camera.transform().setEulerAngles({35, 0, 0});
    world.step(1.0f / 60.0f);
    Texture2D probe(1, 1, TextureFormat::RGBA32, false);
    for (auto _ : state) {
        world.step(1.0f / 60.0f);
        RenderTexture::setActive(nullptr);
        probe.readPixels({0, 0, 1, 1}, 0, 0);  // waits for the frame to finish
    }
    state.counters["cubes"] = 1000;
}
BENCHMARK(BM_CubesFrame1080p)->Unit(benchmark::kMillisecond);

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
