// Offscreen rendering and screenshots of the Orvix camera: how often the camera renders and the
// tick handlers run for each pass setting, what the file holds, and the errors.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/png.h"
#include "engine/render/texture2d.h"
#include "orvix_test_support.h"

namespace lurk::projection::test {
namespace {

// Records the tick handlers and renders of its camera in order ("F", "U", "L", "R"), and gives
// the camera the background of `colors[render index]` at each render.
class TickProbe : public Component {
public:
    std::string sequence;
    std::vector<Color> colors;
    int renders = 0;

    void fixedUpdate() override { sequence += 'F'; }
    void update() override { sequence += 'U'; }
    void lateUpdate() override { sequence += 'L'; }
    // The colour is chosen before the counter goes up, so the first render after a reset uses
    // colors[0]. The index is clamped to the last entry: with 16 colours, a 17th render would
    // repeat colour 15. An empty list leaves the camera's own background in place.
    void onPreCull() override {
        sequence += 'R';
        if (!colors.empty()) {
            getComponent<Camera>()->backgroundColor =
                colors[std::min<std::size_t>(static_cast<std::size_t>(renders), colors.size() - 1)];
        }
        ++renders;
    }
};

// Removing a leftover from an earlier run matters: the tests that expect no file to be written
// check exists() on this path, and a stale file would make them fail.
std::filesystem::path tempFile(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "lurk_orvix_screenshot_test";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::filesystem::remove(path);
    return path;
}

class OrvixScreenshotTest : public OrvixTest {
protected:
    Orvix& shotCamera(ScreenshotPassCount passes, bool ssaa) {
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
            o.screenshotPassCount = passes;
            o.screenshotPassImproveSSAA = ssaa;
            o.screenshotWidth = 64;
            o.screenshotHeight = 32;
        });
        // The probe has to be attached before the step, so that the start-up work and the ordinary
        // frame are over before its records are cleared. From then on it holds only what the
        // screenshot itself causes.
        probe = &orvix.gameObject().addComponent<TickProbe>();
        step();  // starts run; the probe then forgets the ordinary frame
        probe->sequence.clear();
        probe->renders = 0;
        return orvix;
    }
    // Not owned: it points at the component on the latest camera's object and is set again by each
    // shotCamera call, so it must not be used between a world reset and the next call.
    TickProbe* probe = nullptr;
};

TEST_F(OrvixScreenshotTest, PassSettingsDecideRendersAndTickHandlers) {
    struct Case {
        ScreenshotPassCount passes;
        bool ssaa;
        std::string sequence;
    };
    // With SSAA, n passes take n x n renders and run no tick handlers: x2 gives 4 renders and x4
    // gives 16. Without it, each of the n renders is preceded by a full round of fixed update,
    // update and late update. Normal takes a single image, so the SSAA switch makes no difference
    // there.
    const Case cases[] = {
        {ScreenshotPassCount::Normal, true, "FULR"},
        {ScreenshotPassCount::Normal, false, "FULR"},
        {ScreenshotPassCount::x4, false, "FULRFULRFULRFULR"},
        {ScreenshotPassCount::x4, true, std::string(16, 'R')},
        {ScreenshotPassCount::x2, true, "RRRR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.passes)) +
                     (c.ssaa ? " passes with SSAA" : " passes without SSAA"));
        world_.reset();
        Orvix& orvix = shotCamera(c.passes, c.ssaa);
        // A bias that is not zero beforehand makes the last check meaningful: the screenshot must
        // leave it at zero even in the modes that do not jitter.
        orvix.SetProjectionBias({0.3f, -0.2f});
        const std::error_code error = orvix.OffsreenScreenshot(tempFile("passes.png"));
        EXPECT_FALSE(error) << error.message();
        EXPECT_EQ(probe->sequence, c.sequence);
        EXPECT_EQ(orvix.ProjectionBias(), Vector2(0.0f, 0.0f));
    }
}

TEST_F(OrvixScreenshotTest, FileIsAnRgbPngOfTheRequestedSize) {
    Orvix& orvix = shotCamera(ScreenshotPassCount::x2, true);
    const auto path = tempFile("size.png");
    ASSERT_FALSE(orvix.OffsreenScreenshot(path));

    std::vector<std::uint8_t> bytes;
    ASSERT_FALSE(readFile(path, bytes));
    // A PNG starts with an 8-byte signature, then the header chunk's length and type (8 bytes),
    // then width and height (8 bytes). Bit depth and colour type therefore sit at offsets 24 and
    // 25, and the length check guards those reads.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[24], 8);  // bit depth
    EXPECT_EQ(bytes[25], 2);  // colour type: RGB, no alpha
    const DecodedPNG decoded = decodePNG(bytes);
    ASSERT_TRUE(decoded.texture) << decoded.error;
    EXPECT_EQ(decoded.texture->width(), 64);
    EXPECT_EQ(decoded.texture->height(), 32);
    EXPECT_EQ(decoded.texture->format(), TextureFormat::RGB24);
}

// The failure has to come before any rendering: the probe must count no render, and the path,
// cleared by tempFile, must still be absent. The caller gets an error code as well as the log
// entry.
TEST_F(OrvixScreenshotTest, SizeTheDeviceCannotCreateLogsItAndWritesNoFile) {
    Orvix& orvix = shotCamera(ScreenshotPassCount::Normal, true);
    orvix.screenshotWidth = 100000;
    orvix.screenshotHeight = 20;
    const auto path = tempFile("huge.png");
    LogCapture log;
    const std::error_code error = orvix.OffsreenScreenshot(path);
    EXPECT_TRUE(error);
    EXPECT_TRUE(log.contains(
        LogLevel::Error,
        "Unable to create screenshot's render texture (too high resolution ?). Final resolution "
        "was 100000x20"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(probe->renders, 0);
}

TEST_F(OrvixScreenshotTest, FileErrorGoesToTheCallerAndTheJitterIsUndone) {
    Orvix& orvix = shotCamera(ScreenshotPassCount::x2, true);
    // tempFile creates only its own base directory, so the parent "missing/folder" does not exist.
    // The screenshot is expected to report that rather than create the directories.
    const auto path = tempFile("missing") / "folder" / "shot.png";
    const std::error_code error = orvix.OffsreenScreenshot(path);
    EXPECT_TRUE(error);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(orvix.ProjectionBias(), Vector2(0.0f, 0.0f));
}

// Pass indices start at zero, so 15 is the last one for x16. For x2 only 0 and 1 are valid: index
// 2 yields a zero bias and exactly one logged error instead of a read past the pattern.
TEST_F(OrvixScreenshotTest, JitterPatternFollowsThePassCount) {
    Orvix& orvix = addOrvixCamera();
    orvix.screenshotPassCount = ScreenshotPassCount::x4;
    EXPECT_EQ(orvix.GetScreenshotMultipassBiasPattern(2), Vector2(-0.476206f, 0.152405f));
    orvix.screenshotPassCount = ScreenshotPassCount::x16;
    EXPECT_EQ(orvix.GetScreenshotMultipassBiasPattern(15), Vector2(-0.37f, -0.894f));
    orvix.screenshotPassCount = ScreenshotPassCount::Normal;
    EXPECT_EQ(orvix.GetScreenshotMultipassBiasPattern(0), Vector2(0.0f, 0.0f));
    orvix.screenshotPassCount = ScreenshotPassCount::x2;
    LogCapture log;
    EXPECT_EQ(orvix.GetScreenshotMultipassBiasPattern(2), Vector2(0.0f, 0.0f));
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
}

TEST_F(OrvixTest, RenderToTextureLeavesAnUnlockedCameraAsItFoundIt) {
    Orvix& orvix = addOrvixCamera([](Camera& c, Orvix& o) {
        c.rect = {0.1f, 0.2f, 0.5f, 0.5f};
        o.viewportRect = {0.25f, 0.0f, 0.5f, 1.0f};
        o.renderSizeFactor = 1.5f;
    });
    step();
    Camera& camera = *orvix.GetCamera();
    camera.rect = {0.1f, 0.2f, 0.5f, 0.5f};  // the frame's set-up widened it
    ASSERT_EQ(camera.targetTexture, nullptr);
    // The pool is shared, so the test compares against the count taken before the render instead
    // of assuming it is zero.
    const std::size_t inUse = TemporaryPool::shared().inUseCount();

    RenderTexture tex(200, 100, 24);
    ASSERT_TRUE(tex.create());
    // Added after the ordinary step, so its pre-cull count covers the RenderToTexture call alone.
    StageProbe& stages = orvix.gameObject().addComponent<StageProbe>();
    orvix.RenderToTexture(&tex, 2.0f, 1, false);

    EXPECT_EQ(stages.preCull.frames, 1);
    // The factor passed in replaces the camera's own 1.5, which would give 300 x 150. The
    // half-width viewport rectangle does not count either, or the width would be 200. The checks
    // below confirm that both settings are back afterwards.
    EXPECT_EQ(orvix.RenderTargetWidth(), 400);  // tex's size times the factor given
    EXPECT_EQ(orvix.RenderTargetHeight(), 200);
    EXPECT_EQ(camera.targetTexture, nullptr);
    EXPECT_EQ(camera.rect, Rect(0.1f, 0.2f, 0.5f, 0.5f));
    EXPECT_EQ(orvix.viewportRect, Rect(0.25f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(orvix.targetTexture, nullptr);
    EXPECT_EQ(orvix.renderSizeFactor, 1.5f);
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), inUse);
}

// Renders its Orvix into a texture from inside the camera's own frame, after Orvix's refresh.
class NestedRender : public Component {
public:
    RenderTexture* tex = nullptr;
    // RenderToTexture renders this same camera, which calls onPreCull again. The flag is set
    // before the call, so the inner render returns at once; setting it afterwards would recurse
    // without end.
    bool done = false;
    void onPreCull() override {
        if (done) return;
        done = true;
        getComponent<Orvix>()->RenderToTexture(tex);
    }
};

TEST_F(OrvixTest, RenderToTextureInsideTheCameraFrameLocksTheCameraAgain) {
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) { o.renderSizeFactor = 1.25f; });
    RenderTexture tex(100, 50, 24);
    ASSERT_TRUE(tex.create());
    auto& nested = orvix.gameObject().addComponent<NestedRender>();
    nested.tex = &tex;
    // This probe shows where the outer frame draws once the nested render is over. The nested call
    // switches the camera to its own texture, so Orvix must take a temporary again before the
    // frame carries on.
    StageProbe& stages = orvix.gameObject().addComponent<StageProbe>();
    step();
    ASSERT_TRUE(nested.done);
    // The frame's own render goes on into a texture of the screen's size times the factor.
    EXPECT_TRUE(stages.preRender.target != nullptr);
    EXPECT_NE(stages.preRender.target, &tex);
    // 1920 x 1.25 = 2400 and 1080 x 1.25 = 1350: the sizes must belong to the screen again, not to
    // the 100 x 50 texture of the nested render.
    EXPECT_EQ(orvix.RenderTargetWidth(), 2400);
    EXPECT_EQ(orvix.RenderTargetHeight(), 1350);
    EXPECT_EQ(orvix.targetTexture, nullptr);
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
}

// The pixels: one render for a single image, the last of n renders without SSAA, and the
// truncated byte mean of the n jittered passes with it.
class OrvixScreenshotPixelTest : public OrvixGlesTest {};

TEST_F(OrvixScreenshotPixelTest, ImageIsTheLastRenderOrTheTruncatedMeanOfThePasses) {
    // Colours are given as whole bytes over 255 so that each render lands on a known byte value,
    // which the exact comparisons below depend on.
    auto c8 = [](int r, int g, int b) { return Color{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; };
    // One colour per render; in jittered x4 mode pass i is renders 4i to 4i + 3.
    std::vector<Color> colors;
    const int passRed[] = {254, 254, 255, 255};  // sum 1018: 254.5, truncated to 254
    const int passGreen[] = {0, 1, 2, 3};        // 1.5 -> 1
    const int passBlue[] = {10, 20, 30, 41};     // 25.25 -> 25
    // Integer division gives four renders in a row the same colour, for example renders 4 to 7 use
    // entry 1. Averaging within a pass therefore changes nothing, and only the mean across the
    // passes is measured.
    for (int i = 0; i < 16; ++i) {
        colors.push_back(c8(passRed[i / 4], passGreen[i / 4], passBlue[i / 4]));
    }
    struct Case {
        ScreenshotPassCount passes;
        bool ssaa;
        Color32 expected;
    };
    // Red tells truncation from rounding: 1018 / 4 = 254.5 would round to 255. Green and blue tell
    // the mean from the last pass, which would give 3 and 41.
    const Case cases[] = {
        {ScreenshotPassCount::Normal, true, {254, 0, 10, 255}},
        {ScreenshotPassCount::x4, false, {254, 0, 10, 255}},  // render 3 of 4, still pass 0
        {ScreenshotPassCount::x4, true, {254, 1, 25, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.passes)) +
                     (c.ssaa ? " passes with SSAA" : " passes without SSAA"));
        world_.reset();
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
            o.screenshotPassCount = c.passes;
            o.screenshotPassImproveSSAA = c.ssaa;
            o.screenshotWidth = 48;
            o.screenshotHeight = 24;
        });
        auto& probe = orvix.gameObject().addComponent<TickProbe>();
        step();
        // Both are set after the ordinary step, so that colour 0 belongs to the screenshot's first
        // render. With an earlier start the passes would no longer line up with their colours.
        probe.renders = 0;
        probe.colors = colors;
        const auto path = tempFile("pixels.png");
        ASSERT_FALSE(orvix.OffsreenScreenshot(path));
        std::vector<std::uint8_t> bytes;
        ASSERT_FALSE(readFile(path, bytes));
        const DecodedPNG decoded = decodePNG(bytes);
        ASSERT_TRUE(decoded.texture) << decoded.error;
        // Two opposite corners and the middle of the 48 x 24 image are sampled, so a result that
        // covers only part of the picture is noticed. Alpha is not compared because the file
        // stores RGB only.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{24, 12}, std::pair{47, 23}}) {
            const Color32 p = decoded.texture->getPixel(x, y);
            EXPECT_EQ(p.r, c.expected.r) << x << "," << y;
            EXPECT_EQ(p.g, c.expected.g) << x << "," << y;
            EXPECT_EQ(p.b, c.expected.b) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace lurk::projection::test
