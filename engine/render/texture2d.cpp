/*
 * Keeps a texture's pixels in a CPU byte array and copies them to the device on request. Pixel
 * setters, raw loads and readPixels() change only that array; apply() creates the device texture
 * if the current device has none, then uploads the whole array. prepareForSampling() calls apply()
 * only when there is no valid device texture, so edits made after an upload stay invisible to
 * shaders until the caller applies them. A failed upload is remembered, which stops sampling from
 * retrying until apply() is called directly.
 */
#include "engine/render/texture2d.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/render/device.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/render_texture.h"

namespace lurk::engine {

namespace {

// readPixels() copies whole rows of Color32 into RGBA32 storage with memcpy and relies on this
// size.
static_assert(sizeof(Color32) == 4, "Color32 must match the RGBA32 byte layout");

// One buffer serves every readPixels() call and keeps its capacity, so repeated read-backs of
// similar size do not allocate. Its contents last only until the next call, and two calls must not
// run at once.
std::vector<Color32>& readScratch() {
    static std::vector<Color32> scratch;
    return scratch;
}

Texture2D& solid(Color32 c) {
    // Never deleted, so the reference stays good through static destruction. Nothing is uploaded
    // here; that happens at the first sampling.
    auto* t = new Texture2D(1, 1, TextureFormat::RGBA32, false);
    t->setPixel(0, 0, c);
    t->setName("Default texture");
    return *t;
}

}  // namespace

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : Texture(std::max(0, width), std::max(0, height), FilterMode::Bilinear,
              TextureWrapMode::Repeat),
      format_(format),
      mipmap_(mipChain) {
    if (width < 1 || height < 1) {
        Log::error("Texture2D of " + std::to_string(width) + "x" + std::to_string(height) +
                   " has no pixels; width and height must be at least 1");
        // One bad side empties both: 0x5 becomes 0x0. The pixel array is then empty, and apply()
        // can detect the case by testing the width alone.
        width_ = height_ = 0;
    }
    data_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) *
                     static_cast<std::size_t>(bytesPerPixel(format_)),
                 0);
}

Texture2D::~Texture2D() = default;

// Does no range check; callers must clamp or reject coordinates first. In an RGB24 texture 4
// pixels wide, (1, 2) gives (2 * 4 + 1) * 3 = 27.
std::size_t Texture2D::offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
            static_cast<std::size_t>(x)) *
           static_cast<std::size_t>(bytesPerPixel(format_));
}

Color32 Texture2D::getPixel(int x, int y) const {
    // Must come before the clamps: with no pixels the upper bound would be -1, below the lower
    // bound, which std::clamp does not allow.
    if (width_ == 0 || height_ == 0) return {0, 0, 0, 0};
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const std::uint8_t* p = &data_[offset(x, y)];
    // RGB24 stores no alpha, so its pixels read as opaque.
    if (format_ == TextureFormat::RGB24) return {p[0], p[1], p[2], 255};
    return {p[0], p[1], p[2], p[3]};
}

void Texture2D::setPixel(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = &data_[offset(x, y)];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    if (format_ == TextureFormat::RGBA32) p[3] = c.a;
}

std::vector<Color32> Texture2D::getPixels32() const {
    std::vector<Color32> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(x)] = getPixel(x, y);
        }
    }
    return out;
}

bool Texture2D::setPixels32(std::span<const Color32> colors) {
    std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    if (colors.size() != n) {
        Log::error("Texture2D '" + name() + "': setPixels32 got " +
                   std::to_string(colors.size()) + " colours for " + std::to_string(n) +
                   " pixels");
        return false;
    }
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            setPixel(x, y,
                     colors[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                            static_cast<std::size_t>(x)]);
        }
    }
    return true;
}

bool Texture2D::loadRawTextureData(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != data_.size()) {
        Log::error("Texture2D '" + name() + "': raw data of " + std::to_string(bytes.size()) +
                   " bytes does not fit " + std::to_string(width_) + "x" +
                   std::to_string(height_) + " pixels of " +
                   std::to_string(bytesPerPixel(format_)) + " bytes");
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), data_.begin());
    return true;
}

bool Texture2D::apply() {
    // An explicit call always gets a fresh attempt, whatever happened before.
    uploadFailed_ = false;
    Device* device = Device::current();
    std::string why;
    if (!device) why = "there is no graphics device";
    else if (width_ == 0) why = "it has no pixels";
    if (why.empty() && !gpu_.valid()) {
        // The old handle belongs to a device that is no longer current, so it is forgotten rather
        // than destroyed.
        gpu_ = {};
        TextureHandle h = device->createTexture2D(width_, height_, format_, mipmap_, why);
        if (h) {
            gpu_ = {h, device->serial()};
            // A new device texture has not received this object's filter and wrap modes; the flag
            // makes applySampler() below send them.
            samplerDirty_ = true;
        }
    }
    if (!gpu_.valid()) {
        uploadFailed_ = true;
        Log::error("Cannot upload Texture2D '" + name() + "' of " + std::to_string(width_) +
                   "x" + std::to_string(height_) + ": " + why);
        return false;
    }
    device->uploadTexture2D(gpu_.handle, data_);
    applySampler();
    return true;
}

void Texture2D::readPixels(Rect source, int destX, int destY) {
    Device* device = Device::current();
    RenderTexture* active = RenderTexture::active();
    int sourceWidth = active ? active->width() : (device ? device->screenWidth() : 0);
    int sourceHeight = active ? active->height() : (device ? device->screenHeight() : 0);
    // Fractions are dropped toward zero, so 2.9 becomes 2.
    int x = static_cast<int>(source.x), y = static_cast<int>(source.y);
    int w = static_cast<int>(source.width), h = static_cast<int>(source.height);

    // Cut the rectangle to what both the source and this texture hold.
    int x0 = std::max({x, 0, x - destX});
    int y0 = std::max({y, 0, y - destY});
    int x1 = std::min({x + w, sourceWidth, x + (width_ - destX)});
    int y1 = std::min({y + h, sourceHeight, y + (height_ - destY)});
    if (x0 != x || y0 != y || x1 != x + w || y1 != y + h) {
        Log::error("ReadPixels: rectangle (" + std::to_string(x) + ", " + std::to_string(y) +
                   ", " + std::to_string(w) + ", " + std::to_string(h) + ") at (" +
                   std::to_string(destX) + ", " + std::to_string(destY) +
                   ") reaches outside the source of " + std::to_string(sourceWidth) + "x" +
                   std::to_string(sourceHeight) + " or the texture of " +
                   std::to_string(width_) + "x" + std::to_string(height_) + "; cut to fit");
    }
    // Nothing left after the cut means no read and no trace record.
    if (x1 <= x0 || y1 <= y0 || !device) return;
    int cw = x1 - x0, ch = y1 - y0;
    auto& scratch = readScratch();
    scratch.resize(static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch));
    device->readPixels({x0, y0, cw, ch}, scratch);
    const bool rgba = format_ == TextureFormat::RGBA32;
    for (int row = 0; row < ch; ++row) {
        const Color32* from = &scratch[static_cast<std::size_t>(row) * static_cast<std::size_t>(cw)];
        // Whatever was cut from the left or bottom shifts the destination equally, so the
        // remaining pixels land where they would have without the cut. In the example above, x0 -
        // x = 2, and columns 2 to 7 are written.
        std::uint8_t* to = &data_[offset(destX + (x0 - x), destY + (y0 - y) + row)];
        if (rgba) {
            std::memcpy(to, from, static_cast<std::size_t>(cw) * sizeof(Color32));
            continue;
        }
        // RGB24 pixels are 3 bytes against 4 in the scratch buffer, so each is copied singly and
        // its alpha dropped.
        for (int col = 0; col < cw; ++col, to += 3) {
            to[0] = from[col].r;
            to[1] = from[col].g;
            to[2] = from[col].b;
        }
    }
    if (GraphicsTrace* trace = activeTrace()) {
        TraceRecord r;
        r.op = TraceOp::ReadPixels;
        r.texture = active;
        // The trace gets the rectangle actually read, not the one requested; a null texture stands
        // for the screen.
        r.rect = {x0, y0, cw, ch};
        trace->record(std::move(r));
    }
}

TextureHandle Texture2D::prepareForSampling() {
    if (!gpu_.valid()) {
        // The flag is tested first, so a texture that cannot be uploaded logs its error once
        // rather than at every draw.
        if (uploadFailed_ || !apply()) return {};
    }
    // Sends filter or wrap changes made since the upload; right after a successful apply() it has
    // nothing to do.
    applySampler();
    return gpu_.handle;
}

Texture2D& Texture2D::white() {
    static Texture2D& t = solid({255, 255, 255, 255});
    return t;
}
Texture2D& Texture2D::black() {
    static Texture2D& t = solid({0, 0, 0, 255});
    return t;
}
Texture2D& Texture2D::gray() {
    static Texture2D& t = solid({128, 128, 128, 255});
    return t;
}

}  // namespace lurk::engine
