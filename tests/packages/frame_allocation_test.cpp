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
#include "tests/support/allocation_counter.h"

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
    const auto before = lurk::testing::heapAllocations();
    for (int i = 0; i < 60; ++i) {
        fill += 0.01f;
        bar.setFillAmount(fill);
        world.step(0.02f);
    }
    EXPECT_EQ(lurk::testing::heapAllocations() - before, 0);
    EXPECT_TRUE(player.controller->isFollowingPath());
    TemporaryPool::shared().clear();
}

}  // namespace
}  // namespace lurk::engine
