#include "engine/ui/raw_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/render/render_texture.h"
#include "engine/render/texture2d.h"
#include "engine/ui/image.h"
#include "tests/ui/ui_test_support.h"

namespace lurk::engine::test {
namespace {

TEST(RawImageTest, PixelAdjustedRectRoundsThePositionAndCutsTheSizeToWholePixels) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Rect rect;
        Rect adjusted;
    };
    // Position and size are treated differently: 10.4 and 20.6 round to 10 and 21, while a width
    // of 99.9 is cut to 99. NaN becomes 0 in either place.
    const Case cases[] = {
        {{0, 0, 640.7f, 360.2f}, {0, 0, 640, 360}},  // a 640 x 360 texture fits it
        {{10.4f, 20.6f, 99.9f, 50}, {10, 21, 99, 50}},
        {{-3.6f, 0.5f, 8, 8}, {-4, 1, 8, 8}},  // halves round away from zero
        {{5, 5, -10, 0.9f}, {5, 5, 0, 0}},     // never a negative size
        {{nan, 2, nan, 3}, {0, 2, 0, 3}},
    };
    World world;
    auto& image = world.createObject("Image").addComponent<RawImage>();
    for (const Case& c : cases) {
        image.rect = c.rect;
        EXPECT_EQ(image.pixelAdjustedRect(), c.adjusted)
            << c.rect.x << ", " << c.rect.y << ", " << c.rect.width << ", " << c.rect.height;
    }
}

TEST(RawImageTest, FullScreenCoversTheCurrentScreen) {
    World world;
    auto& image = world.createObject("Image").addComponent<RawImage>();
    // This rectangle must have no effect once fullScreen is set, with or without a device.
    image.rect = {1, 2, 3, 4};
    image.fullScreen = true;
    EXPECT_EQ(image.pixelAdjustedRect(), Rect(0, 0, 0, 0));  // no device, no screen
    // The result is kept in a variable because the device has to be alive when the rectangle is
    // asked for. The image is not touched in between, so the size is looked up at the call.
    auto device = createDevice(DeviceKind::Null, {.screenWidth = 320, .screenHeight = 200});
    EXPECT_EQ(image.pixelAdjustedRect(), Rect(0, 0, 320, 200));
}

TEST(RawImageTest, ShowsTheTextureSetByCodeUntilItIsGoneThenTheContentTexture) {
    auto device = createDevice(DeviceKind::Null);
    World world;
    auto& image = world.createObject("Image").addComponent<RawImage>();
    EXPECT_EQ(image.texture(), nullptr);

    image.sourceTexture = std::make_shared<Texture2D>(4, 4);
    EXPECT_EQ(image.texture(), image.sourceTexture.get());

    auto target = std::make_unique<RenderTexture>(8, 8, 0);
    // The image does not own this texture; the unique_ptr does, and resetting it ends the
    // texture's life while the image still refers to it.
    image.setTexture(target.get());
    EXPECT_EQ(image.texture(), target.get());
    // A released texture is never drawn: the weak reference reads as none.
    target.reset();
    EXPECT_EQ(image.texture(), image.sourceTexture.get());

    auto other = std::make_unique<RenderTexture>(8, 8, 0);
    image.setTexture(other.get());
    // Passing null drops the override although the other texture is still alive, which is a
    // different route to the fallback than the release above.
    image.setTexture(nullptr);
    EXPECT_EQ(image.texture(), image.sourceTexture.get());
}

class RawImagePixelTest : public GlesTest {};

TEST_F(RawImagePixelTest, DrawsItsTextureUprightAtItsPixelRect) {
    World world;
    UiSystem::in(world);
    auto texture = redTopTexture(4, 4);  // top half red, bottom half green
    auto& image = world.createObject("Image").addComponent<RawImage>();
    // x 16.3 rounds to 16 and the width is cut to 32, ending at 48; y 8.6 rounds to 9 and the
    // height is cut to 24, ending at 33.
    image.rect = {16.3f, 8.6f, 32.8f, 24.4f};  // covers x 16..48, y 9..33
    image.setTexture(texture.get());

    const auto pixels = drawFrame(world);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    auto pixel = [&](int x, int y) { return at(pixels, 64, x, y); };
    // Rows count from the bottom here. The image's middle is at 9 + 12 = 21, so row 30 lies in the
    // red top half and row 12 in the green bottom half; a flipped texture would swap them.
    EXPECT_TRUE(colorNear(pixel(20, 30), kRed));    // upper half of the image
    EXPECT_TRUE(colorNear(pixel(44, 12), kGreen));  // lower half
    EXPECT_TRUE(colorNear(pixel(16, 9), kGreen));   // its first pixel
    EXPECT_TRUE(colorNear(pixel(47, 32), kRed));    // its last pixel
    // These four points lie one pixel outside the left, right, bottom and top edges, in that
    // order.
    EXPECT_TRUE(colorNear(pixel(15, 20), kBlack));
    EXPECT_TRUE(colorNear(pixel(48, 20), kBlack));
    EXPECT_TRUE(colorNear(pixel(30, 8), kBlack));
    EXPECT_TRUE(colorNear(pixel(30, 33), kBlack));
}

// A camera's picture drawn into a render texture earlier in the frame, shown after a plain
// image: the overlay binds that texture before its first quad through an empty draw (at the
// screen's corner), which must write no pixel; the picture is the same frame after frame.
TEST_F(RawImagePixelTest, RenderTextureDrawnThisFrameShowsAfterAPlainImage) {
    World world;
    UiSystem::in(world);
    RenderTexture picture(8, 8, 0);
    auto& plain = world.createObject("Plain").addComponent<Image>();
    plain.rect = {40, 8, 16, 16};
    plain.color = Color::green();
    auto& view = world.createObject("View").addComponent<RawImage>();
    view.rect = {16, 8, 16, 24};
    view.sortingOrder = 1;
    view.setTexture(&picture);

    std::vector<std::vector<Color32>> frames;
    for (int frame = 0; frame < 3; ++frame) {
        RenderTexture::setActive(&picture);
        GL::viewport({0, 0, 8, 8});
        GL::clear(false, true, Color::red());
        frames.push_back(drawFrame(world));
    }
    const auto& pixels = frames.back();
    ASSERT_EQ(pixels.size(), 64u * 48u);
    auto pixel = [&](int x, int y) { return at(pixels, 64, x, y); };
    EXPECT_TRUE(colorNear(pixel(0, 0), kBlack));
    EXPECT_TRUE(colorNear(pixel(1, 1), kBlack));
    EXPECT_TRUE(colorNear(pixel(20, 20), kRed));
    EXPECT_TRUE(colorNear(pixel(48, 16), kGreen));
    EXPECT_TRUE(colorNear(pixel(36, 16), kBlack));
    EXPECT_EQ(frames[0], frames[2]);
}

}  // namespace
}  // namespace lurk::engine::test
