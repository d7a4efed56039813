// Costs of the projection camera (Orvix):
// - the steady-state frame on the null device, hooks alone and the whole world step, with the
//   heap allocations per frame as a counter (expected 0: the pool's textures are reused);
// - what the pool holds at the end of a steady frame, textures and bytes, per type;
// - ViewportPointToRay per call for each mesh type;
// - the composition at 720p and 1080p on the GLES device (llvmpipe without a GPU), against a
//   plain blit of the same size (every type; the goal is at most 1.5 blits).
// - With OpenCV installed (benchmark-only; scripts/bench.sh installs it), opencv_bench.cpp adds
//   OpenCV's Pannini remap at 1080p beside the same composition.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/render_system.h"
#include "engine/render/render_texture.h"
#include "engine/render/temporary_pool.h"
#include "engine/render/texture2d.h"
#include "engine/scene/world.h"
#include "projection/orvix.h"
#include "projection/projection_components.h"
#include "tests/support/allocation_counter.h"

namespace lurk::projection {
namespace {

using namespace lurk::engine;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// One device per kind for the whole run: creating a GLES context is slow.
Device* benchDevice(DeviceKind kind) {
    static std::unique_ptr<Device> device;
    static DeviceKind current = DeviceKind::Null;
    if (!device || current != kind) {
        device.reset();
        DeviceConfig config;
        config.screenWidth = kWidth;
        config.screenHeight = kHeight;
        device = createDevice(kind, config).device;
        current = kind;
    }
    return device.get();
}

// A camera with an Orvix of `type` looking at a few spheres.
struct Scene {
    World world;
    Orvix* orvix = nullptr;

    Scene(OrvixType type, float factor) {
        world.addSystem(std::make_unique<RenderSystem>()).presentEachFrame = false;
        GameObject& camera = world.createObject("Bench Camera");
        camera.setActive(false);
        camera.addComponent<Camera>();
        orvix = &camera.addComponent<Orvix>();
        assignDefaultShaders(*orvix);
        orvix->projectionType = type;
        orvix->renderSizeFactor = factor;
        camera.setActive(true);
        auto sphere = std::shared_ptr<Mesh>(createPrimitiveMesh(PrimitiveType::Sphere));
        auto unlit = std::make_shared<Material>(Shader::find("Unlit/Color"));
        for (int i = 0; i < 8; ++i) {
            GameObject& o = world.createObject("marker");
            o.transform().setPosition({static_cast<float>(i - 4), 0.0f, 6.0f});
            auto& r = o.addComponent<MeshRenderer>();
            r.mesh = sphere;
            r.material = unlit;
        }
        world.run(3, 1.0f / 60.0f);  // warm: sizes, mesh, pool textures, property slots
    }
    ~Scene() { orvix = nullptr; }
};

const OrvixType kTypes[] = {
    OrvixType::SimpleOversampling, OrvixType::VorlaneBuiltinFisheye, OrvixType::Pannini,
    OrvixType::AdaptivePannini,    OrvixType::Stereospherical,       OrvixType::ObliqueOrthographic,
    OrvixType::PseudoOrthographic};

void setLabel(benchmark::State& state, OrvixType type) {
    state.SetLabel(std::string(toString(type)));
}

// The Orvix hooks of one camera frame, in frame order; the camera's image is the texture that
// Orvix locked, as the render system renders into it.
void BM_OrvixHooksFrame(benchmark::State& state) {
    const auto type = kTypes[state.range(0)];
    if (!benchDevice(DeviceKind::Null)) return state.SkipWithError("no null device");
    Scene scene(type, 1.5f);
    Orvix& orvix = *scene.orvix;
    auto frame = [&] {
        orvix.lateUpdate();
        orvix.onPreCull();
        orvix.onPreRender();
        orvix.onRenderImage(orvix.OrvixTexture(), nullptr);
    };
    frame();
    const auto before = lurk::testing::heapAllocations();
    for (auto _ : state) frame();
    const auto allocations = lurk::testing::heapAllocations() - before;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    setLabel(state, type);
}
BENCHMARK(BM_OrvixHooksFrame)->DenseRange(0, 6);

// A whole world step with the Orvix camera and its scene, on the null device.
void BM_OrvixWorldFrame(benchmark::State& state) {
    const auto type = kTypes[state.range(0)];
    if (!benchDevice(DeviceKind::Null)) return state.SkipWithError("no null device");
    Scene scene(type, 1.5f);
    const auto before = lurk::testing::heapAllocations();
    for (auto _ : state) scene.world.step(1.0f / 60.0f);
    const auto allocations = lurk::testing::heapAllocations() - before;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    setLabel(state, type);
}
BENCHMARK(BM_OrvixWorldFrame)->DenseRange(0, 6);

// What the pool holds at the end of a steady frame of one Orvix camera (1080p screen, factor
// 1.5, null device: the sizes and formats are the device's own): its textures and their bytes,
// and how many are still in use between frames (expected: one oversized texture, none in use).
void BM_OrvixPoolAtFrameEnd(benchmark::State& state) {
    const auto type = kTypes[state.range(0)];
    if (!benchDevice(DeviceKind::Null)) return state.SkipWithError("no null device");
    TemporaryPool& pool = TemporaryPool::shared();
    pool.clear();  // nothing of the benchmarks before
    Scene scene(type, 1.5f);
    for (auto _ : state) scene.world.step(1.0f / 60.0f);
    state.counters["pool_textures"] = static_cast<double>(pool.size());
    state.counters["pool_MiB"] = static_cast<double>(pool.bytes()) / (1024.0 * 1024.0);
    state.counters["in_use"] = static_cast<double>(pool.inUseCount());
    setLabel(state, type);
}
BENCHMARK(BM_OrvixPoolAtFrameEnd)->DenseRange(0, 6);

void BM_ViewportPointToRay(benchmark::State& state) {
    const auto type = kTypes[state.range(0)];
    if (!benchDevice(DeviceKind::Null)) return state.SkipWithError("no null device");
    Scene scene(type, 1.0f);
    Orvix& orvix = *scene.orvix;
    float x = 0.0f;
    const auto before = lurk::testing::heapAllocations();
    for (auto _ : state) {
        x = x < 1.0f ? x + 0.0137f : 0.0f;
        benchmark::DoNotOptimize(orvix.ViewportPointToRay({x, 0.37f}));
    }
    state.counters["allocs_per_call"] = static_cast<double>(lurk::testing::heapAllocations() - before) /
                                        static_cast<double>(state.iterations());
    setLabel(state, type);
}
BENCHMARK(BM_ViewportPointToRay)->Arg(2)->Arg(3)->Arg(4);

// The composition of a source of the screen's size onto the screen (factor 1), waiting for
// the device, at 1280 x 720 and 1920 x 1080; and a plain blit of the same size beside it.
void resizeScreen(int width, int height) {
    Device* device = Device::current();
    if (device->screenWidth() != width || device->screenHeight() != height) {
        device->setScreenSize(width, height);
    }
}

void composition(benchmark::State& state, int width, int height) {
    const auto type = kTypes[state.range(0)];
    if (!benchDevice(DeviceKind::Gles)) return state.SkipWithError("no EGL device");
    resizeScreen(width, height);
    {
        Scene scene(type, 1.0f);
        Orvix& orvix = *scene.orvix;
        // A simple oversampling at factor 1 would be a plain copy: offset the viewport a pixel.
        if (type == OrvixType::SimpleOversampling) {
            orvix.viewportRect = {1.0f / static_cast<float>(width), 0, 1, 1};
        }
        TemporaryPool& pool = TemporaryPool::shared();
        for (auto _ : state) {
            orvix.RefreshViewport();
            RenderTexture* source = pool.get(width, height, 24);
            orvix.onRenderImage(source, nullptr);
            pool.release(source);
            RenderTexture::setActive(nullptr);
            Device::current()->finish();
        }
        state.SetItemsProcessed(state.iterations() * width * height);
        setLabel(state, type);
    }
    resizeScreen(kWidth, kHeight);
}

void plainBlit(benchmark::State& state, int width, int height) {
    if (!benchDevice(DeviceKind::Gles)) return state.SkipWithError("no EGL device");
    resizeScreen(width, height);
    {
        RenderTexture source(width, height, 24);
        source.create();
        for (auto _ : state) {
            Graphics::blit(&source, nullptr);
            Device::current()->finish();
        }
        state.SetItemsProcessed(state.iterations() * width * height);
    }
    resizeScreen(kWidth, kHeight);
}

void BM_PlainBlit720p(benchmark::State& state) { plainBlit(state, 1280, 720); }
void BM_Composition720p(benchmark::State& state) { composition(state, 1280, 720); }
void BM_PlainBlit1080p(benchmark::State& state) { plainBlit(state, kWidth, kHeight); }
void BM_Composition1080p(benchmark::State& state) { composition(state, kWidth, kHeight); }
BENCHMARK(BM_PlainBlit720p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Composition720p)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainBlit1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Composition1080p)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lurk::projection

BENCHMARK_MAIN();
