#pragma once

#include "engine/math/vector3.h"

namespace lurk::engine {

// A rotation. Euler angles are in degrees and follow the engine's order: roll about z first,
// then pitch about x, then yaw about y (q = yaw * pitch * roll). In the left-handed frame a
// positive yaw turns forward toward +x and a positive pitch turns forward toward -y.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    // Rotation from Euler angles in degrees (pitch about x, yaw about y, roll about z).
    static Quaternion euler(float pitch, float yaw, float roll);
    static Quaternion euler(Vector3 degrees) { return euler(degrees.x, degrees.y, degrees.z); }
    // Rotation of `degrees` about `axis` (need not be unit length; zero gives identity).
    static Quaternion angleAxis(float degrees, Vector3 axis);
    // Rotation that turns +z toward `forward` with +y as close to `up` as possible. A zero
    // forward gives identity; an up parallel to forward picks the shortest turn from +z.
    static Quaternion lookRotation(Vector3 forward, Vector3 up = Vector3::up());
    static Quaternion fromToRotation(Vector3 from, Vector3 to);

    // Euler angles in degrees, each in [0, 360).
    Vector3 eulerAngles() const;
    Quaternion normalized() const;
    Quaternion inverse() const { return {-x, -y, -z, w}; }

    Quaternion operator*(const Quaternion& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
                w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    Vector3 operator*(Vector3 v) const;
    constexpr bool operator==(const Quaternion&) const = default;
};

constexpr float dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// Angle between two rotations in degrees.
float angle(const Quaternion& a, const Quaternion& b);
// Normalised linear interpolation along the shorter arc, t clamped to [0, 1].
Quaternion lerp(const Quaternion& a, const Quaternion& b, float t);
// Spherical interpolation along the shorter arc, t clamped to [0, 1].
Quaternion slerp(const Quaternion& a, const Quaternion& b, float t);
Quaternion rotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);

}  // namespace lurk::engine
