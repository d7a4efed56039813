#pragma once

#include <array>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace lurk::engine {

// A 4x4 matrix acting on column vectors (M * v). Element mRC is row R, column C; storage is
// column by column (m00, m10, m20, m30, m01, ...), which is what GL uniforms expect.
struct Matrix4x4 {
    std::array<float, 16> data{};

    constexpr Matrix4x4() = default;

    static constexpr Matrix4x4 zero() { return {}; }
    static constexpr Matrix4x4 identity() {
        Matrix4x4 r;
        r.data[0] = r.data[5] = r.data[10] = r.data[15] = 1.0f;
        return r;
    }
    // Builds a matrix from rows, in reading order.
    static constexpr Matrix4x4 fromRows(Vector4 r0, Vector4 r1, Vector4 r2, Vector4 r3) {
        Matrix4x4 m;
        m.setRow(0, r0);
        m.setRow(1, r1);
        m.setRow(2, r2);
        m.setRow(3, r3);
        return m;
    }
    static Matrix4x4 translate(Vector3 t);
    static Matrix4x4 rotate(const Quaternion& q);
    static Matrix4x4 scale(Vector3 s);
    // Translation * rotation * scale.
    static Matrix4x4 trs(Vector3 position, const Quaternion& rotation, Vector3 scale);
    // OpenGL-style perspective: vertical field of view in degrees, looking down -z, clip z in
    // [-1, 1]. m00 = f / aspect, m11 = f, m22 = (far + near) / (near - far),
    // m23 = 2 far near / (near - far), m32 = -1, with f = cot(fov / 2).
    static Matrix4x4 perspective(float fovDegrees, float aspect, float near, float far);
    // OpenGL-style orthographic projection, clip z in [-1, 1].
    static Matrix4x4 ortho(float left, float right, float bottom, float top, float near,
                           float far);
    // The transform placed at `from` whose +z turns toward `to` and +y toward `up`.
    static Matrix4x4 lookAt(Vector3 from, Vector3 to, Vector3 up);

    constexpr float& m(int row, int column) { return data[static_cast<size_t>(column * 4 + row)]; }
    constexpr float m(int row, int column) const {
        return data[static_cast<size_t>(column * 4 + row)];
    }
    constexpr float& operator[](int index) { return data[static_cast<size_t>(index)]; }
    constexpr float operator[](int index) const { return data[static_cast<size_t>(index)]; }

    constexpr Vector4 column(int c) const { return {m(0, c), m(1, c), m(2, c), m(3, c)}; }
    constexpr Vector4 row(int r) const { return {m(r, 0), m(r, 1), m(r, 2), m(r, 3)}; }
    constexpr void setColumn(int c, Vector4 v) {
        m(0, c) = v.x;
        m(1, c) = v.y;
        m(2, c) = v.z;
        m(3, c) = v.w;
    }
    constexpr void setRow(int r, Vector4 v) {
        m(r, 0) = v.x;
        m(r, 1) = v.y;
        m(r, 2) = v.z;
        m(r, 3) = v.w;
    }

    // General inverse; a singular matrix gives the zero matrix.
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    float determinant() const;
    bool isIdentity() const { return *this == identity(); }

    Matrix4x4 operator*(const Matrix4x4& o) const;
    Vector4 operator*(Vector4 v) const;
    // Point with the perspective divide by w.
    Vector3 multiplyPoint(Vector3 p) const;
    // Point through the upper 3x4 part (affine transforms).
    Vector3 multiplyPoint3x4(Vector3 p) const;
    // Direction through the upper 3x3 part.
    Vector3 multiplyVector(Vector3 v) const;
    Vector3 getPosition() const { return {m(0, 3), m(1, 3), m(2, 3)}; }

    constexpr bool operator==(const Matrix4x4&) const = default;
};

}  // namespace lurk::engine
