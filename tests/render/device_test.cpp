/*
 * Exercises device creation, capability limits and the tie between resources and the current
 * device. The null device keeps sizes and limits but no pixels, so it can test refusals without a
 * GPU. The factory tests accept a backend that cannot start, provided it returns an error and logs
 * it. The GLES tests use the fixture's device, and one destroys it midway to see what its textures
 * report.
 */
#include "engine/render/device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/render/graphics.h"
#include "engine/render/null_device.h"
#include "engine/render/screen.h"
#include "render_test_support.h"

namespace lurk::engine {
namespace {

using test::GlesTest;
using test::NullTest;

TEST_F(NullTest, KeepsSizesAndReadsZeros) {
    ASSERT_TRUE(device);
    EXPECT_EQ(device->kind(), DeviceKind::Null);
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(Screen::height(), 720);

    RenderTexture rt(640, 480, 24, RenderTextureFormat::ARGBHalf);
    ASSERT_TRUE(rt.create());
    EXPECT_TRUE(rt.isCreated());
    EXPECT_EQ(rt.width(), 640);
    EXPECT_EQ(rt.height(), 480);
    EXPECT_EQ(rt.format(), RenderTextureFormat::ARGBHalf);
    EXPECT_EQ(rt.depth(), 24);

    RenderTexture::setActive(&rt);
    GL::clear(true, true, Color::red());
    Texture2D read(4, 4, TextureFormat::RGBA32, false);
    // A non-zero pixel is planted first, so the zeros below prove that readPixels overwrote the
    // texture, and the red clear shows that nothing drawn is stored.
    read.setPixel(1, 1, {9, 9, 9, 9});
    read.readPixels({0, 0, 4, 4}, 0, 0);
    for (Color32 c : read.getPixels32()) EXPECT_EQ(c, (Color32{0, 0, 0, 0}));

    EXPECT_TRUE(Screen::setSize(320, 200));
    EXPECT_EQ(Screen::width(), 320);
    EXPECT_FALSE(Screen::setSize(0, 200));
}

TEST_F(NullTest, CapabilitiesAndFormatsAreSettable) {
    auto* null = static_cast<NullDevice*>(device.get());
    EXPECT_TRUE(Graphics::supportsImageEffects());
    null->setCaps({.maxTextureSize = 1024, .maxMsaaSamples = 1, .supportsImageEffects = false});
    EXPECT_FALSE(Graphics::supportsImageEffects());

    null->setFormatSupported(RenderTextureFormat::ARGBHalf, false);
    // DefaultHDR resolves to ARGBHalf, so switching off the concrete format also switches off the
    // alias.
    EXPECT_FALSE(device->supportsRenderTextureFormat(RenderTextureFormat::DefaultHDR));
    LogCapture log;
    RenderTexture hdr(16, 16, 0, RenderTextureFormat::DefaultHDR);
    EXPECT_FALSE(hdr.create());
    // 2048 is over the 1024 limit set above, while the default format is still supported, so size
    // alone causes this refusal.
    RenderTexture big(2048, 16, 0);
    EXPECT_FALSE(big.create());
    EXPECT_EQ(log.count(LogLevel::Error), 2u);
}

TEST(DeviceFactory, EveryKindGivesItsDeviceOrSaysWhyNot) {
    for (DeviceKind kind : {DeviceKind::Null, DeviceKind::Gles, DeviceKind::GlesWindow}) {
        SCOPED_TRACE(toString(kind));
        LogCapture log;
        DeviceConfig config;
        config.screenWidth = 32;
        config.screenHeight = 32;
        // GLES kinds may fail on a machine without a usable driver; the test then takes the else
        // branch, where the null kind is not allowed to end up.
        DeviceResult made = createDevice(kind, config);
        if (made.device) {
            EXPECT_EQ(made.device->kind(), kind);
            EXPECT_EQ(Device::current(), made.device.get());
            EXPECT_FALSE(made.device->description().empty());
            // Destroying the device must clear the current pointer, or the next kind in the loop
            // would start with a dangling one.
            made.device.reset();
            EXPECT_EQ(Device::current(), nullptr);
        } else {
            EXPECT_FALSE(made.error.empty());
            EXPECT_TRUE(log.contains(LogLevel::Error, made.error));
            EXPECT_NE(kind, DeviceKind::Null);
        }
    }
}

// Without a display SDL offers drivers that show nothing; a window there would run a game nobody
// can see or quit, so the window device refuses them and says why.
TEST(DeviceFactory, AWindowNobodyCanSeeIsRefused) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    LogCapture log;
    DeviceConfig config;
    config.screenWidth = 32;
    config.screenHeight = 32;
    // SDL picks its video driver from the environment, so the variable has to be set before this
    // call and is removed right after it to leave later tests unaffected.
    DeviceResult made = createDevice(DeviceKind::GlesWindow, config);
    ::unsetenv("SDL_VIDEODRIVER");
    EXPECT_FALSE(made.device);
    EXPECT_NE(made.error.find("offscreen"), std::string::npos) << made.error;
    EXPECT_TRUE(log.contains(LogLevel::Error, made.error));
}

TEST(DeviceFactory, RefusesAnEmptyScreen) {
    LogCapture log;
    DeviceConfig config;
    config.screenWidth = 0;
    // Only the width was changed; the height keeps its default of 720, hence the "0x720" expected
    // in the log.
    DeviceResult made = createDevice(DeviceKind::Null, config);
    EXPECT_FALSE(made.device);
    EXPECT_TRUE(log.contains(LogLevel::Error, "0x720"));
}

TEST_F(GlesTest, ReportsItsLimits) {
    const DeviceCaps& caps = device->caps();
    EXPECT_GE(caps.maxTextureSize, 2048);
    EXPECT_GE(caps.maxMsaaSamples, 1);
    EXPECT_TRUE(caps.supportsImageEffects);
    EXPECT_TRUE(device->supportsRenderTextureFormat(RenderTextureFormat::ARGB32));
    EXPECT_TRUE(device->supportsRenderTextureFormat(RenderTextureFormat::R8));
    EXPECT_EQ(Screen::width(), 64);
    EXPECT_EQ(Screen::height(), 48);
}

TEST_F(GlesTest, ResourcesOfADestroyedDeviceReadAsAbsent) {
    RenderTexture rt(8, 8, 0);
    ASSERT_TRUE(rt.create());
    // The texture object outlives its device here. It must notice that its GPU storage is gone,
    // and the active target must fall back to null.
    device.reset();
    EXPECT_FALSE(rt.isCreated());
    EXPECT_EQ(RenderTexture::active(), nullptr);

    device = createDevice(DeviceKind::Null).device;
    // A new current device does not revive the old storage; the texture stays absent until
    // create() is called again, which then builds it on the new device.
    EXPECT_FALSE(rt.isCreated());
    EXPECT_TRUE(rt.create());
}

}  // namespace
}  // namespace lurk::engine
