#pragma once

// Scalar helpers with the engine's conventions: 32-bit floats, angles in degrees at the designer
// level and radians inside the maths, and the exact conversion constants the game relies on.

#include <algorithm>
#include <cmath>

namespace lurk::engine {

inline constexpr float kPi = 3.14159265f;
// The float nearest to pi/2 lies just above it; code that relies on tan(kHalfPi) being large and
// negative rather than infinite uses this literal.
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kDeg2Rad = 0.017453292f;
inline constexpr float kRad2Deg = 57.29578f;
inline constexpr float kEpsilon = 1.1754944e-38f;
// A vector whose length is at or below this normalises to zero.
inline constexpr float kNormalizeEpsilon = 0.00001f;

inline float clamp(float value, float min, float max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}
inline int clamp(int value, int min, int max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}
inline float clamp01(float value) { return clamp(value, 0.0f, 1.0f); }

// A float to int conversion that is defined for every float: truncation toward zero like a
// cast inside the int range, the nearest end of the range outside it, and 0 for NaN.
inline int saturatingInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(value);
}

// Linear interpolation with t clamped to [0, 1].
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float inverseLerp(float a, float b, float value) {
    return a != b ? clamp01((value - a) / (b - a)) : 0.0f;
}

// t wrapped into [0, length).
inline float repeat(float t, float length) {
    return clamp(t - std::floor(t / length) * length, 0.0f, length);
}
// t bouncing between 0 and length.
inline float pingPong(float t, float length) {
    t = repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}
// Hermite interpolation between from and to, with t clamped to [0, 1].
inline float smoothStep(float from, float to, float t) {
    t = clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}
inline float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
// Shortest signed difference between two angles in degrees, in [-180, 180].
inline float deltaAngle(float current, float target) {
    float delta = repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}
inline float sign(float value) { return value >= 0.0f ? 1.0f : -1.0f; }
inline bool approximately(float a, float b) {
    return std::fabs(b - a) <
           std::max(0.000001f * std::max(std::fabs(a), std::fabs(b)), kEpsilon * 8.0f);
}
inline bool isFinite(float value) { return std::isfinite(value); }

}  // namespace lurk::engine
