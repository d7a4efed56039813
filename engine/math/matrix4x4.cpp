/*
 * Builds affine and projection matrices, then combines, inverts and applies them to column
 * vectors. Most code goes through m(row, column), but determinant and inverse index the flat array
 * directly, where an element sits at column * 4 + row, so a change of layout must reach both. A
 * default matrix is all zero, so builders that don't start from identity must fill in the bottom
 * row themselves.
 */
#include "engine/math/matrix4x4.h"

#include <cmath>

namespace lurk::engine {

Matrix4x4 Matrix4x4::translate(Vector3 t) {
    Matrix4x4 r = identity();
    r.m(0, 3) = t.x;
    r.m(1, 3) = t.y;
    r.m(2, 3) = t.z;
    return r;
}

// Expects a unit quaternion, since nothing here normalises it; another length distorts the result.
// A half turn about y, (0, 1, 0, 0), gives yy = 2 and so a diagonal of -1, 1, -1.
Matrix4x4 Matrix4x4::rotate(const Quaternion& q) {
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    Matrix4x4 r;
    r.m(0, 0) = 1.0f - (yy + zz);
    r.m(1, 0) = xy + wz;
    r.m(2, 0) = xz - wy;
    r.m(0, 1) = xy - wz;
    r.m(1, 1) = 1.0f - (xx + zz);
    r.m(2, 1) = yz + wx;
    r.m(0, 2) = xz + wy;
    r.m(1, 2) = yz - wx;
    r.m(2, 2) = 1.0f - (xx + yy);
    r.m(3, 3) = 1.0f;
    return r;
}

Matrix4x4 Matrix4x4::scale(Vector3 s) {
    Matrix4x4 r;
    r.m(0, 0) = s.x;
    r.m(1, 1) = s.y;
    r.m(2, 2) = s.z;
    r.m(3, 3) = 1.0f;
    return r;
}

// Gives the product translate * rotate * scale without the two full multiplications.
Matrix4x4 Matrix4x4::trs(Vector3 position, const Quaternion& rotation, Vector3 s) {
    Matrix4x4 r = rotate(rotation);
    for (int c = 0; c < 3; ++c) {
        // Scaling whole columns applies the scale before the rotation, along the object's own
        // axes; scaling rows would stretch the already rotated result instead.
        for (int row = 0; row < 3; ++row) r.m(row, c) *= s[c];
    }
    r.m(0, 3) = position.x;
    r.m(1, 3) = position.y;
    r.m(2, 3) = position.z;
    return r;
}

// Divides by aspect and near - far, so aspect must not be zero and the planes must differ. The
// near plane must not be 0 either: m23 would vanish and every visible point would get depth 1.
Matrix4x4 Matrix4x4::perspective(float fovDegrees, float aspect, float near, float far) {
    // A field of view of 90 degrees gives f = 1; a narrower one gives a larger f and so magnifies.
    float f = 1.0f / std::tan(fovDegrees * kDeg2Rad * 0.5f);
    Matrix4x4 r;
    r.m(0, 0) = f / aspect;
    r.m(1, 1) = f;
    // These two terms send the near plane to -1 and the far plane to 1 after the divide. With near
    // 1 and far 3 they are -2 and -3: z = -1 gives -1 / 1, and z = -3 gives 3 / 3.
    r.m(2, 2) = (far + near) / (near - far);
    r.m(2, 3) = 2.0f * far * near / (near - far);
    // Copies -z into w, so the later divide shrinks points in proportion to their distance ahead.
    r.m(3, 2) = -1.0f;
    return r;
}

Matrix4x4 Matrix4x4::ortho(float left, float right, float bottom, float top, float near,
                           float far) {
    Matrix4x4 r = identity();
    r.m(0, 0) = 2.0f / (right - left);
    r.m(1, 1) = 2.0f / (top - bottom);
    // Negative because the view looks down -z: z = -near must land on -1 and z = -far on 1.
    r.m(2, 2) = -2.0f / (far - near);
    // Recentres the range after scaling: left 0 and right 10 give a scale of 0.2 and an offset of
    // -1, so 0 maps to -1 and 10 to 1.
    r.m(0, 3) = -(right + left) / (right - left);
    r.m(1, 3) = -(top + bottom) / (top - bottom);
    r.m(2, 3) = -(far + near) / (far - near);
    return r;
}

// Maps local points to world space; taking world points into this frame needs the inverse. When
// both points coincide the rotation is identity.
Matrix4x4 Matrix4x4::lookAt(Vector3 from, Vector3 to, Vector3 up) {
    return trs(from, Quaternion::lookRotation(to - from, up), Vector3::one());
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            // Column c of the result is this matrix applied to column c of o, so in A * B the
            // right-hand B acts on a vector first.
            r.m(row, c) = m(row, 0) * o.m(0, c) + m(row, 1) * o.m(1, c) + m(row, 2) * o.m(2, c) +
                          m(row, 3) * o.m(3, c);
        }
    }
    return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    return {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z + m(0, 3) * v.w,
            m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z + m(1, 3) * v.w,
            m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z + m(2, 3) * v.w,
            m(3, 0) * v.x + m(3, 1) * v.y + m(3, 2) * v.z + m(3, 3) * v.w};
}

Vector3 Matrix4x4::multiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4{p, 1.0f};
    // Needs a nonzero w. Affine matrices give w = 1, which makes the result match
    // multiplyPoint3x4.
    float inv = 1.0f / r.w;
    return {r.x * inv, r.y * inv, r.z * inv};
}

// Ignores the bottom row, so a projection matrix must go through multiplyPoint instead.
Vector3 Matrix4x4::multiplyPoint3x4(Vector3 p) const {
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
            m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
            m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)};
}

// Leaves out column 3, so translation has no effect; the length still changes with any scale.
Vector3 Matrix4x4::multiplyVector(Vector3 v) const {
    return {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
            m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
            m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) r.m(row, c) = m(c, row);
    }
    return r;
}

// Pairs 2x2 minors: the s terms come from columns 0 and 1, the c terms from columns 2 and 3, and
// each product joins complementary rows. For example, s0 uses rows 0 and 1, c5 rows 2 and 3.
float Matrix4x4::determinant() const {
    const auto& a = data;
    float s0 = a[0] * a[5] - a[4] * a[1];
    float s1 = a[0] * a[6] - a[4] * a[2];
    float s2 = a[0] * a[7] - a[4] * a[3];
    float s3 = a[1] * a[6] - a[5] * a[2];
    float s4 = a[1] * a[7] - a[5] * a[3];
    float s5 = a[2] * a[7] - a[6] * a[3];
    float c5 = a[10] * a[15] - a[14] * a[11];
    float c4 = a[9] * a[15] - a[13] * a[11];
    float c3 = a[9] * a[14] - a[13] * a[10];
    float c2 = a[8] * a[15] - a[12] * a[11];
    float c1 = a[8] * a[14] - a[12] * a[10];
    float c0 = a[8] * a[13] - a[12] * a[9];
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

Matrix4x4 Matrix4x4::inverse() const {
    // Cofactor expansion on the column-major array (the layout is the same for a transpose,
    // so the classic row-major formulas apply unchanged).
    const auto& a = data;
    std::array<float, 16> inv{};
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
             a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
             a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
              a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
              a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along column 0 with cofactors already computed above, which saves a separate
    // determinant() call.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4x4 r;
    // The test is exact, so a nearly singular matrix still gets inverted, with very large
    // elements. A determinant that underflows also ends here: a uniform scale of 1e-16 would need
    // 1e-48, below the float range.
    if (det == 0.0f) return r;
    float invDet = 1.0f / det;
    for (size_t i = 0; i < 16; ++i) r.data[i] = inv[i] * invDet;
    return r;
}

}  // namespace lurk::engine
