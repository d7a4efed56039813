// What decoding a PNG costs in memory: a header that declares a huge picture is refused before
// any pixel is allocated, and a picture that fits is decoded into the texture's own buffer.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "engine/render/png.h"
#include "engine/render/texture2d.h"
#include "tests/support/allocation_counter.h"

namespace lurk::engine {
namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBE32(std::vector<std::uint8_t>& png, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) png[at + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
}

// A real 1x1 PNG whose header is rewritten to declare width x height, with a valid checksum:
// a file of a few dozen bytes that claims any size.
std::vector<std::uint8_t> declaring(std::uint32_t width, std::uint32_t height) {
    Texture2D one(1, 1, TextureFormat::RGB24, false);
    std::vector<std::uint8_t> png = encodeToPNG(one);
    putBE32(png, 16, width);
    putBE32(png, 20, height);
    putBE32(png, 29, crc32(png.data() + 12, 17));  // over "IHDR" and its 13 bytes
    return png;
}

TEST(PngBudget, AHeaderDeclaringTooManyPixelsIsRefusedBeforeAnyPixelIsAllocated) {
    struct Case {
        const char* what;
        std::uint32_t width, height;
    };
    // The first is the 69-byte file that cost gigabytes; the second stays within the largest
    // texture but over the pixel budget.
    const Case cases[] = {{"1,000,000 x 1,000", 1000000, 1000},
                          {"16,384 x 16,384", 16384, 16384},
                          {"5,000 x 5,000", 5000, 5000},
                          {"1 x 100,000", 1, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> png = declaring(c.width, c.height);
        const std::int64_t before = testing::heapBytesAllocated();
        const DecodedPNG decoded = decodePNG(png);
        const std::int64_t spent = testing::heapBytesAllocated() - before;
        EXPECT_FALSE(decoded.texture);
        EXPECT_NE(decoded.error.find("declares"), std::string::npos) << decoded.error;
        EXPECT_LT(spent, 64 * 1024) << "bytes allocated before the size was refused";
    }
}

TEST(PngBudget, TheLimitsAreTheCallersToLower) {
    const std::vector<std::uint8_t> png = declaring(64, 64);
    EXPECT_FALSE(decodePNG(png, {.maxSide = 32}).texture);
    EXPECT_FALSE(decodePNG(png, {.maxPixels = 64 * 63}).texture);
    // Within the limits the header passes and the (missing) data is what is refused.
    const DecodedPNG damaged = decodePNG(png, {.maxSide = 64, .maxPixels = 64 * 64});
    EXPECT_FALSE(damaged.texture);
    EXPECT_NE(damaged.error.find("damaged"), std::string::npos) << damaged.error;
}

TEST(PngBudget, APictureIsDecodedIntoTheTexturesBufferNotCopiedThere) {
    Texture2D picture(512, 256, TextureFormat::RGBA32, false);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 512; ++x) {
            picture.setPixel(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                    static_cast<std::uint8_t>(x ^ y), 200});
        }
    }
    const std::vector<std::uint8_t> png = encodeToPNG(picture);
    const std::int64_t before = testing::heapBytesAllocated();
    const DecodedPNG decoded = decodePNG(png);
    const std::int64_t spent = testing::heapBytesAllocated() - before;
    ASSERT_TRUE(decoded.texture) << decoded.error;
    EXPECT_TRUE(std::ranges::equal(decoded.texture->getRawTextureData(),
                                   picture.getRawTextureData()));
    const std::int64_t pixelBytes = 512 * 256 * 4;
    EXPECT_LT(spent, pixelBytes + pixelBytes / 4) << "the pixels were allocated more than once";
}

}  // namespace
}  // namespace lurk::engine
