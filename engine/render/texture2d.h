#pragma once

// 2D textures with their pixels on the CPU: content images, read-back results, screenshots.
//
// Pixel layout: rows bottom first (row 0 is the bottom of the picture, as GL stores textures
// and as readPixels returns them), tightly packed, RGB24 = 3 bytes (r, g, b) and RGBA32 =
// 4 bytes (r, g, b, a) per pixel. getRawTextureData() exposes exactly these bytes.
//
// Changes to the pixels reach the device at apply(); a texture that was never applied is
// uploaded when it is first sampled.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/texture.h"

namespace lurk::engine {

class Texture2D final : public Texture {
public:
    // [Units: pixels] [Limit: 1 .. device max texture size] Pixels start as transparent black.
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32,
              bool mipChain = true);
    ~Texture2D() override;

    TextureFormat format() const { return format_; }
    bool mipmap() const { return mipmap_; }

    // Coordinates outside the texture are clamped to its edge.
    Color32 getPixel(int x, int y) const;
    // Coordinates outside the texture are ignored. RGB24 drops alpha.
    void setPixel(int x, int y, Color32 color);
    std::vector<Color32> getPixels32() const;
    // Needs width * height colours, bottom row first; otherwise logs an error and returns false.
    bool setPixels32(std::span<const Color32> colors);

    std::span<const std::uint8_t> getRawTextureData() const { return data_; }
    // The same bytes, writable in place (a decoder fills them without a second buffer); the
    // changes reach the device at apply() like any other.
    std::span<std::uint8_t> getRawTextureData() { return data_; }
    // Needs exactly width * height * bytes-per-pixel bytes; otherwise logs an error and
    // returns false, leaving the pixels unchanged.
    bool loadRawTextureData(std::span<const std::uint8_t> bytes);

    // Uploads the pixels to the device (and rebuilds the mipmaps). False, with an error
    // logged, when there is no device or it refuses the texture.
    bool apply();

    // Copies `source` (pixels of the active render texture, or of the screen when none is
    // active; x, y at the lower left) into this texture at (destX, destY). Rows keep the GL
    // order: the source's bottom row lands on row destY. A rectangle reaching outside the
    // source or this texture is cut to fit, with an error logged. The pixels change on the
    // CPU at once; call apply() to upload them.
    void readPixels(Rect source, int destX, int destY);

    // 1x1 textures that shaders sample where no texture was given.
    static Texture2D& white();
    static Texture2D& black();
    static Texture2D& gray();

    bool isRenderTexture() const override { return false; }
    TextureHandle prepareForSampling() override;

private:
    std::size_t offset(int x, int y) const;

    TextureFormat format_;
    bool mipmap_;
    std::vector<std::uint8_t> data_;
    bool uploadFailed_ = false;  // apply() failed; sampling stays quiet until the next apply()
};

}  // namespace lurk::engine
