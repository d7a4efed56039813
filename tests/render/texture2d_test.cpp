/*
 * Checks pixel storage in a texture, the checks on raw data, the conditions for an upload, and
 * read-back from a render target. The first two tests work on the texture's own bytes. The upload
 * test runs on the NullTest fixture and the read-back test on GlesTest, since the latter compares
 * colours drawn beforehand. Refusals are seen through return values and a LogCapture.
 */
#include "engine/render/texture2d.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/graphics.h"
#include "render_test_support.h"

namespace lurk::engine {
namespace {

using test::GlesTest;
using test::NullTest;

TEST(Texture2D, RawBytesArePackedRowsBottomFirst) {
    struct Case {
        TextureFormat format;
        std::size_t pixelBytes;
    };
    for (Case c : {Case{TextureFormat::RGB24, 3}, Case{TextureFormat::RGBA32, 4}}) {
        Texture2D t(3, 2, c.format, false);
        ASSERT_EQ(t.getRawTextureData().size(), 3 * 2 * c.pixelBytes);
        t.setPixel(2, 1, {10, 20, 30, 40});  // top-right pixel: the last one in memory
        auto raw = t.getRawTextureData();
        // Row 1 of width 3, column 2 is pixel 5, so its bytes start at 15 for RGB24 and at 20 for
        // RGBA32.
        std::size_t last = (1 * 3 + 2) * c.pixelBytes;
        EXPECT_EQ(raw[last], 10);
        EXPECT_EQ(raw[last + 1], 20);
        EXPECT_EQ(raw[last + 2], 30);
        // RGB24 has no room for alpha, so the 40 is dropped and the pixel reads back opaque.
        EXPECT_EQ(t.getPixel(2, 1).a, c.format == TextureFormat::RGB24 ? 255 : 40);
        EXPECT_EQ(t.getPixel(99, 99), t.getPixel(2, 1)) << "coordinates clamp to the edge";
    }
}

TEST(Texture2D, LoadRawDataNeedsTheExactSize) {
    Texture2D t(2, 2, TextureFormat::RGB24, false);
    std::vector<std::uint8_t> bytes(12);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 10);
    ASSERT_TRUE(t.loadRawTextureData(bytes));
    // Pixel (1, 0) starts at byte 3, and bytes 3 to 5 hold 30, 40 and 50.
    EXPECT_EQ(t.getPixel(1, 0), (Color32{30, 40, 50, 255}));

    LogCapture log;
    std::vector<std::uint8_t> wrong(11, 7);
    EXPECT_FALSE(t.loadRawTextureData(wrong));
    // A refused load leaves the earlier pixels untouched.
    EXPECT_EQ(t.getPixel(1, 0), (Color32{30, 40, 50, 255}));
    EXPECT_TRUE(log.contains(LogLevel::Error, "11 bytes"));
    EXPECT_FALSE(t.setPixels32(std::vector<Color32>(3)));
}

TEST_F(NullTest, ApplyUploadsOnlyWithAUsableSize) {
    Texture2D ok(4, 4);
    EXPECT_TRUE(ok.apply());
    LogCapture log;
    Texture2D empty(0, 4);
    EXPECT_FALSE(empty.apply());
    Texture2D huge(20000, 1, TextureFormat::RGB24, false);
    EXPECT_FALSE(huge.apply());
    EXPECT_EQ(log.count(LogLevel::Error), 3u);  // the empty one says so twice: made and applied
}

TEST_F(GlesTest, ReadPixelsCopiesTheActiveTargetAndCutsToFit) {
    RenderTexture rt(8, 8, 0);
    RenderTexture::setActive(&rt);
    GL::clear(false, true, Color::red());
    GL::viewport({0, 0, 8, 4});
    GL::clear(false, true, Color::green());  // bottom half green

    Texture2D t(4, 4, TextureFormat::RGB24, false);
    t.readPixels({2, 2, 4, 4}, 0, 0);
    // The source square spans rows 2 to 5 of the target: rows 2 and 3 are green, 4 and 5 red.
    EXPECT_TRUE(test::colorNear(t.getPixel(0, 0), test::kGreen));
    EXPECT_TRUE(test::colorNear(t.getPixel(3, 3), test::kRed));

    LogCapture log;
    Texture2D small(2, 2, TextureFormat::RGBA32, false);
    // From (6, 6) an 8 by 8 target has just 2 by 2 pixels left of the 4 by 4 asked for.
    small.readPixels({6, 6, 4, 4}, 0, 0);
    EXPECT_TRUE(log.contains(LogLevel::Error, "cut to fit"));
    EXPECT_TRUE(test::colorNear(small.getPixel(1, 1), test::kRed));
}

}  // namespace
}  // namespace lurk::engine
