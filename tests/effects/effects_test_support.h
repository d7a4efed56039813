#pragma once

// Fixtures of the image-effect tests: a world on a null device (call sequences through the
// graphics trace) or on a GLES device (pixels), and helpers that describe trace records with
// the textures named by the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/null_device.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/render/temporary_pool.h"
#include "engine/render/texture2d.h"
#include "engine/scene/world.h"

namespace lurk::effects::test {

using namespace lurk::engine;

class EffectsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The device can be null here: creating it may have failed, or the test may have reset it.
        if (device) device->setTrace(nullptr);
        world_.reset();  // components first: they hold materials and textures
        // The active texture may belong to the pool, so it is deselected before the pool is
        // emptied.
        RenderTexture::setActive(nullptr);
        TemporaryPool::shared().clear();
        Shader::clearGlobals();
        device.reset();
    }

    // On failure device stays null and error holds the reason, so a caller that can fail has to
    // check device.
    void makeDevice(DeviceKind kind, int width = 64, int height = 48) {
        DeviceConfig config;
        config.screenWidth = width;
        config.screenHeight = height;
        auto made = createDevice(kind, config);
        device = std::move(made.device);
        error = made.error;
    }
    // The cast is unchecked: it holds only for a device made with DeviceKind::Null and not yet
    // reset.
    NullDevice& nullDevice() { return static_cast<NullDevice&>(*device); }

    // The world is made on first use, so a test can change or drop the device before any component
    // exists.
    World& world() {
        if (!world_) world_ = std::make_unique<World>();
        return *world_;
    }
    template <class T>
    T& addEffect() {
        // The world owns the component, so the reference dies with it. A test that loops adds
        // further objects to the same world.
        return world().createObject("Main Camera").addComponent<T>();
    }

    std::unique_ptr<Device> device;
    std::string error;
    std::unique_ptr<World> world_;
};

class NullEffectsTest : public EffectsTest {
protected:
    void SetUp() override { makeDevice(DeviceKind::Null); }
};

class GlesEffectsTest : public EffectsTest {
protected:
    void SetUp() override {
        makeDevice(DeviceKind::Gles);
        if (!device) {
            // FAIL and GTEST_SKIP return from this function only. A derived SetUp goes on running
            // and must test device itself.
            if (std::getenv("CI")) FAIL() << "No EGL device on CI: " << error;
            GTEST_SKIP() << "No EGL device can be created on this machine: " << error;
        }
    }
};

// Names for the textures of a trace: the ones the test knows, then the temporaries in the
// order they were taken (names given by the test, "T<n>" after those run out).
class TextureNames {
public:
    // A null texture may be given: the entry is never read, since the lookup answers null first.
    void name(const Texture* texture, std::string name) { names_[texture] = std::move(name); }
    void nameTemporaries(const GraphicsTrace& trace, const std::vector<std::string>& names) {
        std::size_t next = 0;
        for (const TraceRecord& r : trace.records) {
            // A texture that already has a name keeps it and uses up no entry of the list. With
            // names Q and B, three new textures become Q, B and T2.
            if (r.op != TraceOp::GetTemporary || names_.count(r.texture)) continue;
            names_[r.texture] = next < names.size() ? names[next] : "T" + std::to_string(next);
            ++next;
        }
    }
    std::string operator()(const Texture* texture) const {
        // Null means the screen as a blit target, but an unset texture property also prints as
        // "screen".
        if (!texture) return "screen";
        auto it = names_.find(texture);
        return it == names_.end() ? "?" : it->second;
    }

private:
    std::map<const Texture*, std::string> names_;
};

inline std::string number(float v) {
    // Four significant digits hide float rounding: 1 - 0.9f prints as 0.1, and 130 prints without
    // decimals.
    std::ostringstream out;
    out << std::setprecision(4) << v;
    return out.str();
}

// "get Q 480x270", "blit B>Q Hidden/LensEffects(Advance)#1", "taps A>A2 Hidden/LensEffects/Blur
// -0.5,-0.5 -0.5,0.5 0.5,0.5 0.5,-0.5", "set Hidden/LensEffects/Bloom _BloomIntensity=2".
inline std::string describe(const TraceRecord& r, const TextureNames& names) {
    std::ostringstream out;
    switch (r.op) {
        case TraceOp::GetTemporary:
            out << "get " << names(r.texture) << " " << r.descriptor.width << "x"
                << r.descriptor.height << " depth " << r.descriptor.depthBufferBits;
            break;
        case TraceOp::ReleaseTemporary:
            out << "release " << names(r.texture);
            break;
        case TraceOp::Blit:
            out << "blit " << names(r.source) << ">" << names(r.dest);
            // A plain copy has no material, so its pass number is left out too.
            if (!r.material.empty()) out << " " << r.material << "#" << r.pass;
            break;
        case TraceOp::BlitMultiTap:
            out << "taps " << names(r.source) << ">" << names(r.dest) << " " << r.material;
            for (const Vector2& t : r.taps) out << " " << number(t.x) << "," << number(t.y);
            break;
        case TraceOp::SetProperty:
            out << "set " << r.material << " " << r.property << "=";
            // The property's name decides which field of the record is printed. A texture property
            // without "Tex" in its name must be listed here, or it would print as a number.
            if (r.property.find("Tex") != std::string::npos || r.property == "_Lens" ||
                r.property == "_LensDirt" || r.property == "_LensDiffraction") {
                out << names(r.texture);
            } else if (r.property.find("Tint") != std::string::npos) {
                out << number(r.value.x) << "," << number(r.value.y) << "," << number(r.value.z)
                    << "," << number(r.value.w);
            } else {
                out << number(r.value.x);
            }
            break;
        default:
            out << toString(r.op);
    }
    return out.str();
}

// The records of the kinds a test of an effect's call sequence looks at, described.
inline std::vector<std::string> sequence(const GraphicsTrace& trace, const TextureNames& names) {
    std::vector<std::string> out;
    for (const TraceRecord& r : trace.records) {
        switch (r.op) {
            case TraceOp::GetTemporary:
            case TraceOp::ReleaseTemporary:
            case TraceOp::Blit:
            case TraceOp::BlitMultiTap:
            case TraceOp::SetProperty:
                out.push_back(describe(r, names));
                break;
            // Other kinds of record are dropped, so expected lists and indexes into them count
            // only the five kinds above.
            default:
                break;
        }
    }
    return out;
}

// A texture of the given size filled by `pixel(x, y)`, point-sampled, uploaded.
template <class F>
std::unique_ptr<Texture2D> makeImage(int width, int height, F pixel) {
    auto t = std::make_unique<Texture2D>(width, height, TextureFormat::RGBA32, false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) t->setPixel(x, y, pixel(x, y));
    }
    t->setFilterMode(FilterMode::Point);
    // The upload comes after the last setPixel, so that the device gets the finished picture.
    t->apply();
    return t;
}

// The lens tests' picture: bright spots, a bright corner, gradients and fine detail, at a size
// that no divisor splits evenly (322 x 190 gives a quarter of 80 x 47).
inline std::unique_ptr<Texture2D> makeLensTestPicture() {
    constexpr int w = 322;
    return makeImage(w, 190, [](int x, int y) {
        const int d1 = (x - 90) * (x - 90) + (y - 60) * (y - 60);
        const int d2 = (x - 250) * (x - 250) + (y - 150) * (y - 150);
        if (d1 < 120) return Color32{255, 255, 255, 255};
        if (d2 < 60) return Color32{255, 200, 80, 255};
        if (x > 300 && y < 20) return Color32{240, 250, 255, 255};  // a bright corner
        return Color32{static_cast<std::uint8_t>(x * 200 / w), static_cast<std::uint8_t>(y),
                       static_cast<std::uint8_t>(((x * 7) ^ (y * 13)) & 0xbf), 255};
    });
}

// A strong dirt texture and a diffraction pattern for the lens tests.
inline std::shared_ptr<Texture2D> makeLensTestDirt() {
    return makeImage(40, 24, [](int x, int y) {
        return Color32{static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 10), 90,
                       255};
    });
}
inline std::shared_ptr<Texture2D> makeLensTestDiffraction() {
    return makeImage(16, 16, [](int x, int y) {
        return ((x + y) % 4 == 0) ? Color32{200, 180, 255, 255} : Color32{20, 20, 20, 255};
    });
}

inline std::vector<Color32> readBack(RenderTexture& rt) {
    RenderTexture* previous = RenderTexture::active();
    // readPixels reads from the active render texture, so rt is made active for the read and the
    // previous one is put back.
    RenderTexture::setActive(&rt);
    Texture2D t(rt.width(), rt.height(), TextureFormat::RGBA32, false);
    t.readPixels({0, 0, static_cast<float>(rt.width()), static_cast<float>(rt.height())}, 0, 0);
    RenderTexture::setActive(previous);
    return t.getPixels32();
}

// Pixels lie row by row: with width 128, x 2 and y 1 give index 130. The width must be that of the
// image read, and nothing checks the range.
inline Color32 at(const std::vector<Color32>& pixels, int width, int x, int y) {
    return pixels[static_cast<std::size_t>(y * width + x)];
}

}  // namespace lurk::effects::test
