#pragma once

// Small value types shared by the render module's CPU objects and its device backends.

#include <cstdint>

namespace lurk::engine {

// Colour formats of render textures. `Default` and `DefaultHDR` stand for the engine's choice
// (ARGB32 and ARGBHalf) and are resolved with `resolveFormat` wherever a concrete format counts.
enum class RenderTextureFormat : std::uint8_t {
    ARGB32,      // 8 bits per channel, RGBA
    ARGBHalf,    // 16-bit float per channel; the default HDR format
    ARGBFloat,   // 32-bit float per channel
    RGB565,      // 16-bit packed colour, no alpha
    R8,          // one 8-bit channel
    RHalf,       // one 16-bit float channel
    RFloat,      // one 32-bit float channel
    Default,     // ARGB32
    DefaultHDR,  // ARGBHalf
};
inline constexpr int kRenderTextureFormatCount = 9;

constexpr RenderTextureFormat resolveFormat(RenderTextureFormat format) {
    if (format == RenderTextureFormat::Default) return RenderTextureFormat::ARGB32;
    if (format == RenderTextureFormat::DefaultHDR) return RenderTextureFormat::ARGBHalf;
    return format;
}
// Only the 8-bit RGBA format has an sRGB variant; the sRGB flag is ignored for the others.
constexpr bool formatHasSRGB(RenderTextureFormat format) {
    return resolveFormat(format) == RenderTextureFormat::ARGB32;
}
const char* toString(RenderTextureFormat format);

// How a render texture's colour is read and written: sRGB-encoded or linear; `Default` follows
// the quality settings' active colour space (sRGB when it is Linear, as engines do).
enum class RenderTextureReadWrite : std::uint8_t { Default, Linear, sRGB };

// Colour formats of CPU-side 2D textures (raw byte layout: tightly packed rows, bottom row first).
enum class TextureFormat : std::uint8_t {
    RGB24,   // 3 bytes per pixel: r, g, b
    RGBA32,  // 4 bytes per pixel: r, g, b, a
};
constexpr int bytesPerPixel(TextureFormat format) { return format == TextureFormat::RGB24 ? 3 : 4; }

enum class FilterMode : std::uint8_t { Point, Bilinear, Trilinear };
enum class TextureWrapMode : std::uint8_t { Repeat, Clamp, Mirror };

// Whether a pass wrote any pixel (Graphics::blitCountingPixels): Unknown where the device
// cannot tell at once.
enum class PixelsDrawn : std::uint8_t { Unknown, None, Some };

// Blend functions of a shader pass (source colour s, destination colour d):
//   Off       s
//   Alpha     s * s.a + d * (1 - s.a)
//   Additive  s * s.a + d
//   OneOne    s + d
enum class BlendMode : std::uint8_t { Off, Alpha, Additive, OneOne };
// Faces are front faces when their corners run clockwise on the screen (the engine's
// left-handed convention).
enum class CullMode : std::uint8_t { Off, Back, Front };

// Fixed-function state of one shader pass. The defaults are those of an opaque surface;
// full-screen passes usually switch depth test, depth write and culling off.
struct RenderState {
    BlendMode blend = BlendMode::Off;
    bool depthTest = true;   // less-or-equal against the depth buffer
    bool depthWrite = true;
    CullMode cull = CullMode::Back;
    constexpr bool operator==(const RenderState&) const = default;
};

enum class Topology : std::uint8_t { Triangles, Lines };

// A device resource: slot index plus generation, so that a stale handle is detected instead of
// reaching a recycled slot. Index 0 means none.
struct GpuHandle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    explicit constexpr operator bool() const { return index != 0; }
    constexpr bool operator==(const GpuHandle&) const = default;
};
struct TextureHandle : GpuHandle {};
struct ProgramHandle : GpuHandle {};
struct MeshHandle : GpuHandle {};

// Whole-pixel rectangle, x and y at the lower-left corner (row 0 is the bottom).
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    constexpr bool operator==(const PixelRect&) const = default;
};

}  // namespace lurk::engine
