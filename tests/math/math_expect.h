/*
 * Supplies googletest with printers and tolerant comparisons for the math types. The near()
 * overloads pass their components as float arrays to nearComponents(), which reports the first one
 * out of tolerance, and then append both whole values. sameRotation() compares quaternions by
 * angle instead, because two different sets of components can describe one rotation.
 */
#pragma once

// Tolerant comparisons and readable printing of the math types, for tests of any module:
//   EXPECT_TRUE(near(actual, expected, 1e-5f));
//   EXPECT_TRUE(sameRotation(q, r, 0.01f));

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "engine/math/math.h"

namespace lurk::engine {

// Googletest finds PrintTo by argument-dependent lookup, so these overloads have to stay in the
// namespace of the math types.
inline void PrintTo(const Vector2& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ")";
}
inline void PrintTo(const Vector3& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const Vector4& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
inline void PrintTo(const Quaternion& q, std::ostream* os) {
    *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}
// Prints by rows through m(r, c), although the storage is column-major. Commas part the columns,
// semicolons the rows, and one pair of brackets encloses the whole matrix.
inline void PrintTo(const Matrix4x4& m, std::ostream* os) {
    for (int r = 0; r < 4; ++r) {
        *os << (r == 0 ? "[" : " ");
        for (int c = 0; c < 4; ++c) *os << m.m(r, c) << (c < 3 ? ", " : (r < 3 ? ";" : "]"));
    }
}

}  // namespace lurk::engine

namespace lurk::test {

// The tolerance is absolute and inclusive, and both arrays must hold at least count values. Two
// equal infinities fail as well, since their difference is NaN.
inline ::testing::AssertionResult nearComponents(const float* a, const float* b, int count,
                                                 float tolerance) {
    for (int i = 0; i < count; ++i) {
        // Written so that NaN fails the comparison.
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) {
            return ::testing::AssertionFailure() << "component " << i << ": " << a[i] << " vs "
                                                 << b[i] << " (tolerance " << tolerance << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// The values are appended on success too, so a failing EXPECT_FALSE(near(...)) also shows them.
inline ::testing::AssertionResult near(engine::Vector2 a, engine::Vector2 b, float tolerance) {
    const float x[] = {a.x, a.y}, y[] = {b.x, b.y};
    return nearComponents(x, y, 2, tolerance)
           << " in " << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
}
inline ::testing::AssertionResult near(engine::Vector3 a, engine::Vector3 b, float tolerance) {
    const float x[] = {a.x, a.y, a.z}, y[] = {b.x, b.y, b.z};
    return nearComponents(x, y, 3, tolerance)
           << " in " << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
}
inline ::testing::AssertionResult near(engine::Vector4 a, engine::Vector4 b, float tolerance) {
    const float x[] = {a.x, a.y, a.z, a.w}, y[] = {b.x, b.y, b.z, b.w};
    return nearComponents(x, y, 4, tolerance)
           << " in " << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
}
inline ::testing::AssertionResult near(const engine::Matrix4x4& a, const engine::Matrix4x4& b,
                                       float tolerance) {
    // Index i of the report means row i % 4 and column i / 4, so component 13 is row 1, column 3.
    return nearComponents(a.data.data(), b.data.data(), 16, tolerance)
           << " (column-major index) in " << ::testing::PrintToString(a) << " vs "
           << ::testing::PrintToString(b);
}

// Whether two quaternions turn by the same rotation (q and -q do), within `degrees`. The angle
// comes from atan2 of |a - b| and |a + b|, which stays accurate for nearly equal rotations.
inline ::testing::AssertionResult sameRotation(const engine::Quaternion& a,
                                               const engine::Quaternion& b, float degrees) {
    // Widened to double so that rounding in the sums does not drown a small angle.
    const double pa[] = {a.x, a.y, a.z, a.w};
    const double pb[] = {b.x, b.y, b.z, b.w};
    double d = 0.0;
    for (int i = 0; i < 4; ++i) d += pa[i] * pb[i];
    // A negative dot product means that -b lies nearer to a than b does. Flipping b then makes q
    // and -q compare as equal.
    double sign = d < 0.0 ? -1.0 : 1.0;
    double difference = 0.0, sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        difference += (pa[i] - sign * pb[i]) * (pa[i] - sign * pb[i]);
        sum += (pa[i] + sign * pb[i]) * (pa[i] + sign * pb[i]);
    }
    // For unit quaternions an angle p between the 4-vectors gives |a - b| = 2 sin(p/2) and |a + b|
    // = 2 cos(p/2), so atan2 yields p/2. The rotation angle is 2p, hence the factor 4; the last
    // factor turns radians into degrees. Identity against a quarter turn gives atan2(0.765, 1.848)
    // = 22.5 degrees, times 4 = 90.
    double between = 4.0 * std::atan2(std::sqrt(difference), std::sqrt(sum)) * 57.29577951308232;
    // A NaN component makes the angle NaN, which fails this comparison and ends in the failure
    // below.
    if (between <= degrees) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << ::testing::PrintToString(a) << " and " << ::testing::PrintToString(b) << " differ by "
           << between << " degrees (tolerance " << degrees << ")";
}

}  // namespace lurk::test
