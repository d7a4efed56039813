/*
 * Exercises the life of a render texture: describing it, creating it on a device, drawing to it,
 * reading it back and destroying it. Rules about settings run on the null device, while tests that
 * need real pixels or limits use GLES and are skipped where no such device exists. Construction
 * accepts bad settings, and create() is where they are reported, through one logged error and a
 * false result. The active target and the quality settings are shared state, so tests restore them
 * or leave that to the fixture.
 */
#include "engine/render/render_texture.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/graphics.h"
#include "engine/render/quality_settings.h"
#include "render_test_support.h"

namespace lurk::engine {
namespace {

using test::GlesTest;
using test::NullTest;

TEST(RenderTextureDescriptor, EqualityComparesEveryField) {
    // The constructor turns Default into ARGB32, so descriptors made with either name compare
    // equal.
    const RenderTextureDescriptor base(64, 32, RenderTextureFormat::Default, 24);
    EXPECT_EQ(base.colorFormat, RenderTextureFormat::ARGB32);
    EXPECT_EQ(base, RenderTextureDescriptor(64, 32, RenderTextureFormat::ARGB32, 24));

    struct Case {
        const char* name;
        // Changes one field of a copy of the base. The new value has to differ from the base's, or
        // the case would fail: autoGenerateMips starts true, so its case sets false.
        void (*change)(RenderTextureDescriptor&);
    };
    const Case cases[] = {
        {"width", [](RenderTextureDescriptor& d) { d.width = 65; }},
        {"height", [](RenderTextureDescriptor& d) { d.height = 33; }},
        {"format", [](RenderTextureDescriptor& d) { d.colorFormat = RenderTextureFormat::R8; }},
        {"depth", [](RenderTextureDescriptor& d) { d.depthBufferBits = 16; }},
        {"sRGB", [](RenderTextureDescriptor& d) { d.sRGB = true; }},
        {"samples", [](RenderTextureDescriptor& d) { d.msaaSamples = 4; }},
        {"mipmaps", [](RenderTextureDescriptor& d) { d.useMipMap = true; }},
        {"auto mips", [](RenderTextureDescriptor& d) { d.autoGenerateMips = false; }},
    };
    for (const Case& c : cases) {
        RenderTextureDescriptor changed = base;
        c.change(changed);
        EXPECT_NE(changed, base) << c.name;
    }
}

TEST_F(GlesTest, TextureBeyondTheDeviceLimitFailsCleanly) {
    LogCapture log;
    RenderTexture wide(20000, 16, 0);
    // The name is set before create() because the error message quotes it.
    wide.setName("Wide");
    EXPECT_FALSE(wide.create());
    EXPECT_FALSE(wide.isCreated());
    EXPECT_TRUE(log.contains(LogLevel::Error, "'Wide' of 20000x16"));

    // Using it does not crash or try again; each refused use says so, and nothing is drawn.
    RenderTexture::setActive(&wide);
    // A target that cannot be created is not made active; the active target is null, which stands
    // for the screen.
    EXPECT_EQ(RenderTexture::active(), nullptr);
    Graphics::blit(nullptr, &wide);
    EXPECT_EQ(log.count(LogLevel::Error), 3u);  // create, then one line per refused use
    EXPECT_FALSE(wide.isCreated());
}

TEST_F(NullTest, InvalidSettingsFailCleanly) {
    struct Case {
        int width, height, depth, samples;
        const char* why;
    };
    const Case cases[] = {
        {0, 16, 0, 1, "at least 1"},
        {16, -1, 0, 1, "at least 1"},
        {16, 16, 8, 1, "depth buffer bits"},
        {16, 16, 0, 3, "sample count"},
    };
    for (const Case& c : cases) {
        // A fresh capture per case keeps an earlier case's message from satisfying this one.
        LogCapture log;
        RenderTexture rt(c.width, c.height, c.depth);
        // The result is ignored on purpose: the case with 3 samples is judged by what create()
        // reports.
        rt.setAntiAliasing(c.samples);
        EXPECT_FALSE(rt.create()) << c.why;
        EXPECT_TRUE(log.contains(LogLevel::Error, c.why)) << c.why;
    }
}

TEST_F(NullTest, SettingsChangeOnlyBeforeCreation) {
    RenderTexture rt(16, 16, 0);
    EXPECT_TRUE(rt.setUseMipMap(true));
    EXPECT_TRUE(rt.setAutoGenerateMips(false));
    ASSERT_TRUE(rt.create());
    LogCapture log;
    // A refused setter logs one error and leaves the old value in place.
    EXPECT_FALSE(rt.setWidth(32));
    EXPECT_EQ(rt.width(), 16);
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    rt.release();
    EXPECT_FALSE(rt.isCreated());
    // Release unlocks the settings again. The mipmap choices made before the first creation
    // survive both the release and the second creation.
    EXPECT_TRUE(rt.setWidth(32));
    EXPECT_TRUE(rt.create());
    EXPECT_EQ(rt.descriptor().width, 32);
    EXPECT_TRUE(rt.useMipMap());
    EXPECT_FALSE(rt.autoGenerateMips());
}

TEST_F(NullTest, DefaultReadWriteFollowsTheColourSpace) {
    QualitySettings& q = QualitySettings::current();
    // The colour space is shared by the whole process, so it is put back at the end for later
    // tests.
    const ColorSpace saved = q.activeColorSpace;
    struct Case {
        ColorSpace space;
        RenderTextureReadWrite readWrite;
        RenderTextureFormat format;
        bool sRGB;
    };
    // Default follows the colour space, and an explicit Linear or sRGB overrides it. The last row
    // shows the format having the final word: ARGBHalf stays non-sRGB even when sRGB is requested.
    const Case cases[] = {
        {ColorSpace::Gamma, RenderTextureReadWrite::Default, RenderTextureFormat::ARGB32, false},
        {ColorSpace::Linear, RenderTextureReadWrite::Default, RenderTextureFormat::ARGB32, true},
        {ColorSpace::Linear, RenderTextureReadWrite::Linear, RenderTextureFormat::ARGB32, false},
        {ColorSpace::Gamma, RenderTextureReadWrite::sRGB, RenderTextureFormat::Default, true},
        {ColorSpace::Linear, RenderTextureReadWrite::sRGB, RenderTextureFormat::ARGBHalf, false},
    };
    for (const Case& c : cases) {
        q.activeColorSpace = c.space;
        RenderTexture rt(8, 8, 0, c.format, c.readWrite);
        EXPECT_EQ(rt.sRGB(), c.sRGB) << static_cast<int>(c.readWrite);
    }
    q.activeColorSpace = saved;
}

TEST_F(GlesTest, ActiveTargetDefaultsToTheScreen) {
    EXPECT_EQ(RenderTexture::active(), nullptr);
    {
        RenderTexture rt(8, 8, 0);
        RenderTexture::setActive(&rt);
        EXPECT_EQ(RenderTexture::active(), &rt);
        // No create() was called, so making the texture active is what created it.
        EXPECT_TRUE(rt.isCreated());
    }
    EXPECT_EQ(RenderTexture::active(), nullptr);  // a destroyed target is not left active
}

TEST_F(GlesTest, MultisampledTextureResolvesWhenSampledOrRead) {
    RenderTexture msaa(16, 16, 24);
    // The sample count must be set before creation, since it is fixed from then on.
    ASSERT_TRUE(msaa.setAntiAliasing(4));
    ASSERT_TRUE(msaa.create());
    RenderTexture::setActive(&msaa);
    GL::clear(true, true, Color::red());

    RenderTexture plain(16, 16, 0);
    // Sampling the multisampled texture needs its samples resolved first; an unresolved source
    // would not give red.
    Graphics::blit(&msaa, &plain);
    auto copied = test::readBack(plain);
    EXPECT_TRUE(test::colorNear(test::at(copied, 16, 8, 8), test::kRed));

    RenderTexture::setActive(&msaa);
    // The texture was already resolved once as red. Drawing again must make that result stale, or
    // the read below would still find red.
    GL::clear(false, true, Color::green());
    auto direct = test::readBack(msaa);
    EXPECT_TRUE(test::colorNear(test::at(direct, 16, 3, 12), test::kGreen));
}

TEST_F(GlesTest, MipmappedAndHalfFloatTexturesRenderAndSample) {
    for (RenderTextureFormat format : {RenderTextureFormat::ARGB32,
                                       RenderTextureFormat::ARGBHalf,
                                       RenderTextureFormat::RGB565, RenderTextureFormat::R8}) {
        SCOPED_TRACE(toString(format));
        // Support for some formats varies by device, so an unsupported one is passed over instead
        // of failing.
        if (!device->supportsRenderTextureFormat(format)) continue;
        RenderTextureDescriptor d(32, 32, format, 16);
        d.useMipMap = true;
        RenderTexture rt(d);
        ASSERT_TRUE(rt.create());
        RenderTexture::setActive(&rt);
        // Red suits all four formats: R8 keeps just the red channel, and sampling it gives 0 for
        // green and blue and 1 for alpha.
        GL::clear(true, true, Color::red());
        RenderTexture out(4, 4, 0);
        // Shrinking 32 pixels to 4 is a factor of 8, the size of mip level 3, so levels not
        // refreshed after the clear could show here.
        Graphics::blit(&rt, &out);
        EXPECT_TRUE(test::colorNear(test::at(test::readBack(out), 4, 1, 1), test::kRed, 3));
    }
}

}  // namespace
}  // namespace lurk::engine
