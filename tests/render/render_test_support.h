#pragma once

// Fixtures for render tests: a GLES device for pixel tests (skipped with a message where no
// EGL device can be made, but failing when CI is set) and a null device for logic tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/render/temporary_pool.h"
#include "engine/render/texture2d.h"

namespace lurk::engine::test {

class DeviceTest : public ::testing::Test {
protected:
    void TearDown() override {
        RenderTexture::setActive(nullptr);
        TemporaryPool::shared().clear();
        Shader::clearGlobals();
        GL::setWireframe(false);
        GL::setInvertCulling(false);
        device.reset();
    }
    std::unique_ptr<Device> device;
};

class GlesTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceConfig config;
        config.screenWidth = 64;
        config.screenHeight = 48;
        auto made = createDevice(DeviceKind::Gles, config);
        if (!made.device) {
            if (std::getenv("CI")) FAIL() << "No EGL device on CI: " << made.error;
            GTEST_SKIP() << "No EGL device can be created on this machine: " << made.error;
        }
        device = std::move(made.device);
    }
};

class NullTest : public DeviceTest {
protected:
    void SetUp() override { device = createDevice(DeviceKind::Null).device; }
};

// The pixels of the active render texture (or the screen), bottom row first.
inline std::vector<Color32> readActive(int width, int height) {
    Texture2D t(width, height, TextureFormat::RGBA32, false);
    t.readPixels({0, 0, static_cast<float>(width), static_cast<float>(height)}, 0, 0);
    return t.getPixels32();
}

inline std::vector<Color32> readBack(RenderTexture& rt) {
    RenderTexture* previous = RenderTexture::active();
    RenderTexture::setActive(&rt);
    auto pixels = readActive(rt.width(), rt.height());
    RenderTexture::setActive(previous);
    return pixels;
}

inline Color32 at(const std::vector<Color32>& pixels, int width, int x, int y) {
    return pixels[static_cast<std::size_t>(y * width + x)];
}

inline bool near(Color32 a, Color32 b, int tolerance = 2) {
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(a.r, b.r) <= tolerance && d(a.g, b.g) <= tolerance && d(a.b, b.b) <= tolerance &&
           d(a.a, b.a) <= tolerance;
}

inline ::testing::AssertionResult colorNear(Color32 actual, Color32 expected,
                                            int tolerance = 2) {
    if (near(actual, expected, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b)
           << ", " << int(actual.a) << ") is not (" << int(expected.r) << ", "
           << int(expected.g) << ", " << int(expected.b) << ", " << int(expected.a) << ")";
}

constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kGreen{0, 255, 0, 255};

// A texture whose top half is red and bottom half green (row 0 is the bottom).
inline std::unique_ptr<Texture2D> redTopTexture(int width, int height) {
    auto t = std::make_unique<Texture2D>(width, height, TextureFormat::RGBA32, false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) t->setPixel(x, y, y >= height / 2 ? kRed : kGreen);
    }
    t->setFilterMode(FilterMode::Point);
    t->apply();
    return t;
}

}  // namespace lurk::engine::test
