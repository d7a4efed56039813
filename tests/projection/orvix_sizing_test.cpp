// Orvix: render target sizing, the temporary texture's lock and release, sampling density and
// the automatic factor and precision, on the null device.

#include <cmath>

#include "engine/render/graphics_trace.h"
#include "orvix_test_support.h"

namespace lurk::projection::test {
namespace {

TEST_F(OrvixTest, SizeStepClampsTheLongestSide) {
    struct Case {
        const char* name;
        int screenW, screenH;
        float factor;
        int firstW, firstH;
        float loweredFactor;
        int secondW, secondH;  // the next refresh: the product formula, then stable
    };
    // Landscape: 2400 x 8 = 19200 exceeds 16384, so both sides shrink by the same ratio, and 8640
    // x 16384 / 19200 = 7372.8 is cut to 7372. The factor becomes 16384.5 / 2400 = 6.826875. The
    // next refresh multiplies again: 16384.5 is cut to 16384 and 1080 x 6.826875 = 7373.03 to
    // 7373. The extra half keeps the long side from falling to 16383 through float error.
    const Case cases[] = {
        {"landscape", 2400, 1080, 8.0f, 16384, 7372, 6.826875f, 16384, 7373},
        {"portrait", 1080, 2400, 8.0f, 7372, 16384, 6.826875f, 7373, 16384},
        {"square", 3000, 3000, 6.0f, 16384, 16384, 16384.5f / 3000.0f, 16384, 16384},
        {"within bounds", 1920, 1080, 2.0f, 3840, 2160, 2.0f, 3840, 2160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeNullDevice(c.screenW, c.screenH);
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) { o.renderSizeFactor = c.factor; });
        // The activation refreshed once.
        EXPECT_EQ(orvix.RenderTargetWidth(), c.firstW);
        EXPECT_EQ(orvix.RenderTargetHeight(), c.firstH);
        EXPECT_FLOAT_EQ(orvix.renderSizeFactor, c.loweredFactor);
        // Clamping lowers the factor and the target size only; the base size must stay that of the
        // screen, since later refreshes multiply from it.
        EXPECT_EQ(orvix.RenderBaseWidth(), c.screenW);
        EXPECT_EQ(orvix.RenderBaseHeight(), c.screenH);
        // The first refresh may move the short side by a pixel, as from 7372 to 7373. The second
        // proves that the size and the factor then stay put instead of drifting with every
        // refresh.
        for (int refresh = 0; refresh < 2; ++refresh) {
            orvix.RefreshViewport();
            EXPECT_EQ(orvix.RenderTargetWidth(), c.secondW);
            EXPECT_EQ(orvix.RenderTargetHeight(), c.secondH);
            EXPECT_FLOAT_EQ(orvix.renderSizeFactor, c.loweredFactor);
        }
        ASSERT_NE(orvix.OrvixTexture(), nullptr);
        EXPECT_EQ(orvix.OrvixTexture()->width(), c.secondW);
        EXPECT_EQ(orvix.OrvixTexture()->height(), c.secondH);
    }
}

TEST_F(OrvixTest, LockTakesANamedPoolTextureForTheCamera) {
    Orvix& orvix = addOrvixCamera({}, "Main Camera");
    RenderTexture* t = orvix.OrvixTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(TemporaryPool::shared().owns(t));
    // The name carries the camera's object name and the size, so a size change should change the
    // name too. The checks that follow fix the defaults: 24 depth bits, one sample and no mipmaps.
    EXPECT_EQ(t->name(), "Orvix_RenderTexture for Main Camera 1920x1080 (fix=0)");
    EXPECT_EQ(t->depth(), 24);
    EXPECT_EQ(t->antiAliasing(), 1);
    EXPECT_FALSE(t->useMipMap());
    EXPECT_FALSE(t->autoGenerateMips());
    EXPECT_TRUE(t->isCreated());
    EXPECT_EQ(orvix.GetCamera()->targetTexture, t);
    EXPECT_TRUE(orvix.IsResolutionSupported());

    // The first unlock detaches the texture from the camera and gives it back to the pool. With
    // nothing left to release, the second returns false, so calling it again does no harm.
    EXPECT_TRUE(orvix.UnlockTemporary());
    EXPECT_EQ(orvix.GetCamera()->targetTexture, nullptr);
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
    EXPECT_FALSE(orvix.UnlockTemporary());
}

TEST_F(OrvixTest, TemporaryFormatFollowsTheSettings) {
    struct Case {
        const char* name;
        int quality;  // QualitySettings antiAliasing
        bool hdr;
        RenderTextureDepthBitCount depth;
        RenderTextureFormat format;
        int samples;
    };
    // HDR switches the colour format to ARGBHalf, and the depth comes from the camera's own
    // setting. Quality values 0 and 1 both give one sample, while from 2 upwards the value is used
    // as it is.
    const Case cases[] = {
        {"defaults", 0, false, RenderTextureDepthBitCount::DepthStencil24,
         RenderTextureFormat::ARGB32, 1},
        {"hdr, msaa 4, depth 16", 4, true, RenderTextureDepthBitCount::Depth16,
         RenderTextureFormat::ARGBHalf, 4},
        {"msaa 1 counts as off", 1, false, RenderTextureDepthBitCount::Depth32,
         RenderTextureFormat::ARGB32, 1},
        {"msaa 2, the smallest count kept", 2, false, RenderTextureDepthBitCount::DepthStencil24,
         RenderTextureFormat::ARGB32, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quality level is set before the camera exists, because activating the camera already
        // takes the temporary texture, with the sample count in force at that moment.
        QualitySettings::current().antiAliasing = c.quality;
        Orvix& orvix = addOrvixCamera([&](Camera& cam, Orvix& o) {
            cam.allowHDR = c.hdr;
            o.renderTextureDepthBits = c.depth;
        });
        EXPECT_EQ(orvix.RenderTargetMSAA(), c.samples);
        RenderTexture* t = orvix.OrvixTexture();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->format(), c.format);
        EXPECT_EQ(t->depth(), static_cast<int>(c.depth));
        EXPECT_EQ(t->antiAliasing(), c.samples);
        orvix.UnlockTemporary();
    }
}

TEST_F(OrvixTest, TargetTextureSetsTheSizeAndTheFormat) {
    // Depth 16, four samples and sRGB differ from what the camera takes by default, so finding
    // them on the temporary shows that they were copied from the target's description.
    RenderTextureDescriptor d(512, 256, RenderTextureFormat::ARGB32, 16);
    d.msaaSamples = 4;
    d.sRGB = true;
    RenderTexture target(d);
    Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
        o.targetTexture = &target;
        o.renderSizeFactor = 2.0f;
    });
    int w = 0, h = 0;
    // The final viewport size leaves the render factor out: it is the target's 512 x 256, while
    // the temporary is twice that, 1024 x 512.
    orvix.ComputeFinalViewportSize(w, h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
    RenderTexture* t = orvix.OrvixTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 1024);
    EXPECT_EQ(t->height(), 512);
    EXPECT_EQ(t->depth(), 16);
    EXPECT_EQ(t->antiAliasing(), 4);
    EXPECT_TRUE(t->sRGB());
    EXPECT_EQ(orvix.RenderTargetMSAA(), 4);
    // A complete frame locks and unlocks by itself, so nothing may remain in use afterwards.
    step();
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
}

TEST_F(OrvixTest, EmptyViewportTakesNoTexture) {
    LogCapture log;
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) { o.viewportRect = {0, 0, 0, 1}; });
    // One zero side is enough to skip the texture, although the height is still the full 1080.
    // This counts as nothing to draw, not as a failure: no error is logged and the resolution
    // still passes as supported.
    EXPECT_EQ(orvix.RenderTargetWidth(), 0);
    EXPECT_EQ(orvix.RenderTargetHeight(), 1080);
    EXPECT_EQ(orvix.OrvixTexture(), nullptr);
    EXPECT_EQ(orvix.GetCamera()->targetTexture, nullptr);
    step();
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
    EXPECT_TRUE(orvix.IsResolutionSupported());
}

TEST_F(OrvixTest, TextureTheDeviceRefusesIsReportedEveryFrame) {
    DeviceCaps caps = nullDevice().caps();
    // The limit is lowered before the camera is added, since activation already tries to create
    // the 1920 x 1080 texture and must meet the new limit.
    caps.maxTextureSize = 1024;
    nullDevice().setCaps(caps);
    LogCapture log;
    Orvix& orvix = addOrvixCamera();
    const char* message =
        "Orvix Error : Render Texture creation not supported, try a lower resolution than "
        "1920x1080 ?";
    EXPECT_EQ(log.count(LogLevel::Error, message), 1u);
    EXPECT_FALSE(orvix.IsResolutionSupported());
    EXPECT_EQ(orvix.OrvixTexture(), nullptr);
    EXPECT_EQ(orvix.GetCamera()->targetTexture, nullptr);
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
    step(2);
    // One message came from the activation and one from each of the two steps. Nothing suppresses
    // repeats, and a failed attempt leaves no texture behind in the pool.
    EXPECT_EQ(log.count(LogLevel::Error, message), 3u);
    // A smaller viewport fits again.
    orvix.viewportRect = {0, 0, 0.5f, 0.5f};
    step();
    // Half the screen is 960 x 540, which fits under 1024. The supported flag recovers on the next
    // refresh by itself, and the message count stays at three.
    EXPECT_TRUE(orvix.IsResolutionSupported());
    EXPECT_EQ(log.count(LogLevel::Error, message), 3u);
}

TEST_F(OrvixTest, UnlockReleasesALeftOverOrvixTempTarget) {
    Orvix& orvix = addOrvixCamera();
    // The camera's own temporary is given back first, so that the pool counts below concern only
    // the textures taken by the test.
    orvix.UnlockTemporary();
    TemporaryPool& pool = TemporaryPool::shared();
    RenderTexture* left = pool.get(64, 64);
    // The name is what marks the texture as releasable: the second one comes from the same pool
    // with the same size but without this name, and the unlock leaves it in use.
    left->setName("OrvixTemp 64x64");
    orvix.GetCamera()->targetTexture = left;
    orvix.UnlockTemporary();
    EXPECT_EQ(pool.inUseCount(), 0u);
    EXPECT_EQ(orvix.GetCamera()->targetTexture, nullptr);

    // Any other target is only cleared.
    RenderTexture* other = pool.get(64, 64);
    orvix.GetCamera()->targetTexture = other;
    orvix.UnlockTemporary();
    EXPECT_EQ(pool.inUseCount(), 1u);
    // The unlock did not release this one, so the test has to, or the shared pool would carry it
    // into later tests.
    pool.release(other);
}

TEST_F(OrvixTest, SampleCountIsTheSquaredFactorOverTheCentreScaling) {
    // The count is the square of factor over centre scaling. With a scaling of 1, factor 2 gives 4
    // samples, and asking for 9 sets the factor to its root, 3. The screenshot pair works the same
    // way on its own factor: 0.5 gives 0.25 and 16 gives 4.
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) { o.renderSizeFactor = 2.0f; });
    EXPECT_FLOAT_EQ(orvix.ProjectionMaxPixelScaling(), 1.0f);
    EXPECT_FLOAT_EQ(orvix.MinPixelSampleCount(), 4.0f);
    orvix.SetMinPixelSampleCount(9.0f);
    EXPECT_FLOAT_EQ(orvix.renderSizeFactor, 3.0f);
    orvix.screenshotRenderSizeFactor = 0.5f;
    EXPECT_FLOAT_EQ(orvix.ScreenshotMinPixelSampleCount(), 0.25f);
    orvix.SetScreenshotMinPixelSampleCount(16.0f);
    EXPECT_FLOAT_EQ(orvix.screenshotRenderSizeFactor, 4.0f);

    // On a mesh type the count is measured at the centre of the projection.
    orvix.projectionType = OrvixType::Stereospherical;
    // The type was changed on a live camera, so validate is called before the scaling is read.
    world().validate(orvix);
    const float s = orvix.ProjectionMaxPixelScaling();
    EXPECT_GT(s, 1.0f);
    // One sample per pixel means that the factor equals the scaling s itself, because (s / s)
    // squared is 1. The check above that s exceeds 1 keeps this from passing on an unscaled
    // projection.
    orvix.SetMinPixelSampleCount(1.0f);
    EXPECT_FLOAT_EQ(orvix.renderSizeFactor, s);
    EXPECT_NEAR(orvix.MinPixelSampleCount(), 1.0f, 1e-5f);
}

TEST_F(OrvixTest, AutomaticFactor) {
    struct Case {
        const char* name;
        OrvixType type;
        float intensity;
        float power;
        float expected;  // < 0: the centre scaling raised to the power
        const char* warning;
        bool error;
    };
    // The factor is the centre scaling s raised to the power. Power 200 runs far past the limit
    // and is held at 12, while power -1 gives 1 / s, below 1, which is kept. Fisheye logs an error
    // and keeps the starting 5. The escaped question marks in the last warning stop the compiler
    // from reading a trigraph.
    const Case cases[] = {
        {"linear", OrvixType::ObliqueOrthographic, 1.0f, 1.0f, 1.0f, nullptr, false},
        {"fisheye has no rule", OrvixType::VorlaneBuiltinFisheye, 1.0f, 1.0f, 5.0f, nullptr, true},
        {"one sample at the centre", OrvixType::Stereospherical, 1.0f, 1.0f, -1.0f, nullptr, false},
        {"capped at 12", OrvixType::Stereospherical, 1.0f, 200.0f, 12.0f,
         "Projection scale the viewport too much, some pixel will be downsampled.", false},
        {"below 1 is kept, with a warning", OrvixType::Stereospherical, 1.0f, -1.0f, -1.0f,
         "Abnormal projection pixel scaling (WTF?\?\?).", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
            o.projectionType = c.type;
            o.intensity = c.intensity;
            // No case computes 5, so a factor still at 5 can only mean that it was left untouched.
            o.renderSizeFactor = 5.0f;
        });
        // Opened after the camera is set up, so the counts cover the automatic factor alone.
        LogCapture log;
        const float s =
            c.type == OrvixType::Stereospherical ? orvix.GetStereoProjectionCenterScaling() : 1.0f;
        orvix.AutoRenderSizeFactor(c.power);
        const float expected = c.expected < 0.0f ? std::pow(s, c.power) : c.expected;
        EXPECT_NEAR(orvix.renderSizeFactor, expected, 1e-5f);
        if (c.warning) {
            EXPECT_EQ(log.count(LogLevel::Warning, c.warning), 1u);
        }
        EXPECT_EQ(log.count(LogLevel::Error, "Projection scale not computable."),
                  c.error ? 1u : 0u);
    }
}

TEST_F(OrvixTest, AutomaticPrecisionGrowsWithTheCentreScaling) {
    for (OrvixType type :
         {OrvixType::Pannini, OrvixType::AdaptivePannini, OrvixType::Stereospherical}) {
        SCOPED_TRACE(std::string(toString(type)));
        // Starts again for each type, because precision is compared only between rising
        // intensities of one projection.
        int previous = 0;
        for (float intensity : {0.0f, 0.25f, 0.5f, 1.0f}) {
            Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
                o.projectionType = type;
                o.intensity = intensity;
                // 100 lies outside the range of 4 to 32, so a call that changed nothing would fail
                // the upper bound.
                o.projectionPrecision = 100;
            });
            orvix.AutoProjectionPrecision();
            const int p = orvix.projectionPrecision;
            // No projection (centre scaling 1) needs the fewest cells; more magnification,
            // more cells, within 4 to 32.
            if (intensity == 0.0f) {
                EXPECT_EQ(p, 4);
            }
            EXPECT_GE(p, previous) << "intensity " << intensity;
            EXPECT_LE(p, 32);
            previous = p;
        }
        // Equal values are allowed from one intensity to the next, so a constant 4 would satisfy
        // the loop. This makes sure that the precision really grew by full intensity.
        EXPECT_GT(previous, 4);
    }
    // Types without a rule keep their precision.
    Orvix& linear = addOrvixCamera([](Camera&, Orvix& o) { o.projectionPrecision = 100; });
    linear.AutoProjectionPrecision();
    EXPECT_EQ(linear.projectionPrecision, 100);
}

}  // namespace
}  // namespace lurk::projection::test
