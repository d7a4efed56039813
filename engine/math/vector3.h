/*
 * Plain float arithmetic on three components, passed and returned by value. The struct holds the
 * operators, and the free functions below are built from them for products, interpolation,
 * stepping, angles and projection. normalized, moveTowards, angle and project test the length they
 * divide by and fall back to a fixed result for degenerate input, while operator/ divides by
 * whatever it is given.
 */
#pragma once

#include <cmath>

#include "engine/math/mathf.h"
#include "engine/math/vector2.h"

namespace lurk::engine {

// A 3-vector in the left-handed world frame: x right, y up, z forward.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}  // NOLINT: as the engine promotes

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }

    // An index other than 0 or 1 selects z; there is no range check.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr Vector2 xy() const { return {x, y}; }

    float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Unit vector, or zero when the length is at or below 0.00001 (or not a number).
    Vector3 normalized() const {
        float m = magnitude();
        return m > kNormalizeEpsilon ? Vector3{x / m, y / m, z / m} : zero();
    }
    void normalize() { *this = normalized(); }

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    Vector3& operator/=(float s) { return *this = *this / s; }
    // Compares exactly, component by component, so a rounding difference makes two vectors unequal
    // and a vector holding NaN does not equal itself.
    constexpr bool operator==(const Vector3&) const = default;
};

constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }
constexpr float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Order sets the sign: cross(right, up) is (0, 0, 1), forward, and cross(up, right) is back.
constexpr Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vector3 scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
// fmin and fmax pick the other operand when one is NaN, so a NaN component does not spread here.
inline Vector3 min(Vector3 a, Vector3 b) {
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
}
inline Vector3 max(Vector3 a, Vector3 b) {
    return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
}
// Linear interpolation with t clamped to [0, 1].
inline Vector3 lerp(Vector3 a, Vector3 b, float t) {
    t = clamp01(t);
    return a + (b - a) * t;
}
// t outside [0, 1] extrapolates: t = 2 lands as far beyond b as b is from a.
inline Vector3 lerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
inline Vector3 moveTowards(Vector3 current, Vector3 target, float maxDistance) {
    Vector3 delta = target - current;
    float d = delta.magnitude();
    // Returning the target itself makes arrival exact. From (0, 0, 0) to (10, 0, 0), a step of 3
    // gives (3, 0, 0) and a step of 12 gives the target. The zero test matters for a negative
    // step, where the division below would be 0 / 0.
    if (d <= maxDistance || d == 0.0f) return target;
    return current + delta / d * maxDistance;
}
// Unsigned angle between two vectors in degrees, 0 when either is (nearly) zero.
inline float angle(Vector3 from, Vector3 to) {
    float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    // Written as a negated comparison so that NaN also ends here.
    if (!(denominator >= 1e-15f)) return 0.0f;
    // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN; hence
    // the clamp.
    return std::acos(clamp(dot(from, to) / denominator, -1.0f, 1.0f)) * kRad2Deg;
}
inline Vector3 project(Vector3 v, Vector3 onNormal) {
    float sq = dot(onNormal, onNormal);
    if (!(sq >= kEpsilon)) return Vector3::zero();
    // Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) onto (2,
    // 0, 0) is 6 / 4 = 1.5 times (2, 0, 0), which is (3, 0, 0).
    return onNormal * (dot(v, onNormal) / sq);
}
inline Vector3 projectOnPlane(Vector3 v, Vector3 planeNormal) {
    // With a near-zero normal the projection is zero and v comes back unchanged.
    return v - project(v, planeNormal);
}
// Spherical interpolation of directions with linear interpolation of lengths; t clamped.
Vector3 slerp(Vector3 a, Vector3 b, float t);

}  // namespace lurk::engine
