#include "engine/math/quaternion.h"

#include <cmath>

#include "engine/math/matrix4x4.h"

namespace lurk::engine {

namespace {

Quaternion fromBasis(Vector3 x, Vector3 y, Vector3 z) {
    // Columns x, y, z form the rotation matrix; the usual trace-based extraction.
    float m00 = x.x, m01 = y.x, m02 = z.x;
    float m10 = x.y, m11 = y.y, m12 = z.y;
    float m20 = x.z, m21 = y.z, m22 = z.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

float wrapDegrees(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) d += 360.0f;
    if (d >= 360.0f) d -= 360.0f;
    return d;
}

}  // namespace

Quaternion Quaternion::euler(float pitch, float yaw, float roll) {
    float hx = pitch * kDeg2Rad * 0.5f, hy = yaw * kDeg2Rad * 0.5f, hz = roll * kDeg2Rad * 0.5f;
    Quaternion qx{std::sin(hx), 0, 0, std::cos(hx)};
    Quaternion qy{0, std::sin(hy), 0, std::cos(hy)};
    Quaternion qz{0, 0, std::sin(hz), std::cos(hz)};
    return qy * qx * qz;
}

Quaternion Quaternion::angleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    if (n == Vector3::zero()) return identity();
    float h = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::lookRotation(Vector3 forward, Vector3 up) {
    Vector3 z = forward.normalized();
    if (z == Vector3::zero()) return identity();
    Vector3 x = cross(up, z).normalized();
    if (x == Vector3::zero()) return fromToRotation(Vector3::forward(), z);
    Vector3 y = cross(z, x);
    return fromBasis(x, y, z);
}

Quaternion Quaternion::fromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a == Vector3::zero() || b == Vector3::zero()) return identity();
    float d = dot(a, b);
    if (d >= 1.0f - 1e-6f) return identity();
    if (d <= -1.0f + 1e-6f) {
        // Opposite directions: turn half a circle about any axis perpendicular to `a`.
        Vector3 axis = cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = cross(Vector3::up(), a);
        return angleAxis(180.0f, axis);
    }
    Vector3 c = cross(a, b);
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Vector3 Quaternion::eulerAngles() const {
    Matrix4x4 m = Matrix4x4::rotate(*this);
    // Row 1 of yaw * pitch * roll is (cos p sin r, cos p cos r, -sin p). Taking the pitch from
    // atan2 of sine and cosine keeps it exact near +-90, where asin of the sine alone loses
    // three or four digits.
    float sinPitch = -m.m(1, 2);
    float cosPitch = std::sqrt(m.m(1, 0) * m.m(1, 0) + m.m(1, 1) * m.m(1, 1));
    float pitch = std::atan2(sinPitch, cosPitch);
    float yaw, roll;
    // Below this cosine the yaw and roll terms are mostly rounding noise of the matrix; the two
    // errors (noise over cosine, and the cosine itself when roll is dropped) balance here.
    constexpr float kGimbalCosine = 5e-4f;
    if (cosPitch > kGimbalCosine) {
        yaw = std::atan2(m.m(0, 2), m.m(2, 2));
        roll = std::atan2(m.m(1, 0), m.m(1, 1));
    } else {
        // Looking straight up or down: yaw and roll turn about the same axis; keep roll 0.
        yaw = std::atan2(-m.m(2, 0), m.m(0, 0));
        roll = 0.0f;
    }
    return {wrapDegrees(pitch * kRad2Deg), wrapDegrees(yaw * kRad2Deg),
            wrapDegrees(roll * kRad2Deg)};
}

Quaternion Quaternion::normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(m > kEpsilon)) return identity();
    return {x / m, y / m, z / m, w / m};
}

Vector3 Quaternion::operator*(Vector3 v) const {
    // v' = v + 2w(q x v) + 2 q x (q x v)
    Vector3 q{x, y, z};
    Vector3 t = cross(q, v) * 2.0f;
    return v + t * w + cross(q, t);
}

float angle(const Quaternion& a, const Quaternion& b) {
    float d = std::fmin(std::fabs(dot(a, b)), 1.0f);
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quaternion lerp(const Quaternion& a, const Quaternion& b, float t) {
    t = clamp01(t);
    float s = dot(a, b) < 0.0f ? -1.0f : 1.0f;
    Quaternion r{a.x + (b.x * s - a.x) * t, a.y + (b.y * s - a.y) * t,
                 a.z + (b.z * s - a.z) * t, a.w + (b.w * s - a.w) * t};
    return r.normalized();
}

Quaternion slerp(const Quaternion& a, const Quaternion& b, float t) {
    t = clamp01(t);
    float d = dot(a, b);
    Quaternion e = b;
    if (d < 0.0f) {
        d = -d;
        e = {-b.x, -b.y, -b.z, -b.w};
    }
    if (d > 0.9995f) return lerp(a, e, t);
    float theta = std::acos(d);
    float sinTheta = std::sin(theta);
    float wa = std::sin((1.0f - t) * theta) / sinTheta;
    float wb = std::sin(t * theta) / sinTheta;
    return Quaternion{a.x * wa + e.x * wb, a.y * wa + e.y * wb, a.z * wa + e.z * wb,
                      a.w * wa + e.w * wb}
        .normalized();
}

Quaternion rotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    float total = angle(from, to);
    if (total == 0.0f) return to;
    return slerp(from, to, std::fmin(1.0f, maxDegrees / total));
}

Vector3 slerp(Vector3 a, Vector3 b, float t) {
    t = clamp01(t);
    float la = a.magnitude(), lb = b.magnitude();
    Vector3 da = a.normalized(), db = b.normalized();
    if (da == Vector3::zero() || db == Vector3::zero()) return lerp(a, b, t);
    float length = la + (lb - la) * t;
    float d = clamp(dot(da, db), -1.0f, 1.0f);
    if (d > 0.9999f) return lerp(da, db, t).normalized() * length;
    Vector3 axis = cross(da, db);
    if (axis.sqrMagnitude() < 1e-10f) {
        // Opposite directions: turn through any perpendicular.
        axis = cross(Vector3::right(), da);
        if (axis.sqrMagnitude() < 1e-6f) axis = cross(Vector3::up(), da);
    }
    float degrees = std::acos(d) * kRad2Deg * t;
    return (Quaternion::angleAxis(degrees, axis) * da) * length;
}

}  // namespace lurk::engine
