#pragma once

// Render textures: colour (and optionally depth) targets that cameras, blits and immediate-mode
// drawing write and that shaders sample.
//
// Orientation: row 0 of a render texture is the bottom of the picture (v = 0 at the bottom).
// Camera renders and blits keep images upright; see docs/rendering.md for the device convention
// of immediate-mode drawing into textures.
//
// Lifetime: a RenderTexture object is plain CPU state until create() (or first use) asks the
// device for the GPU side. create() fails cleanly (false, isCreated() stays false, an error is
// logged) when the device refuses: size beyond its limits, an unsupported format, a bad depth
// or sample count.

#include <memory>
#include <string>

#include "engine/render/render_types.h"
#include "engine/render/texture.h"

namespace lurk::engine {

struct RenderTextureDescriptor {
    int width = 0;   // [Units: pixels] [Limit: 1 .. device max texture size]
    int height = 0;  // [Units: pixels] [Limit: 1 .. device max texture size]
    RenderTextureFormat colorFormat = RenderTextureFormat::ARGB32;
    int depthBufferBits = 0;  // [Limit: 0, 16, 24 or 32 (24-bit depth + 8-bit stencil)]
    bool sRGB = false;        // only meaningful for ARGB32
    int msaaSamples = 1;      // [Limit: 1, 2, 4 or 8; lowered to the device maximum]
    bool useMipMap = false;
    bool autoGenerateMips = true;  // rebuild mipmaps when the texture is next sampled

    constexpr RenderTextureDescriptor() = default;
    constexpr RenderTextureDescriptor(int w, int h,
                                      RenderTextureFormat format = RenderTextureFormat::Default,
                                      int depth = 0)
        : width(w), height(h), colorFormat(resolveFormat(format)), depthBufferBits(depth) {}

    constexpr bool operator==(const RenderTextureDescriptor&) const = default;
};

// Returns why the descriptor cannot describe any texture (empty when it can), independent of
// the device: sizes below 1, depth bits other than 0/16/24/32, samples other than 1/2/4/8.
std::string validateDescriptor(const RenderTextureDescriptor& descriptor);

class RenderTexture;

// The depth attachment of a render texture seen as a texture: window depth (0 near, 1 far, as
// the depth buffer stores it) in .r, sampled nearest. It lives as long as its render texture.
class RenderTextureDepth final : public Texture {
public:
    explicit RenderTextureDepth(RenderTexture& owner);
    RenderTexture& owner() const { return owner_; }
    bool isRenderTexture() const override { return false; }
    TextureHandle prepareForSampling() override;

private:
    RenderTexture& owner_;
};

class RenderTexture final : public Texture {
public:
    // A texture of that size, depth bits and format. `readWrite` Default follows the quality
    // settings' active colour space (sRGB when Linear).
    RenderTexture(int width, int height, int depthBits,
                  RenderTextureFormat format = RenderTextureFormat::Default,
                  RenderTextureReadWrite readWrite = RenderTextureReadWrite::Default);
    explicit RenderTexture(const RenderTextureDescriptor& descriptor);
    ~RenderTexture() override;

    // Creates the GPU side; true when the texture is (now) created.
    bool create();
    bool isCreated() const;
    // Frees the GPU side; the CPU settings stay and create() may be called again.
    void release();

    const RenderTextureDescriptor& descriptor() const { return descriptor_; }
    int depth() const { return descriptor_.depthBufferBits; }
    RenderTextureFormat format() const { return descriptor_.colorFormat; }
    bool sRGB() const { return descriptor_.sRGB; }
    int antiAliasing() const { return descriptor_.msaaSamples; }
    bool useMipMap() const { return descriptor_.useMipMap; }
    bool autoGenerateMips() const { return descriptor_.autoGenerateMips; }

    // Settings that only change before creation; on a created texture they log an error and
    // change nothing (returning false).
    bool setWidth(int width);
    bool setHeight(int height);
    bool setDepth(int depthBits);
    bool setFormat(RenderTextureFormat format);
    bool setAntiAliasing(int samples);
    bool setUseMipMap(bool use);
    bool setAutoGenerateMips(bool generate);
    bool setDescriptor(const RenderTextureDescriptor& descriptor);

    // The render target of drawing: a render texture, or null for the screen. Making a texture
    // active creates it when needed (on failure the screen stays active and an error is
    // logged) and resets the viewport to the whole target.
    static RenderTexture* active();
    static void setActive(RenderTexture* texture);

    bool isRenderTexture() const override { return true; }
    TextureHandle prepareForSampling() override;
    // The device target, creating the texture when needed; none on failure.
    TextureHandle prepareForRendering();

    // What drawing into this texture left in its depth attachment, as a texture shaders may
    // sample; null where the device cannot sample it (no depth, multisampled, no device
    // support). Creates the texture when needed.
    Texture* depthTexture();

private:
    bool changeBeforeCreate(const char* what);
    // Creation on first use; after a failure it stays quiet until the settings change or
    // create() is called again, so a bad texture logs once rather than every frame.
    bool createOnUse();

    RenderTextureDescriptor descriptor_;
    bool createFailed_ = false;
    std::unique_ptr<RenderTextureDepth> depthView_;  // made on first use, kept for reuse
};

}  // namespace lurk::engine
