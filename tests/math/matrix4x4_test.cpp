/*
 * Checks the engine's 4x4 float matrix by comparing results with values worked out by hand or
 * built a second way. The layout and product tests fix the conventions, column-major storage and
 * column vectors, that the later ones rest on. Projections, lookAt and trs are then tested mainly
 * by pushing points through them, and inverses by multiplying back to the identity. Results that
 * are exact in float use EXPECT_EQ, while those passing through trigonometry or division use near
 * with a tolerance.
 */
#include "engine/math/matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/math.h"
#include "tests/math/math_expect.h"

namespace lurk::engine {
namespace {

using test::near;

// A NaN or infinity is planted in one input at a time by the non-finite test at the end.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Fills data with 1 to 16 in storage order, so a wrong index shows up as a wrong number. Each
// column is the previous one plus (4, 4, 4, 4), which makes the matrix singular; the inverse test
// depends on that.
Matrix4x4 counting() {
    Matrix4x4 m;
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
    return m;
}

// mRC is row R, column C, stored column by column.
TEST(Matrix4x4, StorageIsColumnMajor) {
    Matrix4x4 m = counting();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // For example row 1, column 2 is data[9], which holds 10.
            EXPECT_EQ(m.m(r, c), m.data[static_cast<size_t>(c * 4 + r)]) << r << "," << c;
        }
    }
    EXPECT_EQ(m.column(1), Vector4(5, 6, 7, 8));
    EXPECT_EQ(m.row(1), Vector4(2, 6, 10, 14));
    Matrix4x4 rows =
        Matrix4x4::fromRows({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
    // fromRows takes rows but stores columns, so its second argument starts at data[1], and the
    // result is the transpose of the same numbers laid out in storage order.
    EXPECT_EQ(rows.m(0, 3), 4.0f);
    EXPECT_EQ(rows.data[1], 5.0f);
    EXPECT_EQ(rows, counting().transpose());
    // A translation sits in the last column, data[12..14], as GL uniforms expect.
    Matrix4x4 t = Matrix4x4::translate({7, 8, 9});
    EXPECT_EQ(t.data[12], 7.0f);
    EXPECT_EQ(t.data[13], 8.0f);
    EXPECT_EQ(t.data[14], 9.0f);
    EXPECT_EQ(t.getPosition(), Vector3(7, 8, 9));
    Matrix4x4 s;
    // The column and the row share element (3, 2). The row is written last, so its 9 replaces the
    // 4.
    s.setColumn(2, {1, 2, 3, 4});
    s.setRow(3, {9, 9, 9, 9});
    EXPECT_EQ(s.column(2), Vector4(1, 2, 3, 9));
    EXPECT_TRUE(Matrix4x4::identity().isIdentity());
    EXPECT_FALSE(t.isIdentity());
}

// Column vectors: (A * B) * v applies B first.
TEST(Matrix4x4, ProductsActOnColumnVectors) {
    Matrix4x4 a = Matrix4x4::translate({1, 0, 0});
    Matrix4x4 b = Matrix4x4::rotate(Quaternion::euler(0, 90, 0));
    // Forward turns to (1, 0, 0) and then moves to (2, 0, 0). In the other order it moves to (1,
    // 0, 1) first, and the yaw carries that to (1, 0, -1).
    EXPECT_TRUE(near((a * b).multiplyPoint(Vector3::forward()), {2, 0, 0}, 1e-6f));
    EXPECT_TRUE(near((b * a).multiplyPoint(Vector3::forward()), {1, 0, -1}, 1e-6f));
    const Vector4 v{0.5f, -1, 2, 1};
    Matrix4x4 m = counting();
    EXPECT_TRUE(near((m * counting().transpose()) * v, m * (counting().transpose() * v), 1e-3f));
    // A unit vector picks out one column, so no rounding is involved and equality can be exact.
    EXPECT_EQ(m * Vector4(0, 1, 0, 0), m.column(1));
    EXPECT_EQ(Matrix4x4::identity() * m, m);
    EXPECT_EQ(m * Matrix4x4::identity(), m);
}

// (0, 0, 1) scales to (0, 0, 2), turns to (2, 0, 0) and moves to (3, 2, 3). With a bottom row of
// (0, 0, 0, 1), w is 1 and both point methods agree.
TEST(Matrix4x4, PointVectorAndPerspectiveDivide) {
    Matrix4x4 m = Matrix4x4::trs({1, 2, 3}, Quaternion::euler(0, 90, 0), {2, 2, 2});
    EXPECT_TRUE(near(m.multiplyPoint3x4({0, 0, 1}), {3, 2, 3}, 1e-6f));
    EXPECT_TRUE(near(m.multiplyPoint({0, 0, 1}), {3, 2, 3}, 1e-6f));
    EXPECT_TRUE(near(m.multiplyVector({0, 0, 1}), {2, 0, 0}, 1e-6f));  // no translation
    Matrix4x4 w = Matrix4x4::identity();
    // With w = 2, multiplyPoint halves the result, while multiplyPoint3x4 ignores the bottom row
    // and leaves the point as it was.
    w.m(3, 3) = 2.0f;
    EXPECT_EQ(w.multiplyPoint({2, 4, 6}), Vector3(1, 2, 3));
    EXPECT_EQ(w.multiplyPoint3x4({2, 4, 6}), Vector3(2, 4, 6));
}

// perspective(fov, aspect, near, far), f = cot(fov / 2): m00 = f / aspect, m11 = f,
// m22 = (far + near) / (near - far), m23 = 2 far near / (near - far), m32 = -1, others 0.
TEST(Matrix4x4, PerspectiveElements) {
    struct Case {
        float fov, aspect, near, far;
    };
    const Case cases[] = {{60, 16.0f / 9.0f, 0.3f, 1000},
                          {90, 1, 1, 10},
                          {30, 0.5f, 0.01f, 100},
                          {120, 2.4f, 0.1f, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fov << " degrees, aspect " << c.aspect);
        Matrix4x4 p = Matrix4x4::perspective(c.fov, c.aspect, c.near, c.far);
        // The angle is halved and turned into radians in double, so the reference adds little
        // rounding of its own. At 90 degrees the half angle is 45 and f is 1.
        double f = 1.0 / std::tan(c.fov * 3.14159265358979 / 360.0);
        // The elements not assigned below have to be zero from default construction, as the whole
        // matrix is compared.
        Matrix4x4 expected;
        expected.m(0, 0) = static_cast<float>(f / c.aspect);
        expected.m(1, 1) = static_cast<float>(f);
        expected.m(2, 2) = (c.far + c.near) / (c.near - c.far);
        expected.m(2, 3) = 2.0f * c.far * c.near / (c.near - c.far);
        expected.m(3, 2) = -1.0f;
        EXPECT_TRUE(near(p, expected, 2e-5f));

        // The camera looks down -z: the near and far planes map to clip z -1 and 1, the top and
        // right edges of the field to y = 1 and x = 1.
        float halfHeight = std::tan(c.fov * kDeg2Rad * 0.5f);
        // With near 1 and far 10, m22 is -11/9 and m23 is -20/9. At z = -1 that gives -1 over w =
        // 1, and at z = -10 it gives 10 over w = 10.
        EXPECT_NEAR(p.multiplyPoint({0, 0, -c.near}).z, -1.0f, 1e-4f);
        EXPECT_NEAR(p.multiplyPoint({0, 0, -c.far}).z, 1.0f, 1e-4f);
        // The visible half height grows with depth and the divide by w cancels it, so the depth of
        // 5 is arbitrary.
        EXPECT_NEAR(p.multiplyPoint({0, halfHeight * 5, -5}).y, 1.0f, 1e-5f);
        EXPECT_NEAR(p.multiplyPoint({halfHeight * c.aspect * 5, 0, -5}).x, 1.0f, 1e-5f);
    }
    Matrix4x4 p90 = Matrix4x4::perspective(90, 1, 1, 10);
    EXPECT_NEAR(p90.m(1, 1), 1.0f, 1e-6f);
    EXPECT_EQ(p90.m(3, 3), 0.0f);
}

// Near and far are distances along -z, so the box runs from z = -0.5 to -10.5 and its centre is
// (2, 1, -5.5).
TEST(Matrix4x4, OrthoMapsTheBoxToTheClipCube) {
    Matrix4x4 o = Matrix4x4::ortho(-2, 6, -1, 3, 0.5f, 10.5f);
    EXPECT_TRUE(near(o.multiplyPoint({-2, -1, -0.5f}), {-1, -1, -1}, 1e-6f));
    EXPECT_TRUE(near(o.multiplyPoint({6, 3, -10.5f}), {1, 1, 1}, 1e-6f));
    EXPECT_TRUE(near(o.multiplyPoint({2, 1, -5.5f}), {0, 0, 0}, 1e-6f));
}

// lookAt is the transform placed at `from` whose +z turns toward `to` and +y toward `up`.
TEST(Matrix4x4, LookAtPlacesTheTransformAndTurnsItsAxes) {
    struct Case {
        Vector3 from, to, up;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},    {{1, 2, 3}, {4, 2, 3}, {0, 1, 0}},
        {{5, 1, -2}, {0, 0, 0}, {0, 1, 0}},   {{0, 10, 0}, {1, 0, 1}, {0, 1, 0}},
        {{-1, -1, -1}, {3, 2, 1}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.from) + " -> " + ::testing::PrintToString(c.to));
        // This aims +z at the target, whereas perspective sees along -z, so a view built from the
        // inverse needs its z flipped before projecting.
        Matrix4x4 m = Matrix4x4::lookAt(c.from, c.to, c.up);
        Vector3 toward = (c.to - c.from).normalized();
        EXPECT_TRUE(near(m.getPosition(), c.from, 1e-6f));
        EXPECT_TRUE(near(m.multiplyVector(Vector3::forward()), toward, 2e-6f));
        Vector3 y = m.multiplyVector(Vector3::up());
        EXPECT_NEAR(dot(y, toward), 0.0f, 2e-6f);
        // Up need not be perpendicular to the view direction, so just the side is checked. Looking
        // from (0, 10, 0) to (1, 0, 1), the dot product is about 0.14.
        EXPECT_GT(dot(y, c.up), 0.0f);
        // The local point straight ahead at the target's distance is the target.
        float distanceToTarget = (c.to - c.from).magnitude();
        EXPECT_TRUE(near(m.multiplyPoint({0, 0, distanceToTarget}), c.to, 1e-5f));
        // Rigid: its inverse brings the target back onto the local +z axis.
        EXPECT_TRUE(near(m.inverse().multiplyPoint(c.to), {0, 0, distanceToTarget}, 1e-5f));
    }
    EXPECT_TRUE(
        near(Matrix4x4::lookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0}), Matrix4x4::identity(), 1e-6f));
    // Yaw +90 in the engine's frame: forward turns to +x.
    EXPECT_TRUE(near(Matrix4x4::lookAt({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                     Matrix4x4::rotate(Quaternion::euler(0, 90, 0)), 1e-6f));
}

TEST(Matrix4x4, TrsAndItsInverse) {
    struct Case {
        Vector3 position;
        Vector3 euler;
        Vector3 scale;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},         {{1, 2, 3}, {0, 90, 0}, {1, 1, 1}},
        {{-4, 0.5f, 9}, {30, -60, 15}, {2, 2, 2}}, {{0, -7, 0}, {80, 10, 170}, {0.5f, 3, 1.5f}},
        {{10, 20, 30}, {-45, 200, 5}, {-1, 1, 2}},  // a mirror
    };
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {-2.5f, 3, 0.25f}, {10, -10, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.position) + " " +
                     ::testing::PrintToString(c.euler) + " " + ::testing::PrintToString(c.scale));
        Quaternion q = Quaternion::euler(c.euler);
        Matrix4x4 m = Matrix4x4::trs(c.position, q, c.scale);
        EXPECT_TRUE(near(
            m, Matrix4x4::translate(c.position) * Matrix4x4::rotate(q) * Matrix4x4::scale(c.scale),
            1e-5f));
        // Rotation and translation leave the determinant alone, so it is the product of the
        // scales: 2.25 for (0.5, 3, 1.5) and -2 for the mirror.
        EXPECT_NEAR(m.determinant(), c.scale.x * c.scale.y * c.scale.z, 1e-4f);
        Matrix4x4 inverse = m.inverse();
        EXPECT_TRUE(near(inverse * m, Matrix4x4::identity(), 1e-5f));
        EXPECT_TRUE(near(m * inverse, Matrix4x4::identity(), 1e-5f));
        for (Vector3 p : points) {
            // Scale first, then rotate, then translate.
            EXPECT_TRUE(near(m.multiplyPoint(p), c.position + q * scale(c.scale, p), 1e-4f));
            EXPECT_TRUE(near(inverse.multiplyPoint(m.multiplyPoint(p)), p, 1e-4f));
        }
    }
}

TEST(Matrix4x4, InverseOfGeneralAndSingularMatrices) {
    // The bottom row here is (0, 0, -1, 0), so an inverse that assumed an affine matrix would
    // fail.
    Matrix4x4 projection = Matrix4x4::perspective(70, 1.5f, 0.1f, 100);
    EXPECT_TRUE(near(projection.inverse() * projection, Matrix4x4::identity(), 1e-5f));
    Matrix4x4 general =
        Matrix4x4::fromRows({2, 0, 1, 3}, {1, 3, 0, -1}, {0, 1, 4, 2}, {1, -2, 0, 5});
    EXPECT_TRUE(near(general.inverse() * general, Matrix4x4::identity(), 1e-5f));
    EXPECT_TRUE(near(general * general.inverse(), Matrix4x4::identity(), 1e-5f));
    EXPECT_NEAR(general.determinant(), general.transpose().determinant(), 1e-3f);
    // The determinant of general is 60, so that of its inverse is 1/60.
    EXPECT_NEAR(general.inverse().determinant() * general.determinant(), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(Matrix4x4::scale({2, 3, 4}).determinant(), 24.0f);
    // Swapping two rows of the identity flips the sign of its determinant.
    EXPECT_FLOAT_EQ(
        Matrix4x4::fromRows({0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}).determinant(),
        -1.0f);
    // A singular matrix has no inverse: the zero matrix is returned.
    EXPECT_EQ(counting().determinant(), 0.0f);
    // The inverse reports failure through its value, so callers have to compare with zero or check
    // the determinant first.
    EXPECT_EQ(counting().inverse(), Matrix4x4::zero());
    EXPECT_EQ(Matrix4x4::scale({1, 0, 1}).inverse(), Matrix4x4::zero());
}

// Results are thrown away in the loop: the test passes if each call returns without crashing or
// hanging.
TEST(Matrix4x4, NonFiniteInputDoesNotTrap) {
    for (float bad : {kNaN, kInf, -kInf}) {
        Matrix4x4 m = Matrix4x4::identity();
        m.m(1, 2) = bad;
        (void)m.inverse();
        (void)m.determinant();
        (void)(m * m);
        (void)m.multiplyPoint({1, 2, 3});
        (void)Matrix4x4::perspective(bad, 1.0f, 0.1f, 10.0f);
        (void)Matrix4x4::lookAt({0, 0, 0}, {bad, 0, 1}, Vector3::up());
        (void)Matrix4x4::trs({bad, 0, 0}, Quaternion::euler(bad, 0, 0), {1, bad, 1});
    }
    // A point on the camera plane has w = 0 after projection: the divide gives infinities.
    Vector3 p = Matrix4x4::perspective(60, 1, 0.1f, 10).multiplyPoint({1, 1, 0});
    // At z = 0 the numerator of x is f, about 1.73, and w is zero, so the float division overflows
    // to an infinity instead of stopping the program.
    EXPECT_FALSE(std::isfinite(p.x));
    (void)Matrix4x4::perspective(0.0f, 1.0f, 0.1f, 10.0f);
    (void)Matrix4x4::perspective(60.0f, 0.0f, 1.0f, 1.0f);
}

}  // namespace
}  // namespace lurk::engine
