#include "projection/matrix2x2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/math/math_expect.h"

namespace lurk::projection {
namespace {

using engine::Vector2;
using engine::Vector3;
using test::near;

constexpr float kPi = 3.14159265f;
constexpr float kTolerance = 1e-6f;

TEST(Matrix2x2, FieldsAreTheImagesOfTheUnitVectorsInDeclarationOrder) {
    Matrix2x2 m(2.0f, 3.0f, 5.0f, 7.0f);
    EXPECT_EQ(m.nx_x, 2.0f);
    EXPECT_EQ(m.nx_y, 3.0f);
    EXPECT_EQ(m.ny_x, 5.0f);
    EXPECT_EQ(m.ny_y, 7.0f);
    EXPECT_EQ(m.Multiply({1.0f, 0.0f}), Vector2(2.0f, 3.0f));
    EXPECT_EQ(m.Multiply({0.0f, 1.0f}), Vector2(5.0f, 7.0f));
    // The declaration order is the order of the four floats in memory.
    static_assert(sizeof(Matrix2x2) == 4 * sizeof(float));
    EXPECT_EQ(&m.nx_y, &m.nx_x + 1);
    EXPECT_EQ(&m.ny_x, &m.nx_x + 2);
    EXPECT_EQ(&m.ny_y, &m.nx_x + 3);
}

// A positive angle turns clockwise in an x-right, y-up plane.
TEST(Matrix2x2, RotationTurnsClockwiseAndItsInverseTurnsBack) {
    const float angles[] = {0.0f, 0.3f, kPi / 2.0f, 2.0f, kPi, -1.2f, 5.5f};
    for (float a : angles) {
        SCOPED_TRACE(a);
        Matrix2x2 m(a);
        EXPECT_TRUE(near(m.Multiply({1.0f, 0.0f}), {std::cos(a), -std::sin(a)}, kTolerance));
        EXPECT_TRUE(near(m.Multiply({0.0f, 1.0f}), {std::sin(a), std::cos(a)}, kTolerance));
        EXPECT_NEAR(m.Determinant(), 1.0f, kTolerance);

        Matrix2x2 inverse = m.Inverse();
        Matrix2x2 back(-a);
        EXPECT_NEAR(inverse.nx_x, back.nx_x, kTolerance);
        EXPECT_NEAR(inverse.nx_y, back.nx_y, kTolerance);
        EXPECT_NEAR(inverse.ny_x, back.ny_x, kTolerance);
        EXPECT_NEAR(inverse.ny_y, back.ny_y, kTolerance);
        Vector2 u{0.6f, -1.7f};
        EXPECT_TRUE(near(inverse.Multiply(m.Multiply(u)), u, kTolerance * 4.0f));
    }
    // A quarter turn clockwise takes up to right.
    EXPECT_TRUE(near(Matrix2x2(kPi / 2.0f).Multiply({0.0f, 1.0f}), {1.0f, 0.0f}, kTolerance));
}

TEST(Matrix2x2, InverseOfAGeneralMatrixUndoesIt) {
    Matrix2x2 m(2.0f, 3.0f, 5.0f, 7.0f);
    EXPECT_EQ(m.Determinant(), -1.0f);
    Matrix2x2 inverse = m.Inverse();
    EXPECT_EQ(inverse, Matrix2x2(-7.0f, 3.0f, 5.0f, -2.0f));
    const Vector2 cases[] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-3.5f, 8.25f}};
    for (Vector2 u : cases) {
        EXPECT_TRUE(near(inverse.Multiply(m.Multiply(u)), u, 1e-5f));
        EXPECT_TRUE(near(m.Multiply(inverse.Multiply(u)), u, 1e-5f));
    }
}

TEST(Matrix2x2, InverseOfASingularMatrixIsNotFinite) {
    Matrix2x2 inverse = Matrix2x2(1.0f, 2.0f, 2.0f, 4.0f).Inverse();
    EXPECT_FALSE(std::isfinite(inverse.nx_x));
    EXPECT_FALSE(std::isfinite(inverse.ny_y));
}

// Each three-component form turns one pair of components as Multiply does and keeps the third.
TEST(Matrix2x2, ThreeComponentFormsTurnTheirPair) {
    const Matrix2x2 m(2.0f, 3.0f, 5.0f, 7.0f);  // (a, b) -> (2a + 5b, 3a + 7b)
    const Vector3 u{1.0f, 10.0f, 100.0f};
    struct Case {
        const char* name;
        Vector3 result;
        Vector3 expected;
    };
    const Case cases[] = {
        {"XY: (x, y) turned, z kept", m.MultiplyXY(u), {52.0f, 73.0f, 100.0f}},
        {"ZY: (z, y) turned, x kept", m.MultiplyZY(u), {1.0f, 370.0f, 250.0f}},
        {"XZ: (x, z) turned, y kept", m.MultiplyXZ(u), {502.0f, 10.0f, 703.0f}},
        {"ZX: the XZ results crosswise", m.MultiplyZX(u), {703.0f, 10.0f, 502.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST(Matrix2x2, MultiplyZYTurnsForwardLikeTheTwoComponentForm) {
    // Used to tilt a direction in the z-y plane: z plays the part of the first component.
    const float a = 0.4f;
    Matrix2x2 m(a);
    Vector2 turned = m.Multiply({1.0f, 0.0f});
    Vector3 forward = m.MultiplyZY({0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(near(forward, {0.0f, turned.y, turned.x}, kTolerance));
}

TEST(Matrix2x2, ToStringWritesTheGeneralFormWithRoundTripDigits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Matrix2x2 m;
        const char* text;
    };
    const Case cases[] = {
        {{0.5f, 1.0f, -2.0f, 0.25f}, "(0.5, 1 | -2, 0.25)"},
        {{}, "(0, 0 | 0, 0)"},
        {{1.0f / 3.0f, 0.1f, 123456.7f, -0.0f}, "(0.33333334, 0.1 | 123456.7, -0)"},
        // Fixed notation for exponents -4 to 5, scientific outside.
        {{0.0001f, 100000.0f, 1e-5f, 1e6f}, "(0.0001, 100000 | 1e-05, 1e+06)"},
        {{0.00012345f, 123456789.0f, 1e20f, 1.5e-7f},
         "(0.00012345, 1.2345679e+08 | 1e+20, 1.5e-07)"},
        {{nan, inf, -inf, 3.0f}, "(nan, inf | -inf, 3)"},
        {{-1.17549435e-38f, 3.40282347e38f, 2.0f, 4.0f}, "(-1.1754944e-38, 3.4028235e+38 | 2, 4)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.m.ToString(), std::string(c.text));
    }
    // A rotation prints its rounded cosines and sines, each reading back as the same float.
    Matrix2x2 r(0.3f);
    std::string text = r.ToString();
    EXPECT_EQ(std::stof(text.substr(1)), r.nx_x) << text;
}

}  // namespace
}  // namespace lurk::projection
