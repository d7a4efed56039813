/*
 * Lends render textures out of a flat list of entries, each pairing an owned texture with the
 * normalised descriptor it was made for. get() takes the first idle entry with an equal key or
 * appends one, release() marks the entry idle and stamps it with the frame counter, and endFrame()
 * advances that counter and erases entries idle for too long. Ageing therefore depends on
 * endFrame() being called regularly. A separate function estimates device memory from a descriptor
 * alone.
 */
#include "engine/render/temporary_pool.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/render/device.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/quality_settings.h"

namespace lurk::engine {

namespace {

RenderTextureDescriptor normalised(RenderTextureDescriptor d) {
    // The format is resolved first because the sRGB test depends on the real format. Clearing a
    // flag that has no effect lets two requests that differ only in it share one texture.
    d.colorFormat = resolveFormat(d.colorFormat);
    if (!formatHasSRGB(d.colorFormat)) d.sRGB = false;
    return d;
}

void trace(TraceOp op, const RenderTexture* texture) {
    if (GraphicsTrace* t = activeTrace()) {
        TraceRecord r;
        r.op = op;
        r.texture = texture;
        r.descriptor = texture->descriptor();
        t->record(std::move(r));
    }
}

}  // namespace

TemporaryPool::~TemporaryPool() = default;

TemporaryPool& TemporaryPool::shared() {
    // Destroyed at exit with its textures; the texture registry is leaked on purpose, so their
    // destructors can still unregister.
    static TemporaryPool pool;
    return pool;
}

RenderTexture* TemporaryPool::get(const RenderTextureDescriptor& descriptor) {
    RenderTextureDescriptor key = normalised(descriptor);
    if (std::string why = validateDescriptor(key); !why.empty()) {
        Log::error("Cannot get a temporary render texture of " + std::to_string(key.width) +
                   "x" + std::to_string(key.height) + ": " + why);
        return nullptr;
    }
    // This pointer is good only within the call, since growing or erasing entries_ moves the
    // entries. The texture sits behind a unique_ptr, so the pointer given to the caller survives
    // such moves.
    Entry* entry = nullptr;
    for (Entry& e : entries_) {
        if (!e.inUse && e.key == key) {
            entry = &e;
            break;
        }
    }
    if (!entry) {
        Entry e;
        e.key = key;
        e.texture = std::make_unique<RenderTexture>(key);
        e.name = "TempBuffer " + std::to_string(++made_) + " " + std::to_string(key.width) +
                 "x" + std::to_string(key.height);
        entries_.push_back(std::move(e));
        entry = &entries_.back();
    }
    entry->inUse = true;
    // Pre-increment makes the first number 1, which leaves 0 free to mean "not from this pool" in
    // handOutOf().
    entry->handOut = ++handOuts_;
    RenderTexture* texture = entry->texture.get();
    // A texture comes out of the pool as a new one would: default name and sampling.
    texture->setName(entry->name);
    texture->setFilterMode(FilterMode::Bilinear);
    texture->setWrapMode(TextureWrapMode::Clamp);
    texture->create();
    trace(TraceOp::GetTemporary, texture);
    return texture;
}

RenderTexture* TemporaryPool::get(int width, int height, int depthBuffer,
                                  RenderTextureFormat format, RenderTextureReadWrite readWrite,
                                  int antiAliasing) {
    RenderTextureDescriptor d(width, height, format, depthBuffer);
    d.msaaSamples = antiAliasing;
    // Default follows the project's colour space: it asks for sRGB in Linear and not otherwise. An
    // explicit sRGB request holds in either, and a format without an sRGB form ignores both.
    d.sRGB = formatHasSRGB(format) &&
             (readWrite == RenderTextureReadWrite::sRGB ||
              (readWrite == RenderTextureReadWrite::Default &&
               QualitySettings::current().activeColorSpace == ColorSpace::Linear));
    return get(d);
}

// The entry is found by address, and a texture that is not found still has its name read for the
// message. The pointer must therefore refer to a live texture, not to one that endFrame() or
// clear() has freed.
void TemporaryPool::release(RenderTexture* texture) {
    if (!texture) return;
    for (Entry& e : entries_) {
        if (e.texture.get() != texture) continue;
        if (!e.inUse) {
            Log::error("Temporary render texture '" + texture->name() +
                       "' released twice; ignoring the second release");
            return;
        }
        trace(TraceOp::ReleaseTemporary, texture);
        e.inUse = false;
        e.releasedAtFrame = frame_;
        return;
    }
    Log::error("Render texture '" + texture->name() +
               "' was released to the temporary pool but does not come from it; ignored");
}

void TemporaryPool::endFrame() {
    ++frame_;
    // A setting of 0 or below counts as 1, which also keeps a negative value from becoming a huge
    // unsigned limit. With a limit of 15, a texture released while frame_ is 10 goes when frame_
    // reaches 25.
    auto limit = static_cast<std::uint64_t>(std::max(1, framesBeforeFree));
    std::erase_if(entries_, [&](const Entry& e) {
        return !e.inUse && frame_ - e.releasedAtFrame >= limit;
    });
}

// The counters keep running, so textures made later do not repeat earlier buffer numbers or
// hand-out numbers.
void TemporaryPool::clear() { entries_.clear(); }

std::size_t TemporaryPool::inUseCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.inUse; }));
}

bool TemporaryPool::owns(const RenderTexture* texture) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.texture.get() == texture; });
}

bool TemporaryPool::isInUse(const RenderTexture* texture) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.texture.get() == texture && e.inUse; });
}

std::uint64_t TemporaryPool::handOutOf(const RenderTexture* texture) const {
    for (const Entry& e : entries_) {
        if (e.texture.get() == texture) return e.handOut;
    }
    return 0;
}

// Counts idle textures too, as they hold their memory until they are freed.
std::size_t TemporaryPool::bytes() const {
    std::size_t total = 0;
    for (const Entry& e : entries_) total += estimatedBytes(e.key);
    return total;
}

// For example, 100x100 with 4-byte colour, 24-bit depth and 4 samples: 10000 * (4 + 4) * 4 =
// 320000 bytes, plus 40000 for the resolved colour, 360000 in all. Mipmaps would add 13333.
std::size_t estimatedBytes(const RenderTextureDescriptor& d) {
    std::size_t colour = 4;
    switch (resolveFormat(d.colorFormat)) {
        case RenderTextureFormat::ARGBHalf: colour = 8; break;
        case RenderTextureFormat::ARGBFloat: colour = 16; break;
        case RenderTextureFormat::RGB565: colour = 2; break;
        case RenderTextureFormat::R8: colour = 1; break;
        case RenderTextureFormat::RHalf: colour = 2; break;
        case RenderTextureFormat::RFloat: colour = 4; break;
        // Formats not listed keep the 4 bytes set above.
        default: break;
    }
    // 24-bit depth is stored with 8 bits of stencil or padding.
    const std::size_t depth = d.depthBufferBits == 0 ? 0 : d.depthBufferBits == 16 ? 2 : 4;
    // Negative sizes become 0 before the cast, which would otherwise turn them into enormous
    // values.
    const auto pixels = static_cast<std::size_t>(std::max(0, d.width)) *
                        static_cast<std::size_t>(std::max(0, d.height));
    const auto samples = static_cast<std::size_t>(std::max(1, d.msaaSamples));
    std::size_t bytes = pixels * (colour + depth) * samples;
    if (samples > 1) bytes += pixels * colour;  // the resolved texture that shaders sample
    // Each mip level has a quarter of the pixels of the one above, and 1/4 + 1/16 + ... approaches
    // 1/3.
    if (d.useMipMap) bytes += pixels * colour / 3;
    return bytes;
}

}  // namespace lurk::engine
