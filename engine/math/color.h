/*
 * Does colour arithmetic in floats and packs the result into bytes for storage. The operators
 * leave channels unclamped and lerp limits only its weight, so values can leave [0, 1] until
 * toColor32 forces them back.
 */
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/math/mathf.h"
#include "engine/math/vector4.h"

namespace lurk::engine {

// A colour with float channels, nominally in [0, 1] (HDR values may exceed 1).
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    // Not red plus green: toColor32 turns this into 255, 235, 4, 255.
    static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    constexpr Vector4 toVector4() const { return {r, g, b, a}; }
    // Alpha is scaled too, so white * 0.5f is also half transparent.
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr bool operator==(const Color&) const = default;
};

inline Color lerp(Color x, Color y, float t) {
    t = clamp01(t);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

// An 8-bit-per-channel colour as stored in RGBA32 textures.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr bool operator==(const Color32&) const = default;
};

inline Color32 toColor32(Color c) {
    auto q = [](float v) {
        // The clamp must come before the cast: 1.5 would otherwise round to 383 and wrap to 127.
        // lround takes halves away from zero, so 0.5 becomes 127.5 and then 128.
        return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f));
    };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

}  // namespace lurk::engine
