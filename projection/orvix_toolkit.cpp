/*
 * Computes the angles and matrices of the projection maths. The field-of-view conversions halve an
 * angle, scale its tangent or cotangent and turn the result back into a full angle, because an
 * aspect ratio acts on tangents, not on angles. The adaptive Pannini formula blends the plain
 * Pannini value, which itself ends in GetFovY. Both look-at builders derive three axes and pass
 * them to viewFromAxes, differing only in the direction of z and the fallback for x.
 */
#include "projection/orvix_toolkit.h"

#include <cmath>

namespace lurk::projection {

using engine::Matrix4x4;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

namespace {

// Rows 0 to 2 are the view axes, with the eye position carried into the last column.
Matrix4x4 viewFromAxes(Vector3 x, Vector3 y, Vector3 z, Vector3 pos) {
    // The last column sends pos itself to the origin: with z = (0, 0, 1) and pos = (0, 0, 5) it
    // holds -5, so a point at z 7 gets view z 2.
    return Matrix4x4::fromRows({x, -engine::dot(x, pos)}, {y, -engine::dot(y, pos)},
                               {z, -engine::dot(z, pos)}, {0.0f, 0.0f, 0.0f, 1.0f});
}

float rowDot(const Matrix4x4& m, int row, Vector4 v) {
    return m.m(row, 0) * v.x + m.m(row, 1) * v.y + m.m(row, 2) * v.z + m.m(row, 3) * v.w;
}

}  // namespace

float OrvixToolkit::Cotan(float x) {
    return std::tan(kHalfPi - x);
}

float OrvixToolkit::ACotan(float x) {
    // Unlike atan(1 / x), this does not jump at x = 0: -1 gives 3pi/4, not -pi/4. Half fields
    // beyond 90 degrees therefore survive GetFovX and GetFovY.
    return kHalfPi - std::atan(x);
}

float OrvixToolkit::GetFovY(float fovX, float aspect) {
    // A 90-degree horizontal field at aspect 2 has cotangent 1, scaled to 2, which gives about
    // 53.13 degrees.
    return 2.0f * ACotan(Cotan(fovX * 0.5f) * aspect);
}

float OrvixToolkit::GetFovX(float fovY, float aspect) {
    return 2.0f * ACotan(Cotan(fovY * 0.5f) / aspect);
}

float OrvixToolkit::GetFovDiag(float fovX, float fovY) {
    return 2.0f * std::atan(std::sqrt(Sq(std::tan(fovX * 0.5f)) + Sq(std::tan(fovY * 0.5f))));
}

float OrvixToolkit::GetFovDiagFromYAspect(float fovY, float aspect) {
    float t = std::tan(fovY * 0.5f);
    return 2.0f * std::atan(std::sqrt(Sq(t * aspect) + Sq(t)));
}

float OrvixToolkit::GetFovYFromDiagAspect(float fovDiag, float aspect) {
    // The half diagonal's tangent is the vertical one times sqrt(aspect^2 + 1). At aspect 4/3 that
    // root is 5/3, so a 90-degree diagonal gives tangent 0.6 and about 61.9 degrees.
    return std::fabs(2.0f * std::atan(std::tan(fovDiag * 0.5f) / std::sqrt(Sq(aspect) + 1.0f)));
}

float OrvixToolkit::diagonalFromProjectionScales(float m00, float m11) {
    // 1/m00 and 1/m11 are the tangents of the half fields.
    return 2.0f * std::atan(std::sqrt(Sq(1.0f / m00) + Sq(1.0f / m11)));
}

float OrvixToolkit::ComputePaniniProjFOV(float fovX, float cameraAspect, float zOffset) {
    // The edge of the painter's horizontal field meets the unit circle of the x-z plane at
    // (sin h, cos h); the observer at (0, zOffset) sees it at angle e from the axis, so its own
    // horizontal field is 2e.
    float h = fovX * 0.5f;
    // atan2 stays correct when cos h - zOffset is zero or negative, where a plain quotient would
    // fail. For fovX 90 degrees and zOffset -1, e is 22.5 degrees, so the observer's horizontal
    // field is 45.
    float e = std::fabs(std::atan2(std::sin(h), std::cos(h) - zOffset));
    return GetFovY(2.0f * e, cameraAspect);
}

float OrvixToolkit::ComputeAdaptivePaniniProjFOV(float fovX, float cameraAspect, float zOffset,
                                                 float intensityFactor, float centerScaling) {
    float pannini = ComputePaniniProjFOV(fovX, cameraAspect, zOffset);
    float t = Clamp(intensityFactor, 0.0f, 1.0f);
    // With pannini at 60 degrees and centerScaling 0.5 the divisor is 0.75 and a is 80 degrees; t
    // = 0.5 then returns 70. A centerScaling of 1 makes a equal pannini, so intensity has no
    // effect.
    float a = pannini / (centerScaling * 0.5f + 0.5f);
    return a + (pannini - a) * t;
}

float OrvixToolkit::ComputeStereosphericalProjFOV(float fovX, float fovY, float /*cameraAspect*/,
                                                  float zOffset) {
    // The frustum corner carried onto the unit sphere; its x enters only through the length.
    Vector3 v = Vector3{std::tan(fovX * 0.5f), std::tan(fovY * 0.5f), 1.0f}.normalized();
    // A wider fovX shrinks v.y and v.z alike, which changes the angle only when zOffset is not 0.
    // Two 90-degree fields with zOffset -1 give about 40.2 degrees.
    return 2.0f * std::fabs(std::atan2(v.y, v.z - zOffset));
}

Vector3 OrvixToolkit::SpherePoint(float pitch, float yaw) {
    float cosPitch = std::cos(pitch);
    // Scaling x and z by cosPitch keeps the length at 1; near a pitch of plus or minus pi/2 yaw
    // hardly matters.
    return {std::sin(yaw) * cosPitch, std::sin(pitch), std::cos(yaw) * cosPitch};
}

Vector3 OrvixToolkit::SpherePoint(Vector2 pitchYaw) {
    return SpherePoint(pitchYaw.x, pitchYaw.y);
}

Vector4 OrvixToolkit::Vector4Transform(const Matrix4x4& matrix, Vector4 vec) {
    return {rowDot(matrix, 0, vec), rowDot(matrix, 1, vec), rowDot(matrix, 2, vec),
            rowDot(matrix, 3, vec)};
}

Vector3 OrvixToolkit::Vector4TransformPerspective(const Matrix4x4& matrix, Vector4 vec) {
    float invW = 1.0f / rowDot(matrix, 3, vec);
    return Vector3{rowDot(matrix, 0, vec), rowDot(matrix, 1, vec), rowDot(matrix, 2, vec)} * invW;
}

Vector3 OrvixToolkit::VectorAbs(Vector3 vec) {
    return {vec.x < 0.0f ? -vec.x : vec.x, vec.y < 0.0f ? -vec.y : vec.y,
            vec.z < 0.0f ? -vec.z : vec.z};
}

Matrix4x4 OrvixToolkit::RotationX(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return Matrix4x4::fromRows({1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1});
}

// Turns forward toward -x for a positive angle, opposite to SpherePoint's yaw: RotationY(-yaw) *
// RotationX(pitch) applied to forward gives SpherePoint(pitch, yaw).
Matrix4x4 OrvixToolkit::RotationY(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return Matrix4x4::fromRows({c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1});
}

Matrix4x4 OrvixToolkit::RotationZ(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return Matrix4x4::fromRows({c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
}

Matrix4x4 OrvixToolkit::LookAtRH(Vector3 pos, Vector3 at, Vector3 up) {
    Vector3 z = (pos - at).normalized();
    if (z == Vector3::zero()) z = Vector3::forward();
    // up need not be unit length or perpendicular to z. Swapping the operands would mirror x, and
    // y with it.
    Vector3 x = engine::cross(up, z).normalized();
    if (x == Vector3::zero()) x = Vector3::left();
    // Not normalised again: z and x are unit and perpendicular, so y already is.
    Vector3 y = engine::cross(z, x);
    return viewFromAxes(x, y, z, pos);
}

Matrix4x4 OrvixToolkit::LookAtRH() {
    return LookAtRH(Vector3::zero(), Vector3::forward(), Vector3::up());
}

Matrix4x4 OrvixToolkit::LookAtLH(Vector3 pos, Vector3 at, Vector3 up) {
    // An eye at (0, 0, -10) looking at the origin sees it at view z 10; LookAtRH gives -10.
    Vector3 z = (at - pos).normalized();
    if (z == Vector3::zero()) z = Vector3::forward();
    Vector3 x = engine::cross(up, z).normalized();
    if (x == Vector3::zero()) x = Vector3::right();
    Vector3 y = engine::cross(z, x);
    return viewFromAxes(x, y, z, pos);
}

Matrix4x4 OrvixToolkit::LookAtLH() {
    return LookAtLH(Vector3::zero(), Vector3::forward(), Vector3::up());
}

bool OrvixToolkit::RTDescEquals(const engine::RenderTextureDescriptor& desc1,
                               const engine::RenderTextureDescriptor& desc2) {
    return desc1.autoGenerateMips == desc2.autoGenerateMips &&
           desc1.useMipMap == desc2.useMipMap && desc1.width == desc2.width &&
           desc1.colorFormat == desc2.colorFormat &&
           desc1.depthBufferBits == desc2.depthBufferBits &&
           desc1.msaaSamples == desc2.msaaSamples && desc1.sRGB == desc2.sRGB;
}

}  // namespace lurk::projection
