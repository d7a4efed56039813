// GlitchImageEffect: the properties and pass of the image hook on the null device, disabling
// where it cannot run, the noise texture (the content file is the seeded generator's output);
// on GLES, what the variants do to a picture.

#include "effects/glitch_image_effect.h"

#include <optional>
#include <string>
#include <utility>

#include "effects/glitch_noise.h"
#include "effects_test_support.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "engine/render/assets_render.h"
#include "engine/render/png.h"
#include "engine/scene/assets.h"

namespace lurk::effects::test {
namespace {

constexpr const char* kGlitch = "Hidden/GlitchImageEffect";

class GlitchNullTest : public NullEffectsTest {
protected:
    void SetUp() override {
        NullEffectsTest::SetUp();
        registerRenderAssets(AssetRegistry::global());
    }
    void TearDown() override {
        world_.reset();
        AssetRegistry::global().unload(GlitchImageEffect::kNoiseTextureName);
        NullEffectsTest::TearDown();
    }
    // The hook's draw from a 64 x 48 source into the screen, or into a texture of `into` size.
    std::vector<std::string> run(GlitchImageEffect& glitch, std::optional<std::pair<int, int>> into = {},
                                 RenderTextureFormat format = RenderTextureFormat::Default,
                                 RenderTextureReadWrite readWrite = RenderTextureReadWrite::Default) {
        RenderTexture* source = TemporaryPool::shared().get(64, 48, 24, format, readWrite);
        RenderTexture* destination = into ? TemporaryPool::shared().get(into->first, into->second, 0) : nullptr;
        trace.clear();
        device->setTrace(&trace);
        glitch.onRenderImage(source, destination);
        device->setTrace(nullptr);
        TextureNames names;
        names.name(source, "src");
        names.name(glitch.noiseTex(), "noise");
        if (destination) names.name(destination, "dst");
        TemporaryPool::shared().release(source);
        if (destination) TemporaryPool::shared().release(destination);
        return sequence(trace, names);
    }
    GraphicsTrace trace;
};

TEST_F(GlitchNullTest, FreshComponentDrawsPassZeroWithItsDefaults) {
    auto& glitch = addEffect<GlitchImageEffect>();
    ASSERT_TRUE(glitch.enabled());
    ASSERT_NE(glitch.mtrl(), nullptr);
    EXPECT_EQ(glitch.mtrl()->hideFlags, HideFlags::HideAndDontSave);
    ASSERT_NE(glitch.noiseTex(), nullptr);
    const std::string set = std::string("set ") + kGlitch + " ";
    // The order counts as well as the values: other tests pick _NoiseTex as entry 6 and _Lines as
    // entry 8.
    const std::vector<std::string> expected = {
        set + "_Blend=1",          set + "_Frequency=1",    set + "_Interference=130",
        set + "_Noise=0.15",       set + "_ScanLine=1",     set + "_Colored=0.25",
        set + "_NoiseTex=noise",   set + "_IntensityType3=10", set + "_Lines=240",
        set + "_ScanSpeed=2",      set + "_LinesThreshold=0.7", set + "_Exposure=0.3",
        std::string("blit src>screen ") + kGlitch + "#0",
    };
    EXPECT_EQ(run(glitch), expected);
}

TEST_F(GlitchNullTest, TypeIsThePassAndSettingsReachTheNextFrame) {
    const std::pair<GlitchType, int> cases[] = {
        {GlitchType::Type1, 0}, {GlitchType::Type2, 1}, {GlitchType::Type3, 2},
        {GlitchType::Type4, 3}};
    auto& glitch = addEffect<GlitchImageEffect>();
    for (const auto& [type, pass] : cases) {
        SCOPED_TRACE(pass);
        glitch.type = type;
        // Each round uses another value, 100 to 103, so a setting left over from the round before
        // would be noticed.
        glitch.lines = 100.0f + static_cast<float>(pass);
        const auto all = run(glitch);
        EXPECT_EQ(all.back(), std::string("blit src>screen ") + kGlitch + "#" +
                                  std::to_string(pass));
        EXPECT_EQ(all[8], std::string("set ") + kGlitch + " _Lines=" + number(glitch.lines));
    }
}

// The blend picks the cheapest pass with the mixing pass's pixels: the look itself at 1 or more,
// the look mixed with the image (pass type + 4) between, a plain copy at 0 or less.
TEST_F(GlitchNullTest, BlendPicksTheLookTheMixOrAPlainCopy) {
    struct Case {
        float blend;
        GlitchType type;
        const char* drawn;
    };
    const Case cases[] = {
        {1.0f, GlitchType::Type1, "Hidden/GlitchImageEffect#0"},
        {3.0f, GlitchType::Type4, "Hidden/GlitchImageEffect#3"},
        {0.5f, GlitchType::Type1, "Hidden/GlitchImageEffect#4"},
        {0.999f, GlitchType::Type3, "Hidden/GlitchImageEffect#6"},
        {0.01f, GlitchType::Type4, "Hidden/GlitchImageEffect#7"},
        {0.0f, GlitchType::Type2, ""},
        {-2.0f, GlitchType::Type3, ""},
    };
    auto& glitch = addEffect<GlitchImageEffect>();
    ASSERT_EQ(glitch.mtrl()->passCount(), 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        glitch.blend = c.blend;
        glitch.type = c.type;
        const auto all = run(glitch);
        EXPECT_EQ(all.front(), std::string("set ") + kGlitch + " _Blend=" + number(c.blend));
        const std::string drawn = *c.drawn ? std::string(" ") + c.drawn : std::string();
        EXPECT_EQ(all.back(), "blit src>screen" + drawn);
        // Into a texture of another size, the same pass; into one of the source's size, the
        // pass 8 further on (a plain copy stays a plain copy).
        EXPECT_EQ(run(glitch, std::pair{64, 47}).back(), "blit src>dst" + drawn);
        std::string same = drawn;
        if (*c.drawn) {
            const std::size_t hash = same.find('#') + 1;
            same = same.substr(0, hash) + std::to_string(std::stoi(same.substr(hash)) + GlitchImageEffect::kSameSizePassOffset);
        }
        EXPECT_EQ(run(glitch, std::pair{64, 48}).back(), "blit src>dst" + same);
        // Float and sRGB images are filtered otherwise: the same pass as into another size.
        EXPECT_EQ(run(glitch, std::pair{64, 48}, RenderTextureFormat::ARGBHalf).back(), "blit src>dst" + drawn);
        EXPECT_EQ(run(glitch, std::pair{64, 48}, RenderTextureFormat::Default, RenderTextureReadWrite::sRGB).back(),
                  "blit src>dst" + drawn);
    }
}

// A type outside the four (from a damaged scene file) has no pass: the image is copied through
// unchanged, not left undefined, and the fault is logged once per bad value.
TEST_F(GlitchNullTest, ATypeOutsideTheFourCopiesTheImageThroughAndWarnsOnce) {
    auto& glitch = addEffect<GlitchImageEffect>();
    LogCapture log;
    for (int bad : {7, 7, -1}) {
        glitch.type = static_cast<GlitchType>(bad);
        // No material and no pass in the string: this is the plain copy.
        EXPECT_EQ(run(glitch).back(), "blit src>screen") << bad;
    }
    // Three frames but two warnings: the second 7 directly follows the first and adds none.
    EXPECT_EQ(log.count(LogLevel::Warning), 2u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "type 7 is not one of 0 to 3"));
    glitch.type = GlitchType::Type2;
    EXPECT_EQ(run(glitch).back(), std::string("blit src>screen ") + kGlitch + "#1");
}

TEST_F(GlitchNullTest, WithoutADeviceAtCreationItDisablesItselfSilently) {
    // The pool is emptied while the device still exists, as in TearDown. The world is first made
    // by addEffect below, so the component is created with no device at all.
    TemporaryPool::shared().clear();
    device.reset();
    LogCapture log;
    auto& glitch = addEffect<GlitchImageEffect>();
    EXPECT_FALSE(glitch.enabled());
    EXPECT_EQ(glitch.mtrl(), nullptr);
    EXPECT_EQ(log.messages().size(), 0u);
}

TEST_F(GlitchNullTest, MaterialGoneAtDrawTimeDisablesItAndDrawsNothing) {
    auto& glitch = addEffect<GlitchImageEffect>();
    // Calling the hook directly drops the material while the component stays alive and enabled, a
    // state that run() then has to meet.
    glitch.onDestroy();
    EXPECT_EQ(glitch.mtrl(), nullptr);
    EXPECT_EQ(glitch.noiseTex(), nullptr);
    EXPECT_TRUE(run(glitch).empty());
    EXPECT_FALSE(glitch.enabled());
}

TEST_F(GlitchNullTest, DestructionUnloadsTheNoiseTexture) {
    auto& glitch = addEffect<GlitchImageEffect>();
    AssetRegistry& assets = AssetRegistry::global();
    ASSERT_TRUE(assets.isLoaded<Texture2D>(GlitchImageEffect::kNoiseTextureName));
    // A weak pointer watches the texture without keeping it alive; a shared one would make the
    // last check fail.
    const std::weak_ptr<Texture2D> noise =
        assets.load<Texture2D>(GlitchImageEffect::kNoiseTextureName);
    // This destroys the component too, so glitch must not be used below.
    world().destroyImmediate(glitch.gameObject());
    EXPECT_FALSE(assets.isLoaded<Texture2D>(GlitchImageEffect::kNoiseTextureName));
    EXPECT_TRUE(noise.expired());  // no holder is left
}

TEST_F(GlitchNullTest, DisablingKeepsTheMaterialAndNoiseTexture) {
    auto& glitch = addEffect<GlitchImageEffect>();
    // Comparing pointers shows that nothing was made anew, unlike the lens effect, which drops its
    // materials when disabled.
    Material* material = glitch.mtrl();
    Texture2D* noise = glitch.noiseTex();
    glitch.setEnabled(false);
    glitch.setEnabled(true);
    EXPECT_EQ(glitch.mtrl(), material);
    EXPECT_EQ(glitch.noiseTex(), noise);
}

TEST_F(GlitchNullTest, MissingNoiseTextureLeavesItUnsetAndStillDraws) {
    // A copy already loaded would be served without asking the loader, so it is removed before the
    // failing loader is put in.
    AssetRegistry::global().unload(GlitchImageEffect::kNoiseTextureName);
    AssetRegistry::global().addLoader<Texture2D>(
        "texture", "textures", ".png",
        [](const AssetSource&) -> std::shared_ptr<Texture2D> { return nullptr; });
    auto& glitch = addEffect<GlitchImageEffect>();
    // The registry is global, so the real loaders are put back for later tests. The component has
    // already done its lookup and keeps its null texture.
    registerRenderAssets(AssetRegistry::global());
    EXPECT_EQ(glitch.noiseTex(), nullptr);
    const auto all = run(glitch);
    EXPECT_EQ(all[6], std::string("set ") + kGlitch + " _NoiseTex=screen");  // null
    EXPECT_EQ(all.back(), std::string("blit src>screen ") + kGlitch + "#0");
}

TEST(GlitchNoise, ContentFileIsTheSeededGeneratorsOutput) {
    const auto file = Content().resolve("textures", GlitchImageEffect::kNoiseTextureName, ".png");
    ASSERT_TRUE(file.has_value()) << "content/textures/GlitchNoiseTex.png is missing; "
                                     "glitch_noise_tool writes it";
    std::vector<std::uint8_t> bytes;
    // readFile returns a value that tests true on failure, hence ASSERT_FALSE.
    ASSERT_FALSE(readFile(*file, bytes));
    const DecodedPNG decoded = decodePNG(bytes);
    ASSERT_NE(decoded.texture, nullptr) << decoded.error;
    const auto made = makeGlitchNoise();
    // The match is exact, so a change to the generator also needs the content file written again
    // with glitch_noise_tool.
    EXPECT_EQ(decoded.texture->getPixels32(), made->getPixels32());
    // Noise, not a pattern: the channels are spread over the whole byte range.
    int low = 0, high = 0;
    for (const Color32& c : made->getPixels32()) {
        // Each comparison adds 0 or 1. Only red is counted, in the lowest and the highest quarter
        // of the byte range; even noise puts about a quarter of the pixels in each.
        low += c.r < 64;
        high += c.r >= 192;
    }
    EXPECT_GT(low, 800);
    EXPECT_GT(high, 800);
}

// ---- pixels ----------------------------------------------------------------------------

class GlitchGlesTest : public GlesEffectsTest {
protected:
    void SetUp() override {
        GlesEffectsTest::SetUp();
        // A skip or failure in the base SetUp returns only from that call, so this one still runs
        // and has to stop by itself.
        if (!device) return;
        registerRenderAssets(AssetRegistry::global());
    }
    void TearDown() override {
        world_.reset();
        AssetRegistry::global().unload(GlitchImageEffect::kNoiseTextureName);
        GlesEffectsTest::TearDown();
    }
    // Copies the image into a pool texture of the same size, runs the hook on it and returns the
    // pixels of the destination.
    std::vector<Color32> render(GlitchImageEffect& glitch, Texture2D& image) {
        RenderTexture* source = TemporaryPool::shared().get(image.width(), image.height(), 0);
        RenderTexture* destination = TemporaryPool::shared().get(image.width(), image.height(), 0);
        Graphics::blit(&image, source);
        glitch.onRenderImage(source, destination);
        // An effect that disabled itself would leave the destination undrawn and the pixel checks
        // meaningless. EXPECT is used because ASSERT cannot return from a function with a result,
        // and the textures are still released.
        EXPECT_TRUE(glitch.enabled()) << "the glitch shader does not run on this device";
        auto pixels = readBack(*destination);
        TemporaryPool::shared().release(source);
        TemporaryPool::shared().release(destination);
        return pixels;
    }
};

// With 128 pixels a ramp of two levels per pixel ends at 254 and fits a byte; column 64 has the
// value 128.
constexpr int kSize = 128;

TEST_F(GlitchGlesTest, InterferenceShiftsBandsOfRowsSideways) {
    // Green rises from left to right, so a sideways shift shows as a change of green.
    auto ramp = makeImage(kSize, kSize, [](int x, int) {
        return Color32{0, static_cast<std::uint8_t>(x * 2), 0, 255};
    });
    auto& glitch = addEffect<GlitchImageEffect>();
    glitch.scanLine = 0.0f;
    const auto out = render(glitch, *ramp);
    int shifted = 0;
    for (int y = 0; y < kSize; ++y) {
        const int g = at(out, kSize, 64, y).g;
        shifted += std::abs(g - 128) > 4;  // more than two pixels
    }
    // 128 / 3 is 42, so at least 43 rows must have moved.
    EXPECT_GT(shifted, kSize / 3);

    glitch.blend = 0.0f;
    const auto plain = render(glitch, *ramp);
    // With blend at zero the match is exact, with no tolerance; every seventh row is sampled.
    for (int y = 0; y < kSize; y += 7) EXPECT_EQ(at(plain, kSize, 64, y).g, 128) << y;
}

TEST_F(GlitchGlesTest, EveryVariantChangesThePicture) {
    auto ramp = makeImage(kSize, kSize, [](int x, int y) {
        return Color32{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 2), 64,
                       255};
    });
    auto& glitch = addEffect<GlitchImageEffect>();
    for (GlitchType type : {GlitchType::Type1, GlitchType::Type2, GlitchType::Type3,
                            GlitchType::Type4}) {
        SCOPED_TRACE(static_cast<int>(type));
        glitch.type = type;
        const auto out = render(glitch, *ramp);
        int changed = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Color32 c = at(out, kSize, x, y);
                // The sum of both differences is compared with 12. A purely sideways shift changes
                // red by two per pixel, so it counts from seven pixels on (14), while small
                // rounding errors do not.
                changed += std::abs(c.r - x * 2) + std::abs(c.g - y * 2) > 12;
            }
        }
        // A twentieth of the 16384 pixels is 819, so a few stray pixels are not enough.
        EXPECT_GT(changed, kSize * kSize / 20);
    }
}

TEST_F(GlitchGlesTest, ScanLinesBrightenRowsAboveTheThreshold) {
    auto grey = makeImage(kSize, kSize, [](int, int) { return Color32{64, 64, 64, 255}; });
    auto& glitch = addEffect<GlitchImageEffect>();
    glitch.type = GlitchType::Type4;
    glitch.lines = 32.0f;
    // Rows are expected to light up even with scanLine at zero, so the effect measured here does
    // not depend on that setting.
    glitch.scanLine = 0.0f;
    const auto out = render(glitch, *grey);
    int lit = 0, plain = 0;
    for (int y = 0; y < kSize; ++y) {
        const int r = at(out, kSize, 64, y).r;
        // 0.3 of 255 is about 76, which lifts grey 64 to about 140; the limit of 134 leaves room
        // for rounding.
        lit += r >= 64 + 70;  // exposure 0.3 adds about 76
        plain += std::abs(r - 64) <= 2;
    }
    // More than 16 rows must be lit and more than 64 unchanged. A row between the two limits
    // counts for neither, so a picture brightened evenly fails.
    EXPECT_GT(lit, kSize / 8);
    EXPECT_GT(plain, kSize / 2);
}

}  // namespace
}  // namespace lurk::effects::test
