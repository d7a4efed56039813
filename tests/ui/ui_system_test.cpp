/*
 * Checks how the UI system shares a frame with the renderer and which elements it draws in what
 * order. It takes over presenting from the renderer so that the overlay is in the picture before
 * the frame is shown, and it gathers its elements anew as worlds are stepped. The last test
 * confirms in pixels that the sorting order holds on top of a camera's image.
 */
#include "engine/ui/ui_system.h"

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/scene/component_registry.h"
#include "tests/ui/ui_test_support.h"

namespace lurk::engine::test {
namespace {

TEST(UiSystemTest, TakesPresentingOverSoEachFrameIsPresentedOnceWithItsOverlay) {
    auto device = createDevice(DeviceKind::Null).device;
    World world;
    // The renderer is added before the UI system is first asked for, so its presenting flag is
    // there to be taken over.
    auto& renderer = world.addSystem(std::make_unique<RenderSystem>());
    UiSystem& ui = UiSystem::in(world);
    EXPECT_EQ(&UiSystem::in(world), &ui);  // one per world

    world.run(3, 0.02f);
    EXPECT_FALSE(renderer.presentEachFrame);
    EXPECT_TRUE(ui.presentsFrames());
    // Three steps give three presents. If both systems presented, the count would be 6.
    EXPECT_EQ(device->presentedFrames(), 3u);
    EXPECT_EQ(ui.framesDrawn(), 3u);
}

TEST(UiSystemTest, LeavesPresentingOffWhenTheAppSwitchedItOff) {
    auto device = createDevice(DeviceKind::Null).device;
    World world;
    auto& renderer = world.addSystem(std::make_unique<RenderSystem>());
    // Has to be set before the UI system is created, which then finds presenting already off and
    // leaves it so.
    renderer.presentEachFrame = false;  // e.g. a screenshot run
    UiSystem& ui = UiSystem::in(world);
    world.run(2, 0.02f);
    EXPECT_FALSE(ui.presentsFrames());
    EXPECT_EQ(device->presentedFrames(), 0u);
}

TEST(UiSystemTest, DrawsActiveAndEnabledElementsOnlyInSortingOrder) {
    auto device = createDevice(DeviceKind::Null).device;
    World world;
    // Enabled before the system exists: picked up at its first frame.
    auto& early = world.createObject("Early").addComponent<Image>();
    early.sortingOrder = 5;
    UiSystem& ui = UiSystem::in(world);
    auto& back = world.createObject("Back").addComponent<RawImage>();
    back.sortingOrder = -1;
    auto& hidden = world.createObject("Hidden").addComponent<Image>();
    hidden.setEnabled(false);
    auto& inactive = world.createObject("Inactive").addComponent<Image>();
    inactive.gameObject().setActive(false);
    auto& middle = world.createObject("Middle").addComponent<Image>();

    world.step(0.02f);
    // Orders are -1, the default, and 5, so the default falls between them. The early element
    // comes last although it was created first; the disabled and the inactive one are absent.
    const std::vector<Graphic*> expected{&back, &middle, &early};
    EXPECT_EQ(ui.elements(), expected);

    // Neither change is announced to the UI system; the next step has to pick both up. With order
    // 10 the middle element moves behind the 5 of the early one.
    middle.sortingOrder = 10;
    hidden.setEnabled(true);
    world.step(0.02f);
    const std::vector<Graphic*> reordered{&back, &hidden, &early, &middle};
    EXPECT_EQ(ui.elements(), reordered);

    // Another step follows the destruction before the list is read, so that it no longer holds a
    // pointer to the destroyed element.
    world.destroyImmediate(early.gameObject());
    world.step(0.02f);
    const std::vector<Graphic*> remaining{&back, &hidden, &middle};
    EXPECT_EQ(ui.elements(), remaining);
}

TEST(UiSystemTest, RegistersItsElementsByName) {
    ComponentRegistry registry;
    registerUiComponents(registry);
    for (const char* name : {"RawImage", "Image"}) {
        const auto* entry = registry.find(name);
        ASSERT_NE(entry, nullptr) << name;
        // The registry entry has to know the base class too, so that a lookup by Graphic can match
        // either element.
        EXPECT_TRUE(entry->isA(std::type_index(typeid(Graphic)))) << name;
    }
}

class UiSystemPixelTest : public GlesTest {};

TEST_F(UiSystemPixelTest, HigherSortingOrdersDrawOverLowerOnesAndOverTheCameras) {
    World world;
    world.addSystem(std::make_unique<RenderSystem>());
    UiSystem::in(world);
    auto& camera = world.createObject("Camera").addComponent<Camera>();
    camera.backgroundColor = Color::blue();
    auto& top = world.createObject("Top").addComponent<Image>();
    top.rect = {0, 0, 32, 48};
    top.color = Color::green();
    // The upper image is created first, so drawing in order of creation would put red over it and
    // fail the first colour check.
    top.sortingOrder = 1;
    auto& under = world.createObject("Under").addComponent<Image>();
    under.rect = {0, 0, 48, 48};
    under.color = Color::red();

    const auto pixels = drawFrame(world);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    // Column 10 is covered by both images, column 40 by the red one alone, as green ends at 32,
    // and column 60 by neither, as red ends at 48.
    EXPECT_TRUE(colorNear(at(pixels, 64, 10, 10), kGreen));
    EXPECT_TRUE(colorNear(at(pixels, 64, 40, 10), kRed));
    EXPECT_TRUE(colorNear(at(pixels, 64, 60, 10), Color32{0, 0, 255, 255}));  // the camera's
}

}  // namespace
}  // namespace lurk::engine::test
