// Counts heap allocations of steady-state frames of a world using the packages and the ui, on
// the null device: what is measured is the engine's own CPU work. It replaces the global
// allocator, so it runs in a process of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/packages/packages.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/light.h"
#include "engine/render/render_system.h"
#include "engine/render/temporary_pool.h"
#include "engine/render/texture2d.h"
#include "engine/ui/ui.h"

namespace {
std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};
}  // namespace

// Replacement allocation functions pair malloc with free by design; GCC's mismatch warning
// does not know that about replacements.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace lurk::engine {
namespace {

TEST(PackagesFrameAllocationTest, SteadyFramesOfTheUiAndThePackagesAllocateNothing) {
    auto device = createDevice(DeviceKind::Null, {.screenWidth = 320, .screenHeight = 180});
    ASSERT_NE(device.device, nullptr);
    World world;
    world.addSystem(std::make_unique<PhysicsWorld>());
    world.addSystem(std::make_unique<RenderSystem>());
    UiSystem::in(world);
    world.createObject("Camera").addComponent<Camera>();

    auto& bar = world.createObject("Bar").addComponent<Image>();
    bar.rect = {10, 10, 200, 12};
    auto& shown = world.createObject("Shown").addComponent<RawImage>();
    shown.sourceTexture = std::make_shared<Texture2D>(4, 4);
    shown.fullScreen = true;

    GameObject& lamp = world.createObject("Lamp");
    auto& light = lamp.addComponent<Light>();
    light.type = LightType::Spot;
    auto& beam = lamp.addComponent<VolumetricLight>();
    beam.profile = std::make_shared<VolumetricLightProfile>();

    createPrimitive(world, PrimitiveType::Cube).transform().setPosition({0, -0.5f, 0});
    createPrimitive(world, PrimitiveType::Plane);
    FirstPersonPlayer player = createFirstPersonPlayer(world, {0, 3, 0});
    const std::vector<Vector3> path{{0, 0, 4}, {4, 0, 4}, {4, 0, 0}, {0, 0, 0}};
    player.controller->followPath(path, 1.0f);
    world.input().setAxis("Mouse X", 0.5f);

    AdvertisingService::in(world).initialize("key", 135);
    world.createObject("AdOverlay").addComponent<PlaceholderAdOverlay>();

    world.run(120, 0.02f);  // warm up: landed, caches and lists grown
    float fill = 0.0f;
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 60; ++i) {
        fill += 0.01f;
        bar.setFillAmount(fill);
        world.step(0.02f);
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_TRUE(player.controller->isFollowingPath());
    TemporaryPool::shared().clear();
}

}  // namespace
}  // namespace lurk::engine
