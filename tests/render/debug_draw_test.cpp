/*
 * Checks that debug lines are kept by a world's render system, expire with stepped time and reach
 * the pixels of a rendering camera. The lifetime test needs only the count, so it runs on the null
 * device; the pixel test reads back a real GLES frame. In both, lines are added first and a later
 * part of world.step draws or ages them.
 */
#include "engine/render/debug_draw.h"

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/scene/world.h"
#include "tests/render/render_test_support.h"

namespace lurk::engine {
namespace {

class DebugDrawTest : public test::NullTest {};

TEST_F(DebugDrawTest, LinesLastTheirDurationAndNeedARenderer) {
    World bare;
    DebugDraw::line(bare, {0, 0, 0}, {1, 0, 0}, Color::red(), 5.0f);
    EXPECT_EQ(DebugDraw::count(bare), 0u);  // no render system: nothing kept

    World world;
    world.addSystem(std::make_unique<RenderSystem>());
    world.step(0.1f);
    DebugDraw::line(world, {0, 0, 0}, {1, 0, 0}, Color::red(), 0.0f);
    // Each step takes 0.1 from 0.25: 0.15 and 0.05 remain after two steps, and the third uses it
    // up.
    DebugDraw::ray(world, {0, 0, 0}, {0, 1, 0}, Color::green(), 0.25f);
    EXPECT_EQ(DebugDraw::count(world), 2u);
    world.step(0.1f);  // the frame-only line is drawn once, then dropped
    EXPECT_EQ(DebugDraw::count(world), 1u);
    world.step(0.1f);
    EXPECT_EQ(DebugDraw::count(world), 1u);
    world.step(0.1f);
    EXPECT_EQ(DebugDraw::count(world), 0u);
}

class DebugDrawPixelTest : public test::GlesTest {};

TEST_F(DebugDrawPixelTest, LineIsDrawnByTheRenderingCamera) {
    Screen::setSize(64, 48);
    World world;
    world.addSystem(std::make_unique<RenderSystem>());
    auto& camera = world.createObject("cam").addComponent<Camera>();
    camera.backgroundColor = Color::black();
    camera.transform().setPosition({0, 0, -5});

    // A vertical line through the view centre, over everything.
    class Drawer : public Component {
    public:
        void update() override {
            DebugDraw::line(world(), {0, -2, 0}, {0, 2, 0}, Color::red(), 0.0f, false);
        }
    };
    world.createObject("drawer").addComponent<Drawer>();
    world.step(0.016f);
    auto pixels = test::readActive(64, 48);
    int red = 0;
    for (int x = 0; x < 64; ++x) red += test::at(pixels, 64, x, 24).r > 128 ? 1 : 0;
    // The line projects onto x = 32, the border between columns 31 and 32, so rasterising may
    // light one column or two.
    EXPECT_GE(red, 1);
    EXPECT_LE(red, 2);
    EXPECT_TRUE(test::colorNear(test::at(pixels, 64, 5, 24), {0, 0, 0, 255}));
}

}  // namespace
}  // namespace lurk::engine
