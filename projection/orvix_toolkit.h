#pragma once

// The stateless angle, field-of-view, vector and matrix functions the projection camera rests on.
//
// Conventions of every function here:
// - 32-bit float arithmetic; angles in radians, except the camera's field-of-view property, which
//   is in degrees. Half pi is the float 1.5707964, just above the real value, so Cotan(0) is a
//   large negative number (about -2.29e7) rather than an infinity, and ACotan of it is pi.
// - The engine's left-handed frame: x right, y up, z forward.
// - Matrices act on column vectors; "row R . v" is mR0 v.x + mR1 v.y + mR2 v.z + mR3 v.w.
// - Normalising a vector of length 0.00001 or less gives the zero vector.
// - Nothing is validated: a square root of a negative number gives NaN and a division by zero an
//   infinity or NaN, which the callers pass on.

#include <concepts>

#include "engine/math/matrix4x4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/render/render_texture.h"
#include "projection/matrix2x2.h"

namespace lurk::projection {

// A camera whose current projection matrix can be read (GetFovX and GetFovDiag of a camera).
template <typename C>
concept CameraWithProjection = requires(const C& camera) {
    { camera.projectionMatrix() } -> std::convertible_to<engine::Matrix4x4>;
};

// A camera whose vertical field of view can be read, in degrees (GetFovY of a camera): the
// engine camera's public `fieldOfView` field, or an accessor of that name.
template <typename C>
concept CameraWithFieldOfView = requires(const C& camera) {
    { camera.fieldOfView } -> std::convertible_to<float>;
} || requires(const C& camera) {
    { camera.fieldOfView() } -> std::convertible_to<float>;
};

class OrvixToolkit {
public:
    OrvixToolkit() = delete;

    // The exact literals the projection maths is tuned to.
    static constexpr float kHalfPi = 1.5707964f;
    static constexpr float kDeg2Rad = 0.017453292f;
    static constexpr float kRad2Deg = 57.29578f;

    // --- Angles -----------------------------------------------------------------------------

    // tan(pi/2 - x). [Units: radians]
    static float Cotan(float x);
    // pi/2 - atan(x), in [0, pi]. [Units: radians out]
    static float ACotan(float x);

    // max when x > max, else min when x < min, else x. The max test comes first, so with an
    // inverted range (min > max) anything above max gives max and everything else gives min.
    static constexpr float Clamp(float x, float min, float max) {
        return x > max ? max : (x < min ? min : x);
    }
    static constexpr int Clamp(int x, int min, int max) {
        return x > max ? max : (x < min ? min : x);
    }

    static constexpr float Sq(float x) { return x * x; }
    // Wraps on overflow (two's complement) instead of being undefined.
    static constexpr int Sq(int x) {
        return wrap(static_cast<unsigned>(x) * static_cast<unsigned>(x));
    }
    static constexpr float Pow3(float x) { return x * x * x; }
    // Wraps on overflow (two's complement) instead of being undefined.
    static constexpr int Pow3(int x) {
        auto u = static_cast<unsigned>(x);
        return wrap(u * u * u);
    }

    // --- Field-of-view conversions (radians in and out; aspect = width / height) ------------

    // Vertical field from the horizontal one.
    static float GetFovY(float fovX, float aspect);
    // Horizontal field from the vertical one.
    static float GetFovX(float fovY, float aspect);
    // Diagonal field from the horizontal and vertical ones; never negative.
    static float GetFovDiag(float fovX, float fovY);
    // Diagonal field from the vertical one; never negative.
    static float GetFovDiagFromYAspect(float fovY, float aspect);
    // Vertical field from the diagonal one; never negative (a negative diagonal gives the same
    // vertical field as its opposite).
    static float GetFovYFromDiagAspect(float fovDiag, float aspect);

    // Horizontal field of a camera, from m00 of its current projection matrix. [Units: radians]
    template <CameraWithProjection C>
    static float GetFovX(const C& camera) {
        engine::Matrix4x4 projection = camera.projectionMatrix();
        return 2.0f * ACotan(projection.m(0, 0));
    }
    // Vertical field of a camera, from its field-of-view property. [Units: radians]
    template <CameraWithFieldOfView C>
    static float GetFovY(const C& camera) {
        if constexpr (requires { camera.fieldOfView(); }) {
            return static_cast<float>(camera.fieldOfView()) * kDeg2Rad;
        } else {
            return static_cast<float>(camera.fieldOfView) * kDeg2Rad;
        }
    }
    // Diagonal field of a camera, from m00 and m11 of its current projection matrix.
    // [Units: radians]
    template <CameraWithProjection C>
    static float GetFovDiag(const C& camera) {
        engine::Matrix4x4 projection = camera.projectionMatrix();
        return diagonalFromProjectionScales(projection.m(0, 0), projection.m(1, 1));
    }

    // --- Observer field of view ---------------------------------------------------------------
    // The vertical field of the observer, the virtual eye at (0, 0, zOffset) that looks at the
    // projection surface (unit cylinder or sphere centred on the origin) so that it sees the
    // painter camera's whole image. Callers pass zOffset = -d, d being the projection distance.

    // Pannini: the observer sees the unit cylinder as wide as the painter's horizontal field.
    // Equals GetFovY(fovX, aspect) at zOffset 0 and shrinks as zOffset goes negative.
    static float ComputePaniniProjFOV(float fovX, float cameraAspect, float zOffset);
    // Adaptive Pannini: the Pannini value F blended from F / (centerScaling / 2 + 1/2) at
    // intensityFactor 0 to F at intensityFactor 1 (clamped to [0, 1]).
    static float ComputeAdaptivePaniniProjFOV(float fovX, float cameraAspect, float zOffset,
                                              float intensityFactor, float centerScaling);
    // Stereospherical: twice the vertical angle, seen from the observer, of the painter's frustum
    // corner carried onto the unit sphere. Equals fovY at zOffset 0. cameraAspect is unused; it
    // keeps the three formulas interchangeable.
    static float ComputeStereosphericalProjFOV(float fovX, float fovY, float cameraAspect,
                                               float zOffset);

    // --- Vectors ------------------------------------------------------------------------------

    // Unit vector at elevation `pitch` and azimuth `yaw`: yaw 0 is forward, positive yaw turns
    // toward +x, positive pitch toward +y. [Units: radians]
    static engine::Vector3 SpherePoint(float pitch, float yaw);
    // The same with pitch = x and yaw = y.
    static engine::Vector3 SpherePoint(engine::Vector2 pitchYaw);
    // matrix * vec.
    static engine::Vector4 Vector4Transform(const engine::Matrix4x4& matrix, engine::Vector4 vec);
    // (matrix * vec).xyz divided by its w; w = 0 gives infinities or NaN.
    static engine::Vector3 Vector4TransformPerspective(const engine::Matrix4x4& matrix,
                                                       engine::Vector4 vec);
    // Each component negated when it is below 0 (-0 and NaN pass unchanged).
    static engine::Vector3 VectorAbs(engine::Vector3 vec);

    // --- Matrices -----------------------------------------------------------------------------
    // For column vectors each rotation turns by -angle about its axis. [Units: radians]

    static engine::Matrix4x4 RotationX(float angle);
    static engine::Matrix4x4 RotationY(float angle);
    static engine::Matrix4x4 RotationZ(float angle);

    // Right-handed view matrix: the eye at `pos` looks along its own -z toward `at`, so a point in
    // front of it gets a negative view z, as OpenGL-style perspective matrices expect. Its view x
    // is the mirror of the engine's x. z = normalise(pos - at), forward when pos == at;
    // x = normalise(cross(up, z)), (-1, 0, 0) when up is parallel to z; y = cross(z, x).
    static engine::Matrix4x4 LookAtRH(engine::Vector3 pos, engine::Vector3 at, engine::Vector3 up);
    // LookAtRH((0, 0, 0), forward, up): the diagonal matrix (-1, 1, -1, 1).
    static engine::Matrix4x4 LookAtRH();
    // Left-handed view matrix: z = normalise(at - pos), forward when pos == at;
    // x = normalise(cross(up, z)), (1, 0, 0) when up is parallel to z; y = cross(z, x).
    static engine::Matrix4x4 LookAtLH(engine::Vector3 pos, engine::Vector3 at, engine::Vector3 up);
    // LookAtLH((0, 0, 0), forward, up): the identity.
    static engine::Matrix4x4 LookAtLH();

    // --- Render targets -----------------------------------------------------------------------

    // Whether two descriptors agree in automatic mipmap generation, mipmap flag, width, colour
    // format, depth-buffer bits, sample count and sRGB flag, compared in that order. Height and
    // the other fields are not compared.
    static bool RTDescEquals(const engine::RenderTextureDescriptor& desc1,
                             const engine::RenderTextureDescriptor& desc2);

private:
    static constexpr int wrap(unsigned value) { return static_cast<int>(value); }
    static float diagonalFromProjectionScales(float m00, float m11);
};

}  // namespace lurk::projection
