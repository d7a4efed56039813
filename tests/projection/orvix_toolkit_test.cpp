/*
 * Checks static float maths for fields of view, projections, rotations and view matrices against
 * references worked out another way: tangent formulas in double, the engine's own matrices and
 * quaternions, and values done by hand. Tests mostly run a table or nested loops of inputs and
 * name the failing combination in the message or trace. Exact equality is kept for literals,
 * selections and fallbacks, while results that pass through trigonometry get a small tolerance.
 * Some tests use one toolkit function as the reference for another, so a fault in the plain
 * field-of-view conversions also shows up in the Pannini and camera tests. The tests share only
 * constants and can run in any order.
 */
#include "projection/orvix_toolkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/math.h"
#include "tests/math/math_expect.h"

namespace lurk::projection {
namespace {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using test::near;
using T = OrvixToolkit;

// As a float this rounds to exactly twice kHalfPi, so the two constants can be mixed without
// adding an error.
constexpr float kPi = 3.14159265f;
// Taken from the toolkit rather than retyped, because the zero-tolerance rows for Cotan and ACotan
// need the very same bits.
constexpr float kHalfPi = T::kHalfPi;

// Field-of-view maths in double, from the tangents of the half fields, to check the cotangent
// forms against.
double fovYFromX(double fovX, double aspect) {
    // tan(fovX / 2) is half the image width at distance 1, and dividing by width over height gives
    // half the height. The angles are in radians.
    return 2.0 * std::atan(std::tan(fovX / 2) / aspect);
}
double fovXFromY(double fovY, double aspect) {
    return 2.0 * std::atan(std::tan(fovY / 2) * aspect);
}

// Stands in for the engine camera: only the two reads the toolkit makes.
struct FakeCamera {
    float fov = 60.0f;  // vertical, degrees
    float aspect = 16.0f / 9.0f;
    // The clip distances 0.3 and 1000 shape only the depth row of a perspective matrix, so the
    // fields read back from it depend on fov and aspect alone.
    Matrix4x4 projectionMatrix() const {
        return Matrix4x4::perspective(fov, aspect, 0.3f, 1000.0f);
    }
    float fieldOfView() const { return fov; }
};
// Has no projection matrix, which proves that the vertical field can be had from a type that
// offers nothing but fieldOfView().
struct FieldOfViewOnly {
    float fieldOfView() const { return 45.0f; }
};

// Checked while compiling: each concept must accept exactly the types that have its member, and a
// plain number must match neither.
static_assert(CameraWithProjection<FakeCamera> && CameraWithFieldOfView<FakeCamera>);
static_assert(CameraWithFieldOfView<FieldOfViewOnly> && !CameraWithProjection<FieldOfViewOnly>);
static_assert(!CameraWithProjection<float> && !CameraWithFieldOfView<float>);

// Compared exactly, not nearly: a change in the last bit of kHalfPi would move the huge value of
// Cotan(0) and break the exact zero of Cotan(kHalfPi).
TEST(OrvixToolkit, ConstantsAreTheExactLiterals) {
    EXPECT_EQ(T::kHalfPi, 1.5707964f);
    EXPECT_EQ(T::kDeg2Rad, 0.017453292f);
    EXPECT_EQ(T::kRad2Deg, 57.29578f);
    // The float half pi lies above the real one.
    EXPECT_GT(static_cast<double>(T::kHalfPi), 1.5707963267948966);
}

TEST(OrvixToolkit, CotanAndACotan) {
    struct Case {
        const char* name;
        float value;
        float expected;
        float tolerance;
    };
    // ACotan must return angles from 0 to pi, so ACotan(-1) is 3 pi / 4 and not -pi / 4 as atan(1
    // / x) would give. Tolerance 0 marks the rows where half pi cancels or is returned untouched.
    const Case cases[] = {
        {"Cotan(pi/4)", T::Cotan(kPi / 4.0f), 1.0f, 1e-6f},
        {"Cotan(pi/2) = tan(0)", T::Cotan(kHalfPi), 0.0f, 0.0f},
        {"Cotan(pi/3)", T::Cotan(kPi / 3.0f), 0.57735027f, 1e-6f},
        {"Cotan(-pi/4)", T::Cotan(-kPi / 4.0f), -1.0f, 1e-6f},
        {"ACotan(0)", T::ACotan(0.0f), kHalfPi, 0.0f},
        {"ACotan(1)", T::ACotan(1.0f), kPi / 4.0f, 1e-6f},
        {"ACotan(-1)", T::ACotan(-1.0f), 3.0f * kPi / 4.0f, 1e-6f},
        {"ACotan(+big) tends to 0", T::ACotan(1e9f), 0.0f, 1e-7f},
        {"ACotan(-big) tends to pi", T::ACotan(-1e9f), kPi, 3e-7f},
    };
    for (const Case& c : cases) {
        // The calls were evaluated when the table was built, so the name is what identifies a
        // failing row.
        EXPECT_NEAR(c.value, c.expected, c.tolerance) << c.name;
    }
}

// tan of the float half pi is large and negative, not infinite, so a zero field of view turns
// into a full turn instead of an infinity.
TEST(OrvixToolkit, CotanOfZeroIsFiniteAndACotanOfItIsPi) {
    // The float half pi exceeds the real one by about 4.37e-8, and the tangent just past the pole
    // is minus the reciprocal of that, about -2.29e7.
    float c = T::Cotan(0.0f);
    EXPECT_TRUE(std::isfinite(c));
    EXPECT_NEAR(c, -2.29e7f, 0.01e7f);
    EXPECT_FLOAT_EQ(T::ACotan(c), kPi);
    const float aspects[] = {0.5f, 1.0f, 16.0f / 9.0f, 3.0f};
    for (float aspect : aspects) {
        // The aspect only scales the huge negative cotangent. Even at 0.5 it stays near -1.14e7,
        // whose arc cotangent is still pi within float precision, and doubling gives the full
        // turn.
        EXPECT_NEAR(T::GetFovY(0.0f, aspect), 2.0f * kPi, 1e-6f) << aspect;
    }
}

TEST(OrvixToolkit, ClampTestsTheMaximumFirst) {
    struct FloatCase {
        float x, min, max, expected;
    };
    // The first three rows have min above max. Of these, {2, 3, 1} reveals the order: 2 > 1
    // returns 1 at once, while testing the minimum first would see 2 < 3 and return 3.
    const FloatCase floats[] = {
        {5.0f, 3.0f, 1.0f, 1.0f}, {0.0f, 3.0f, 1.0f, 3.0f},  {2.0f, 3.0f, 1.0f, 1.0f},
        {0.5f, 0.0f, 1.0f, 0.5f}, {-2.0f, 0.0f, 1.0f, 0.0f}, {7.0f, 0.0f, 1.0f, 1.0f},
        {1.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
    };
    for (const FloatCase& c : floats) {
        EXPECT_EQ(T::Clamp(c.x, c.min, c.max), c.expected)
            << c.x << " in [" << c.min << ", " << c.max << "]";
    }
    struct IntCase {
        int x, min, max, expected;
    };
    // The integer form must follow the same order, so the inverted range is repeated here.
    const IntCase ints[] = {{5, 3, 1, 1}, {0, 3, 1, 3},  {2, 3, 1, 1},
                            {2, 1, 3, 2}, {-4, 1, 3, 1}, {9, 1, 3, 3}};
    for (const IntCase& c : ints) {
        EXPECT_EQ(T::Clamp(c.x, c.min, c.max), c.expected)
            << c.x << " in [" << c.min << ", " << c.max << "]";
    }
}

TEST(OrvixToolkit, SquareAndCube) {
    // These products are exact in binary floating point, so no tolerance is needed. The square
    // loses the sign and the cube keeps it.
    EXPECT_EQ(T::Sq(-1.5f), 2.25f);
    EXPECT_EQ(T::Pow3(-1.5f), -3.375f);
    EXPECT_EQ(T::Sq(-7), 49);
    EXPECT_EQ(T::Pow3(-7), -343);
    // Integer overflow wraps instead of being undefined: 2^16 squared and 2^11 cubed are 2^32
    // and 2^33, both 0 modulo 2^32.
    EXPECT_EQ(T::Sq(65536), 0);
    EXPECT_EQ(T::Pow3(2048), 0);
    // Proves that the functions work in constant expressions, the inverted clamp range included.
    static_assert(T::Sq(12) == 144 && T::Pow3(3) == 27 && T::Clamp(5, 3, 1) == 1);
}

TEST(OrvixToolkit, FieldOfViewConversionsAgreeWithTheTangentForms) {
    // Fields stay strictly between 0 and pi, where the half-angle tangent is positive and finite.
    // 3.1 sits close to the upper end, where that tangent is steep and rounding shows most.
    const float fields[] = {0.1f, 0.5f, 1.0f, kHalfPi, 2.0f, 2.8f, 3.1f};
    const float aspects[] = {0.5f, 1.0f, 4.0f / 3.0f, 16.0f / 9.0f, 2.4f};
    for (float fov : fields) {
        for (float aspect : aspects) {
            SCOPED_TRACE(::testing::Message() << "fov " << fov << ", aspect " << aspect);
            // The same number is read first as a horizontal field and then as a vertical one, so
            // fovY and fovX are not the two fields of one image. Each pairs with fov.
            float fovY = T::GetFovY(fov, aspect);
            float fovX = T::GetFovX(fov, aspect);
            EXPECT_NEAR(fovY, fovYFromX(fov, aspect), 2e-6);
            EXPECT_NEAR(fovX, fovXFromY(fov, aspect), 2e-6);
            // The round trip runs two conversions, so it is allowed twice the error of a single
            // one.
            EXPECT_NEAR(T::GetFovX(fovY, aspect), fov, 4e-6f);

            // The diagonal from (x, y), from (y, aspect) and back to y agree.
            float diag = T::GetFovDiagFromYAspect(fov, aspect);
            // Here fov is the vertical field and fovX the horizontal one that goes with it. For
            // pi/2 and aspect 1 both half sides are 1, the half diagonal is sqrt(2), and the field
            // is 2 atan(1.4142), about 1.911.
            EXPECT_NEAR(T::GetFovDiag(fovX, fov), diag, 4e-6f);
            // The half diagonal can't be shorter than the half height, whatever the aspect.
            EXPECT_GE(diag, fov);
            EXPECT_NEAR(T::GetFovYFromDiagAspect(diag, aspect), fov, 4e-6f);
        }
    }
    // The documented examples.
    EXPECT_FLOAT_EQ(T::GetFovY(kHalfPi, 1.0f), kHalfPi);
    EXPECT_FLOAT_EQ(T::GetFovY(kHalfPi, 2.0f), 2.0f * std::atan(0.5f));
    // 60 degrees vertical on a 16:9 screen is about 91.49 degrees across.
    EXPECT_NEAR(T::GetFovX(60.0f * T::kDeg2Rad, 16.0f / 9.0f) * T::kRad2Deg, 91.4928f, 1e-3f);
}

TEST(OrvixToolkit, DiagonalFieldsAreNeverNegative) {
    const float fields[] = {0.3f, 1.0f, 2.0f, 3.0f};
    for (float fov : fields) {
        SCOPED_TRACE(fov);
        EXPECT_GT(T::GetFovYFromDiagAspect(-fov, 1.5f), 0.0f);
        // Exact equality means the sign of the diagonal must drop out completely. A merely
        // positive result would not be enough.
        EXPECT_EQ(T::GetFovYFromDiagAspect(-fov, 1.5f), T::GetFovYFromDiagAspect(fov, 1.5f));
        EXPECT_GT(T::GetFovDiag(-fov, -fov), 0.0f);
        EXPECT_GT(T::GetFovDiagFromYAspect(-fov, 1.5f), 0.0f);
        // A negative aspect stands for a mirrored width, and the length of the diagonal does not
        // depend on that sign.
        EXPECT_GT(T::GetFovDiagFromYAspect(fov, -1.5f), 0.0f);
    }
}

TEST(OrvixToolkit, CameraFormsReadTheProjectionAndTheFieldOfView) {
    const FakeCamera cameras[] = {
        {60.0f, 16.0f / 9.0f}, {90.0f, 1.0f}, {35.0f, 0.5f}, {120.0f, 2.0f}};
    for (const FakeCamera& camera : cameras) {
        SCOPED_TRACE(::testing::Message() << camera.fov << " degrees, aspect " << camera.aspect);
        // Written with the literal, so this is the same single float multiplication that the exact
        // comparison below expects from the degree conversion.
        float fovY = camera.fov * 0.017453292f;
        EXPECT_EQ(T::GetFovY(camera), fovY);
        // This form recovers the angle from the projection matrix, so it carries the matrix's
        // rounding and needs a tolerance, unlike the direct degree read above. At 90 degrees and
        // aspect 1 both focal entries are 1 and the horizontal field is 90 degrees again.
        EXPECT_NEAR(T::GetFovX(camera), T::GetFovX(fovY, camera.aspect), 4e-6f);
        EXPECT_NEAR(T::GetFovDiag(camera), T::GetFovDiagFromYAspect(fovY, camera.aspect), 4e-6f);
    }
    EXPECT_EQ(T::GetFovY(FieldOfViewOnly{}), 45.0f * T::kDeg2Rad);
}

TEST(OrvixToolkit, PanniniEqualsThePainterFieldAtTheCentreAndShrinksBehindIt) {
    const float fields[] = {0.3f, 1.0f, kHalfPi, 2.5f, 3.0f};
    const float aspects[] = {0.5f, 1.0f, 16.0f / 9.0f};
    // Must start at 0 and fall strictly, because the loop below compares each field with the one
    // before. With fovX pi/2 and aspect 1, offset 0 gives pi/2 and offset -1 gives pi/4.
    const float offsets[] = {0.0f, -0.25f, -0.5f, -1.0f, -2.0f, -8.0f};
    for (float fovX : fields) {
        for (float aspect : aspects) {
            SCOPED_TRACE(::testing::Message() << "fovX " << fovX << ", aspect " << aspect);
            EXPECT_NEAR(T::ComputePaniniProjFOV(fovX, aspect, 0.0f), T::GetFovY(fovX, aspect),
                        2e-6f);
            // From a point of the circle the edge is seen at half the angle from its centre.
            EXPECT_NEAR(T::ComputePaniniProjFOV(fovX, aspect, -1.0f),
                        T::GetFovY(fovX * 0.5f, aspect), 2e-6f);
            // Infinity lets the first offset pass the comparison, so the loop needs no special
            // case.
            float previous = std::numeric_limits<float>::infinity();
            for (float z : offsets) {
                float fov = T::ComputePaniniProjFOV(fovX, aspect, z);
                EXPECT_LT(fov, previous) << "z_offset " << z;
                // Moving back narrows the field towards zero but must not reach or cross it, even
                // at -8.
                EXPECT_GT(fov, 0.0f) << "z_offset " << z;
                previous = fov;
            }
        }
    }
}

TEST(OrvixToolkit, AdaptivePanniniBlendsFromTheScaledToThePlainValue) {
    const float fovX = 2.2f, aspect = 16.0f / 9.0f, z = -0.7f;
    // The unblended value is the yardstick for the whole table, so this test checks the blend
    // alone and leaves the Pannini formula to the test before.
    const float pannini = T::ComputePaniniProjFOV(fovX, aspect, z);
    struct Case {
        float intensityFactor;
        float centerScaling;
        float expected;
    };
    // With t the intensity clamped to 0..1 and F the plain value, the result runs linearly from F
    // / (scaling / 2 + 1/2) at t = 0 to F at t = 1. For scaling 3 and t = 0.25 that is F/2 + 0.25
    // * F/2 = 0.625 F.
    const Case cases[] = {
        {1.0f, 0.5f, pannini},  // full intensity: the Pannini value
        {2.0f, 0.5f, pannini},  // clamped to 1
        {0.0f, 1.0f, pannini},  // no centre scaling: nothing to blend
        {0.5f, 1.0f, pannini},
        {0.0f, 0.5f, pannini / 0.75f},   // divided by (scaling / 2 + 1/2)
        {-3.0f, 0.5f, pannini / 0.75f},  // clamped to 0
        {0.0f, 3.0f, pannini / 2.0f},
        {0.5f, 3.0f, pannini * 0.75f},  // half way between F/2 and F
        {0.25f, 3.0f, pannini * 0.625f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(
            T::ComputeAdaptivePaniniProjFOV(fovX, aspect, z, c.intensityFactor, c.centerScaling),
            c.expected, 2e-6f)
            << "intensity factor " << c.intensityFactor << ", centre scaling " << c.centerScaling;
    }
}

TEST(OrvixToolkit, StereosphericalEqualsTheVerticalFieldAtTheCentre) {
    const float fieldsX[] = {0.2f, 1.5f, 3.0f};
    const float fieldsY[] = {0.3f, 1.0f, kHalfPi, 2.7f};
    const float aspects[] = {0.5f, 2.0f};
    for (float fovX : fieldsX) {
        for (float fovY : fieldsY) {
            for (float aspect : aspects) {
                SCOPED_TRACE(::testing::Message() << "fovX " << fovX << ", fovY " << fovY);
                // Seen from the centre, pushing the corner onto the sphere does not change its
                // direction. The length that fovX contributes cancels, and the vertical field
                // comes back for every fovX.
                EXPECT_NEAR(T::ComputeStereosphericalProjFOV(fovX, fovY, aspect, 0.0f), fovY,
                            2e-6f);
                // The aspect never enters; moving the observer back shrinks the field.
                float back = T::ComputeStereosphericalProjFOV(fovX, fovY, aspect, -1.0f);
                // Compared exactly, since an unused argument can't cause even a rounding
                // difference.
                EXPECT_EQ(back, T::ComputeStereosphericalProjFOV(fovX, fovY, 1.0f, -1.0f));
                EXPECT_LT(back, fovY);
                EXPECT_LT(T::ComputeStereosphericalProjFOV(fovX, fovY, aspect, -3.0f), back);
            }
        }
    }
}

TEST(OrvixToolkit, StereosphericalMatchesTheCornerSeenFromBehind) {
    // 90 x 90 degrees: the corner (1, 1, 1) lands on the sphere at (1, 1, 1) / sqrt(3).
    const float s = 1.0f / std::sqrt(3.0f);
    // For z = -1 the corner height is about 0.5774 at a distance of 1.5774, a ratio of 0.366,
    // which gives a field of about 0.702 radians.
    const float offsets[] = {-0.5f, -1.0f, -2.0f};
    for (float z : offsets) {
        EXPECT_NEAR(T::ComputeStereosphericalProjFOV(kHalfPi, kHalfPi, 1.0f, z),
                    2.0f * std::atan(s / (s - z)), 2e-6f)
            << z;
    }
}

TEST(OrvixToolkit, SpherePointPointsAtElevationAndAzimuth) {
    struct Case {
        const char* name;
        float pitch, yaw;
        Vector3 expected;
    };
    // At pitch +90 or -90 the horizontal part vanishes, so those rows use arbitrary yaws, 0.7 and
    // -2, to show that yaw has no effect at the poles.
    const Case cases[] = {
        {"forward", 0.0f, 0.0f, Vector3::forward()},
        {"yaw +90 is right", 0.0f, kHalfPi, Vector3::right()},
        {"yaw -90 is left", 0.0f, -kHalfPi, Vector3::left()},
        {"yaw 180 is back", 0.0f, kPi, Vector3::back()},
        {"pitch +90 is up", kHalfPi, 0.7f, Vector3::up()},
        {"pitch -90 is down", -kHalfPi, -2.0f, Vector3::down()},
        {"45 up, 90 right", kPi / 4.0f, kHalfPi, {0.70710678f, 0.70710678f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(near(T::SpherePoint(c.pitch, c.yaw), c.expected, 1e-6f));
        // Fixes the component order of the vector form: x is the pitch and y the yaw. Swapping
        // them would still compile.
        EXPECT_EQ(T::SpherePoint(Vector2{c.pitch, c.yaw}), T::SpherePoint(c.pitch, c.yaw));
    }
    // Agrees with the engine's rotations: yaw about y after pitch about x (pitch up is -x).
    for (float pitch : {-1.2f, 0.3f, 1.0f}) {
        for (float yaw : {-2.5f, 0.4f, 3.0f}) {
            // The engine's Euler angles are in degrees, the toolkit's in radians.
            Quaternion q = Quaternion::euler(-pitch * T::kRad2Deg, yaw * T::kRad2Deg, 0.0f);
            EXPECT_TRUE(near(T::SpherePoint(pitch, yaw), q * Vector3::forward(), 2e-6f));
            EXPECT_NEAR(T::SpherePoint(pitch, yaw).magnitude(), 1.0f, 1e-6f);
        }
    }
}

TEST(OrvixToolkit, Vector4TransformIsTheMatrixTimesTheColumn) {
    Matrix4x4 m = Matrix4x4::trs({1.0f, -2.0f, 3.0f}, Quaternion::euler(10.0f, 20.0f, 30.0f),
                                 {2.0f, 1.0f, 0.5f});
    m.m(3, 0) = 0.25f;  // a non-affine bottom row, so row 3 counts too
    // The first two vectors pick out a single column each. The third mixes all four, with w = 2 so
    // that a translation taken as if w were 1 would show.
    const Vector4 vectors[] = {{1, 0, 0, 0}, {0, 0, 0, 1}, {0.5f, -1.5f, 4.0f, 2.0f}};
    for (Vector4 v : vectors) {
        EXPECT_TRUE(near(T::Vector4Transform(m, v), m * v, 1e-6f));
    }
    // The other three columns are multiplied by zero, so the last column must come back exactly.
    EXPECT_EQ(T::Vector4Transform(m, {0, 0, 0, 1}), m.column(3));
}

TEST(OrvixToolkit, Vector4TransformPerspectiveDividesByW) {
    Matrix4x4 projection = Matrix4x4::perspective(70.0f, 1.5f, 0.1f, 50.0f);
    // Visible points have negative z, and these lie on the near plane, between the planes and on
    // the far plane. Clip w is -z here, so none of them divides by zero.
    const Vector3 points[] = {{0.0f, 0.0f, -0.1f}, {1.0f, -2.0f, -10.0f}, {-3.0f, 0.5f, -50.0f}};
    for (Vector3 p : points) {
        Vector3 clip = T::Vector4TransformPerspective(projection, {p, 1.0f});
        EXPECT_TRUE(near(clip, projection.multiplyPoint(p), 1e-5f));
    }
    // Near and far planes land on -1 and 1.
    EXPECT_NEAR(T::Vector4TransformPerspective(projection, {0, 0, -0.1f, 1}).z, -1.0f, 1e-5f);
    EXPECT_NEAR(T::Vector4TransformPerspective(projection, {0, 0, -50.0f, 1}).z, 1.0f, 1e-5f);
    // w = 0 is passed on, not trapped.
    Vector3 atEye = T::Vector4TransformPerspective(projection, {1.0f, 1.0f, 0.0f, 1.0f});
    // With z = 0 the clip w is 0 while clip x is not, so the division gives an infinity that the
    // caller has to expect.
    EXPECT_FALSE(std::isfinite(atEye.x));
}

TEST(OrvixToolkit, VectorAbsNegatesNegativeComponents) {
    EXPECT_EQ(T::VectorAbs({-1.0f, 2.0f, -3.5f}), Vector3(1.0f, 2.0f, 3.5f));
    EXPECT_EQ(T::VectorAbs({0.0f, 4.0f, 5.0f}), Vector3(0.0f, 4.0f, 5.0f));
    // -0 is not below 0 and NaN compares false: both pass through.
    Vector3 special = T::VectorAbs({-0.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f});
    // Needs the sign bit, because -0 == 0 would make an ordinary comparison pass either way.
    EXPECT_TRUE(std::signbit(special.x));
    // NaN compares unequal to itself, so equality can't be used here.
    EXPECT_TRUE(std::isnan(special.y));
    EXPECT_EQ(special.z, 1.0f);
}

// For column vectors each rotation is the engine's rotation by -angle about the same axis.
TEST(OrvixToolkit, RotationsTurnByTheNegativeAngle) {
    struct Axis {
        const char* name;
        // A plain function pointer, so one loop can drive all three rotations.
        Matrix4x4 (*rotation)(float);
        Vector3 axis;
    };
    const Axis axes[] = {{"x", &T::RotationX, Vector3::right()},
                         {"y", &T::RotationY, Vector3::up()},
                         {"z", &T::RotationZ, Vector3::forward()}};
    // Includes zero, a negative angle and 5 radians, which is past half a turn, so nothing may
    // rely on a reduced range.
    const float angles[] = {0.0f, 0.4f, kHalfPi, -1.3f, kPi, 5.0f};
    for (const Axis& a : axes) {
        for (float angle : angles) {
            SCOPED_TRACE(::testing::Message() << a.name << " " << angle);
            Matrix4x4 expected =
                Matrix4x4::rotate(Quaternion::angleAxis(-angle * T::kRad2Deg, a.axis));
            EXPECT_TRUE(near(a.rotation(angle), expected, 2e-6f));
            // A determinant of 1 rules out a mirror or a scale.
            EXPECT_NEAR(a.rotation(angle).determinant(), 1.0f, 1e-5f);
        }
    }
    // A quarter turn: the engine's yaw +90 turns forward to +x, so this one turns it to -x.
    EXPECT_TRUE(
        near(T::RotationY(kHalfPi).multiplyVector(Vector3::forward()), Vector3::left(), 1e-6f));
    // A positive engine turn about x takes forward to down, so the opposite turn takes it up.
    // About z the engine takes right to up, and this one takes it down.
    EXPECT_TRUE(
        near(T::RotationX(kHalfPi).multiplyVector(Vector3::forward()), Vector3::up(), 1e-6f));
    EXPECT_TRUE(
        near(T::RotationZ(kHalfPi).multiplyVector(Vector3::right()), Vector3::down(), 1e-6f));
}

Matrix4x4 diagonal(float a, float b, float c, float d) {
    return Matrix4x4::fromRows({a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}, {0, 0, 0, d});
}

TEST(OrvixToolkit, DefaultLookAtMatrices) {
    // Flipping two axes together is a half turn about y and not a reflection, so the right-handed
    // default still has determinant +1.
    EXPECT_EQ(T::LookAtRH(), diagonal(-1.0f, 1.0f, -1.0f, 1.0f));
    EXPECT_EQ(T::LookAtLH(), Matrix4x4::identity());
    // The right-handed view mirrors x and z: a point ahead gets a negative view z.
    EXPECT_EQ(T::LookAtRH().multiplyPoint({2.0f, 3.0f, 5.0f}), Vector3(-2.0f, 3.0f, -5.0f));
}

TEST(OrvixToolkit, LookAtFallbacksForDegenerateInput) {
    const Vector3 p{1.0f, 2.0f, 3.0f};
    struct Case {
        const char* name;
        Matrix4x4 view;
        Vector3 x, y, z;
    };
    // The y axis always follows as z cross x. Looking down right-handed, z is up and x falls back
    // to left, so y = up cross left = forward. Looking up left-handed, z is up and x is right,
    // which gives back.
    const Case cases[] = {
        // Eye on the target: z falls back to forward.
        {"RH, pos == at", T::LookAtRH(p, p, Vector3::up()), Vector3::right(), Vector3::up(),
         Vector3::forward()},
        {"LH, pos == at", T::LookAtLH(p, p, Vector3::up()), Vector3::right(), Vector3::up(),
         Vector3::forward()},
        {"RH, pos within 0.00001 of at",
         T::LookAtRH(p, p + Vector3{0.0f, 0.0f, 5e-6f}, Vector3::up()), Vector3::right(),
         Vector3::up(), Vector3::forward()},
        // Up parallel to the view axis: x falls back to left (RH) or right (LH).
        {"RH, looking down", T::LookAtRH(p, p - Vector3{0, 4, 0}, Vector3::up()), Vector3::left(),
         Vector3::forward(), Vector3::up()},
        {"LH, looking up", T::LookAtLH(p, p + Vector3{0, 4, 0}, Vector3::up()), Vector3::right(),
         Vector3::back(), Vector3::up()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows of a view matrix's rotation part are the view axes in world space, so each
        // fallback can be read off directly.
        EXPECT_TRUE(near(c.view.row(0).xyz(), c.x, 1e-6f));
        EXPECT_TRUE(near(c.view.row(1).xyz(), c.y, 1e-6f));
        EXPECT_TRUE(near(c.view.row(2).xyz(), c.z, 1e-6f));
        EXPECT_EQ(c.view.row(3), Vector4(0, 0, 0, 1));
        // The translation must be built from the fallback axes too, so the eye lands on the origin
        // even when the direction was undefined.
        EXPECT_TRUE(near(c.view.multiplyPoint(p), Vector3::zero(), 1e-6f));
    }
}

TEST(OrvixToolkit, LookAtPutsTheTargetOnTheViewAxis) {
    struct Case {
        Vector3 pos, at, up;
    };
    // Covers an axis-aligned view, general directions, and up vectors that are neither of unit
    // length nor at right angles to the view axis.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{1, 2, 3}, {-4, 0.5f, 7}, {0, 1, 0}},
        {{-3, 1, 0}, {2, -2, -2}, {0.3f, 1, 0.1f}},
        {{5, 5, 5}, {5, 5, -5}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pos) + " -> " + ::testing::PrintToString(c.at));
        float distance = (c.at - c.pos).magnitude();
        Vector3 above = c.pos + c.up.normalized();
        for (bool rightHanded : {true, false}) {
            Matrix4x4 view =
                rightHanded ? T::LookAtRH(c.pos, c.at, c.up) : T::LookAtLH(c.pos, c.at, c.up);
            // An orthonormal rotation part with the eye at the origin.
            Matrix4x4 rotation = view;
            // Clearing the translation leaves the three axes alone, so that the product with the
            // transpose tests only their lengths and right angles.
            rotation.setColumn(3, {0, 0, 0, 1});
            EXPECT_TRUE(near(rotation * rotation.transpose(), Matrix4x4::identity(), 2e-6f));
            EXPECT_TRUE(near(view.multiplyPoint(c.pos), Vector3::zero(), 1e-5f));
            // The target on -z (right-handed) or +z (left-handed), a point above the eye up.
            float sign = rightHanded ? -1.0f : 1.0f;
            // A rigid transform keeps lengths, so the target sits at its world distance. For the
            // first case that is z = -1 right-handed and z = 1 left-handed.
            EXPECT_TRUE(near(view.multiplyPoint(c.at), {0.0f, 0.0f, sign * distance}, 2e-5f));
            // Only the sign is tested, because an up vector tilted against the view axis puts just
            // part of its length on view y.
            EXPECT_GT(view.multiplyPoint(above).y, 0.0f);
            EXPECT_NEAR(rotation.determinant(), 1.0f, 1e-5f);
        }
        // The two views differ by the mirror of x and z.
        EXPECT_TRUE(near(T::LookAtRH(c.pos, c.at, c.up),
                         diagonal(-1, 1, -1, 1) * T::LookAtLH(c.pos, c.at, c.up), 2e-6f));
    }
}

// No input is validated, but none brings the process down; the sanitizer build checks that too.
TEST(OrvixToolkit, NonFiniteInputIsPassedOnWithoutTrapping) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(std::isnan(T::Cotan(bad)));
        EXPECT_TRUE(std::isnan(T::GetFovY(bad, 1.0f)));
        EXPECT_TRUE(std::isnan(T::GetFovX(bad, 1.0f)));
        EXPECT_TRUE(std::isnan(T::ComputePaniniProjFOV(bad, 1.0f, -1.0f)));
        // The elevation alone sets y, so this component shows the bad pitch while the yaw stays
        // finite.
        EXPECT_TRUE(std::isnan(T::SpherePoint(bad, 0.0f).y));
        // A NaN frustum corner normalises to the zero vector, which is seen at angle 0.
        EXPECT_EQ(T::ComputeStereosphericalProjFOV(1.0f, bad, 1.0f, -1.0f), 0.0f);
        EXPECT_TRUE(std::isnan(Matrix2x2(bad).Determinant()));
    }
    // A NaN intensity is neither above 1 nor below 0, so it passes through the clamp and reaches
    // the result.
    EXPECT_TRUE(std::isnan(T::ComputeAdaptivePaniniProjFOV(1.0f, 1.0f, -1.0f, nan, 0.5f)));
    // A NaN target normalises to zero and falls back to forward.
    EXPECT_EQ(T::LookAtLH({0, 0, 0}, {nan, nan, nan}, Vector3::up()), Matrix4x4::identity());
    // Here z is valid, (0, 0, 1). The NaN up spoils only the cross product, which normalises to
    // zero and takes the right-handed fallback for x.
    EXPECT_EQ(T::LookAtRH({0, 0, 0}, {0, 0, -1}, {nan, nan, nan}).row(0).xyz(), Vector3::left());
    // For a given diagonal an infinitely wide image has no height left, so the vertical field is
    // exactly 0.
    EXPECT_EQ(T::GetFovYFromDiagAspect(1.0f, inf), 0.0f);
}

// Width, formats, depth, samples, sRGB and the two mipmap flags count; height does not.
TEST(OrvixToolkit, RTDescEqualsComparesAllButTheHeight) {
    using engine::RenderTextureDescriptor;
    using engine::RenderTextureFormat;
    const RenderTextureDescriptor base(640, 360, RenderTextureFormat::ARGB32, 24);
    struct Case {
        const char* change;
        void (*apply)(RenderTextureDescriptor&);
        bool equal;
    };
    // Each row changes one field to a value that the base does not hold, so a false result can be
    // blamed on that field alone.
    const Case cases[] = {
        {"nothing", [](RenderTextureDescriptor&) {}, true},
        {"height", [](RenderTextureDescriptor& d) { d.height = 1; }, true},
        {"width", [](RenderTextureDescriptor& d) { d.width = 641; }, false},
        {"format",
         [](RenderTextureDescriptor& d) { d.colorFormat = RenderTextureFormat::ARGBHalf; }, false},
        {"depth", [](RenderTextureDescriptor& d) { d.depthBufferBits = 16; }, false},
        {"samples", [](RenderTextureDescriptor& d) { d.msaaSamples = 4; }, false},
        {"sRGB", [](RenderTextureDescriptor& d) { d.sRGB = true; }, false},
        {"mipmaps", [](RenderTextureDescriptor& d) { d.useMipMap = true; }, false},
        {"mipmap generation", [](RenderTextureDescriptor& d) { d.autoGenerateMips = false; },
         false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps the changes from adding up.
        RenderTextureDescriptor other = base;
        c.apply(other);
        EXPECT_EQ(T::RTDescEquals(base, other), c.equal) << c.change;
        // Asked both ways round, since the comparison must be symmetric.
        EXPECT_EQ(T::RTDescEquals(other, base), c.equal) << c.change;
    }
}

}  // namespace
}  // namespace lurk::projection
