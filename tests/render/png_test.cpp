/*
 * Checks that textures survive a trip through PNG bytes and that those bytes reach the disk
 * intact. The pixel test draws on a GLES device, reads the target back, encodes it and inspects
 * the result with libpng as well as decodePNG, so a mistake shared by encoder and decoder would
 * still show. The file tests work in a scratch folder and judge writeFile by what lies on disk
 * afterwards. writeFile and readFile give a value that is true on failure, so EXPECT_FALSE around
 * them means success.
 */
#include "engine/render/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/render/graphics.h"
#include "engine/render/render_texture.h"
#include "render_test_support.h"

namespace lurk::engine {
namespace {

using test::GlesTest;

// The seed and the running test's name form the folder name, which keeps tests out of each other's
// files. Call it only from inside a test, because current_test_info() is null elsewhere. The
// caller removes the folder.
std::filesystem::path scratchDir() {
    auto dir = std::filesystem::temp_directory_path() /
               ("lurk_png_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    return dir;
}

// IHDR starts at byte 16: width, height (4 bytes each), bit depth, colour type.
void expectHeader(const std::vector<std::uint8_t>& png, int width, int height, int colourType) {
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 length, 4 type, 13 data and 4
    // checksum. A failure here leaves only this helper, not the calling test, but it keeps the
    // reads below in bounds.
    ASSERT_GE(png.size(), 33u);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    // PNG numbers are big-endian: a width of 16 is stored as 0, 0, 0, 16.
    auto be32 = [&](std::size_t at) {
        return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    };
    EXPECT_EQ(be32(16), width);
    EXPECT_EQ(be32(20), height);
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], colourType) << "colour type";
}

TEST_F(GlesTest, ReadBackWritesAn8BitRgbPngThatDecodesToThePixelsRead) {
    auto source = test::redTopTexture(16, 8);
    RenderTexture rt(16, 8, 0);
    Graphics::blit(source.get(), &rt);
    RenderTexture::setActive(&rt);
    Texture2D shot(16, 8, TextureFormat::RGB24, false);
    shot.readPixels({0, 0, 16, 8}, 0, 0);

    auto png = encodeToPNG(shot);
    // Colour type 2 is RGB without alpha, matching the RGB24 texture.
    expectHeader(png, 16, 8, 2);

    // The file stores the top row first: the first decoded row in file order is red.
    png_image image{};
    // libpng refuses the image unless the version is set before the first read call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // The format must be chosen after the header is read and before the size is taken, since the
    // size depends on it: 16 x 8 pixels x 3 bytes = 384.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> fileOrder(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, fileOrder.data(), 0, nullptr));
    EXPECT_EQ(fileOrder[0], 255);
    EXPECT_EQ(fileOrder[1], 0);
    // The last pixel fills bytes 381 to 383, so size - 2 = 382 is its green byte.
    EXPECT_EQ(fileOrder[fileOrder.size() - 2], 255) << "last row of the file is green";

    DecodedPNG decoded = decodePNG(png);
    ASSERT_TRUE(decoded.texture) << decoded.error;
    EXPECT_EQ(decoded.texture->format(), TextureFormat::RGB24);
    EXPECT_EQ(decoded.texture->width(), 16);
    // Equal bytes show that decodePNG undoes the row flip and gives back the texture's own row
    // order.
    EXPECT_TRUE(std::ranges::equal(decoded.texture->getRawTextureData(),
                                   shot.getRawTextureData()));
}

TEST(Png, RgbaTexturesKeepTheirAlpha) {
    Texture2D t(2, 3, TextureFormat::RGBA32, false);
    // A low alpha exposes any premultiplying: 3 * 4 / 255 rounds to 0, and the colour could not be
    // recovered.
    t.setPixel(1, 2, {1, 2, 3, 4});
    auto png = encodeToPNG(t);
    // Colour type 6 is RGB with alpha.
    expectHeader(png, 2, 3, 6);
    DecodedPNG decoded = decodePNG(png);
    ASSERT_TRUE(decoded.texture);
    EXPECT_EQ(decoded.texture->getPixel(1, 2), (Color32{1, 2, 3, 4}));
}

TEST(Png, DamagedDataIsAnErrorNotACrash) {
    // Empty input, input shorter than the 8-byte signature, and 64 bytes whose first byte is a
    // valid PNG start but whose second is not.
    const std::vector<std::uint8_t> cases[] = {{}, {1, 2, 3}, std::vector<std::uint8_t>(64, 0x89)};
    for (const auto& bytes : cases) {
        DecodedPNG decoded = decodePNG(bytes);
        EXPECT_FALSE(decoded.texture);
        EXPECT_FALSE(decoded.error.empty());
    }
}

TEST(Png, WriteFileReplacesTheFileOrReportsWhyNot) {
    auto dir = scratchDir();
    auto path = dir / "shot.png";
    // The second content is shorter, so a write that failed to drop the old bytes would leave 100
    // of them instead of 3.
    const std::vector<std::uint8_t> first(100, 1), second{7, 8, 9};
    ASSERT_FALSE(writeFile(path, first));
    ASSERT_FALSE(writeFile(path, second));
    std::vector<std::uint8_t> back;
    ASSERT_FALSE(readFile(path, back));
    EXPECT_EQ(back, second);
    EXPECT_FALSE(std::filesystem::exists(dir / "shot.png.partial"));

    // The missing parent folder is reported, not created.
    EXPECT_EQ(writeFile(dir / "missing" / "shot.png", second), std::errc::no_such_file_or_directory);
    EXPECT_TRUE(writeFile(dir, second)) << "a directory is no file";
    EXPECT_TRUE(writeFile("", second));
    EXPECT_TRUE(readFile(dir / "nothing.png", back));
    std::filesystem::remove_all(dir);
}

// What is at the target, or at the names a careless writer would use beside it, is never
// written through: only a regular file is replaced, and nothing else is touched.
TEST(Png, WriteFileReplacesOnlyARegularFileAndNeverFollowsALink) {
    namespace fs = std::filesystem;
    const auto dir = scratchDir();
    const auto victim = dir / "victim.txt";
    const std::vector<std::uint8_t> keep{'k', 'e', 'e', 'p'}, image{1, 2, 3};
    const auto victimIntact = [&] {
        std::vector<std::uint8_t> back;
        return !readFile(victim, back) && back == keep;
    };
    ASSERT_FALSE(writeFile(victim, keep));

    struct Case {
        const char* what;
        std::function<fs::path()> plant;  // makes the situation, returns the target to write
        bool written;                     // the write succeeds
    };
    const Case cases[] = {
        {"a link at the target is refused, not replaced",
         [&] {
             fs::create_symlink(victim, dir / "linked.png");
             return dir / "linked.png";
         },
         false},
        {"a dangling link at the target is refused",
         [&] {
             fs::create_symlink(dir / "nowhere", dir / "dangling.png");
             return dir / "dangling.png";
         },
         false},
        {"a pipe at the target is refused and does not block",
         [&] {
             // Opening a pipe for writing normally waits for a reader, and there is none here, so
             // a plain open would hang the test.
             EXPECT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
             return dir / "pipe.png";
         },
         false},
        {"links planted where a temporary file might go are not followed",
         [&] {
             for (const char* name : {"shot.png.partial", "shot.png.tmp", ".shot.png.tmp",
                                      "shot.png~"}) {
                 fs::create_symlink(victim, dir / name);
             }
             return dir / "shot.png";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = c.plant();
        // symlink_status looks at the link itself. Plain status would follow it and could not tell
        // a kept link from a regular file put in its place.
        const fs::file_status before = fs::symlink_status(target);
        const std::error_code error = writeFile(target, image);
        EXPECT_EQ(!error, c.written) << error.message();
        EXPECT_TRUE(victimIntact());
        if (!c.written) {
            EXPECT_FALSE(error.message().empty());
            EXPECT_EQ(fs::symlink_status(target).type(), before.type()) << "the target changed";
        } else {
            std::vector<std::uint8_t> back;
            EXPECT_FALSE(readFile(target, back));
            EXPECT_EQ(back, image);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        }
    }
    // Nothing was left beside the targets: every entry is one the cases made.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    // The victim, three refused targets, the written file and four planted links make nine names.
    // A temporary file left behind under some other name would show up as a tenth.
    EXPECT_EQ(names, (std::set<std::string>{"victim.txt", "linked.png", "dangling.png", "pipe.png",
                                            "shot.png", "shot.png.partial", "shot.png.tmp",
                                            ".shot.png.tmp", "shot.png~"}));
    fs::remove_all(dir);
}

TEST(Png, WriteFileReportsAFolderItCannotWriteIn) {
    // Root bypasses the permission bits, so the write below would succeed.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes in any folder";
    namespace fs = std::filesystem;
    const auto dir = scratchDir();
    // Without the write bit the folder can still be listed and searched, but no file can be
    // created in it.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(writeFile(dir / "shot.png", std::vector<std::uint8_t>{1}),
              std::errc::permission_denied);
    // Write permission returns before the cleanup, which could not delete a leftover entry without
    // it.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace lurk::engine
