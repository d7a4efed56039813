#pragma once

// The pool of temporary render textures that cameras and image effects take for a frame.
//
//   RenderTexture* half = TemporaryPool::shared().get(w / 2, h / 2);
//   ...draw into it...
//   TemporaryPool::shared().release(half);
//
// Ownership: the pool owns every texture it hands out. get() returns a non-owning pointer
// that stays valid until the caller passes it to release(); after that the pool may hand the
// same texture to the next caller that asks for an equal descriptor, or free it. Callers never
// delete pool textures.
//
// Reuse: get() hands back a released texture whose descriptor equals the request (formats
// compared after resolving Default/DefaultHDR, the sRGB flag only for ARGB32); otherwise it
// makes a new one. A texture handed out is created on the device when possible; when the
// device refuses (too large, unsupported format) it comes back not created, an error logged,
// and must still be released.
//
// Freeing: endFrame() (called once per world step) frees every released texture that no get()
// has reused for `framesBeforeFree` frames (15 by default): it goes at the 15th endFrame()
// after its release.
//
// Misuse is logged at error level and ignored: releasing a texture twice, or one that did not
// come from this pool. Releasing null does nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/render_texture.h"

namespace lurk::engine {

class TemporaryPool {
public:
    static constexpr int kDefaultFramesBeforeFree = 15;

    // [Units: frames] [Limit: >= 1] how long a released texture may wait for reuse.
    int framesBeforeFree = kDefaultFramesBeforeFree;

    TemporaryPool() = default;
    TemporaryPool(const TemporaryPool&) = delete;
    TemporaryPool& operator=(const TemporaryPool&) = delete;
    ~TemporaryPool();

    // The engine's pool.
    static TemporaryPool& shared();

    // Null only for a descriptor that describes no texture (see validateDescriptor).
    RenderTexture* get(const RenderTextureDescriptor& descriptor);
    // [Units: pixels] width, height; depthBuffer 0/16/24/32; antiAliasing 1/2/4/8.
    RenderTexture* get(int width, int height, int depthBuffer = 0,
                       RenderTextureFormat format = RenderTextureFormat::Default,
                       RenderTextureReadWrite readWrite = RenderTextureReadWrite::Default,
                       int antiAliasing = 1);
    void release(RenderTexture* texture);

    void endFrame();
    // Frees every texture, those in use included (their holders' pointers then dangle): for
    // shutting down or between tests.
    void clear();

    std::size_t size() const { return entries_.size(); }
    std::size_t inUseCount() const;
    bool owns(const RenderTexture* texture) const;
    // Whether the texture is the pool's and handed out now.
    bool isInUse(const RenderTexture* texture) const;
    // A number that changes at every get() that hands this texture out (0 for a texture that is
    // not the pool's): whether a texture was taken anew between two looks at it.
    std::uint64_t handOutOf(const RenderTexture* texture) const;
    // What the pool's textures occupy on the device, colour and depth, multisampling included
    // (an estimate: drivers pad and align). [Units: bytes]
    std::size_t bytes() const;

private:
    struct Entry {
        std::unique_ptr<RenderTexture> texture;
        RenderTextureDescriptor key;
        std::string name;  // the name it gets back at every get()
        bool inUse = false;
        std::uint64_t releasedAtFrame = 0;
        std::uint64_t handOut = 0;
    };

    std::vector<Entry> entries_;
    std::uint64_t frame_ = 0;
    std::uint64_t made_ = 0;
    std::uint64_t handOuts_ = 0;
};

// What a render texture of that descriptor occupies on the device: colour, depth and stencil,
// times its samples, plus the resolved colour of a multisampled one and its mipmaps (an
// estimate). [Units: bytes]
std::size_t estimatedBytes(const RenderTextureDescriptor& descriptor);

}  // namespace lurk::engine
