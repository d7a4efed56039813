// Vector2, Vector3 and Vector4: the conventions they share (normalisation rule, left-handed
// cross product, clamped interpolation) and the Vector3 helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/math.h"
#include "tests/math/math_expect.h"

namespace lurk::engine {
namespace {

using test::near;

// NaN fails every ordered comparison, so a length check has to be written so that a NaN length
// lands on the zero side.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The angle in double precision, well conditioned near 0 and 180 degrees.
double degreesBetween(Vector3 a, Vector3 b) {
    // Operands are widened before multiplying, so the products are not rounded to float first.
    double cx = static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y;
    double cy = static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z;
    double cz = static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
    double d = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
               static_cast<double>(a.z) * b.z;
    // atan2 of the cross length and the dot needs no normalising, as both carry the same factor
    // |a||b|. An acos would lose digits where its argument nears 1 or -1. For (1, 0, 0) and (1,
    // 0.001, 0) this gives about 0.057 degrees.
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), d) * 57.29577951308232;
}

// A vector of length 0.00001 or less (or not a number) normalises to zero, in every dimension.
TEST(Vector, NormalisingATinyOrNaNVectorGivesZero) {
    struct Case {
        const char* name;
        float x, y;
        bool zero;
    };
    // The limit itself counts as too short. The diagonal rows show that the length decides, not
    // the components: two components of 0.00001 give 1.4e-5, which is long enough.
    const Case cases[] = {
        {"zero", 0.0f, 0.0f, true},
        {"length exactly 0.00001", 0.00001f, 0.0f, true},
        {"length 0.000009", 0.0f, -0.000009f, true},
        {"length 0.000011", 0.000011f, 0.0f, false},
        {"diagonal 0.000006 (length 8.5e-6)", 0.000006f, 0.000006f, true},
        {"diagonal 0.00001 (length 1.4e-5)", 0.00001f, 0.00001f, false},
        {"NaN", kNaN, 1.0f, true},
        {"ordinary", 3.0f, -4.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector2 v2 = Vector2{c.x, c.y}.normalized();
        // The two values go into different slots in each dimension, so a component left out of the
        // length would show.
        Vector3 v3 = Vector3{c.x, 0.0f, c.y}.normalized();
        Vector4 v4 = Vector4{0.0f, c.x, 0.0f, c.y}.normalized();
        if (c.zero) {
            EXPECT_EQ(v2, Vector2::zero());
            EXPECT_EQ(v3, Vector3::zero());
            EXPECT_EQ(v4, Vector4::zero());
        } else {
            EXPECT_NEAR(v2.magnitude(), 1.0f, 1e-6f);
            EXPECT_NEAR(v3.magnitude(), 1.0f, 1e-6f);
            EXPECT_NEAR(v4.magnitude(), 1.0f, 1e-6f);
            // Comparing ratios by cross-multiplying avoids a division but would also accept the
            // opposite direction; the (3, 0, -4) check below fixes the signs.
            EXPECT_NEAR(v3.x * c.y, v3.z * c.x, 1e-6f);  // same direction
        }
    }
    EXPECT_TRUE(near(Vector3{3.0f, 0.0f, -4.0f}.normalized(), {0.6f, 0.0f, -0.8f}, 1e-7f));
    Vector3 v{0.0f, 2.0f, 0.0f};
    // normalize changes the vector in place, while normalized returns the result.
    v.normalize();
    EXPECT_EQ(v, Vector3::up());
    (void)Vector3{kInf, 0.0f, 0.0f}.normalized();  // an infinity is not trapped
}

TEST(Vector, AxesAreLeftHandedWithYUpAndZForward) {
    EXPECT_EQ(Vector3::forward(), Vector3(0, 0, 1));
    EXPECT_EQ(Vector3::up(), Vector3(0, 1, 0));
    EXPECT_EQ(Vector3::right(), Vector3(1, 0, 0));
    // Negation leaves -0 in the empty components, so these three rely on -0 comparing equal to 0.
    EXPECT_EQ(Vector3::left(), -Vector3::right());
    EXPECT_EQ(Vector3::back(), -Vector3::forward());
    EXPECT_EQ(Vector3::down(), -Vector3::up());
    // cross(a, b) = (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x): in the left-handed
    // frame right x up is forward and up x forward is right.
    EXPECT_EQ(cross(Vector3::right(), Vector3::up()), Vector3::forward());
    EXPECT_EQ(cross(Vector3::up(), Vector3::forward()), Vector3::right());
    EXPECT_EQ(cross(Vector3::forward(), Vector3::right()), Vector3::up());
    // Worked through: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3. The operands are neither unit
    // nor perpendicular, so every term counts.
    EXPECT_EQ(cross(Vector3(1, 2, 3), Vector3(4, 5, 6)), Vector3(-3, 6, -3));
    EXPECT_EQ(dot(Vector3(1, 2, 3), Vector3(4, 5, 6)), 32.0f);
}

TEST(Vector, ComponentAccessAndArithmetic) {
    Vector3 v{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], 3.0f);
    // Indexing gives a writable reference, and the checks that follow use the changed vector (1,
    // 5, 3).
    v[1] = 5.0f;
    EXPECT_EQ(v.y, 5.0f);
    EXPECT_EQ(v * 2.0f, Vector3(2, 10, 6));
    EXPECT_EQ(2.0f * v, v * 2.0f);
    EXPECT_EQ(v / 2.0f, Vector3(0.5f, 2.5f, 1.5f));
    EXPECT_EQ(v - Vector3::one(), Vector3(0, 4, 2));
    EXPECT_EQ(scale(v, {2, 0, -1}), Vector3(2, 0, -3));
    EXPECT_EQ(Vector3(Vector2{4, 5}), Vector3(4, 5, 0));
    EXPECT_EQ(Vector4(v, 7.0f).xyz(), v);
    EXPECT_EQ(v.xy(), Vector2(1, 5));
    EXPECT_FLOAT_EQ(distance(Vector3{1, 1, 1}, Vector3{4, 5, 1}), 5.0f);
    EXPECT_FLOAT_EQ(distance(Vector2{1, 1}, Vector2{4, 5}), 5.0f);
    // Taken per component, so the result can differ from both inputs, as (1, 0, -2) does here.
    EXPECT_EQ(min(Vector3{1, 5, -2}, Vector3{3, 0, -1}), Vector3(1, 0, -2));
    EXPECT_EQ(max(Vector3{1, 5, -2}, Vector3{3, 0, -1}), Vector3(3, 5, -1));
}

// Unsigned angle in degrees, 0 when the vectors are too short to have a direction.
TEST(Vector, AngleIsUnsignedAndInDegrees) {
    struct Case {
        Vector3 from, to;
        float degrees;
    };
    // The pair of length 1e-6 still gives 90 degrees although normalized() would turn both vectors
    // into zero, so angle cannot be built on normalized().
    const Case cases[] = {
        {Vector3::forward(), Vector3::forward(), 0.0f},
        {Vector3::forward(), Vector3::right(), 90.0f},
        {Vector3::right(), Vector3::forward(), 90.0f},
        {Vector3::forward(), Vector3::back(), 180.0f},
        {{1, 0, 0}, {1, 1, 0}, 45.0f},
        {{1, 0, 0}, {-1, 1, 0}, 135.0f},
        {{0, 0, 5}, {0, -3, 3}, 45.0f},
        {{0, 0, 5}, {0, -3, -3}, 135.0f},
        {{1, 0, 0}, {0.5f, 0.8660254f, 0}, 60.0f},
        {Vector3::zero(), Vector3::up(), 0.0f},
        // Too short to carry a direction: the product of the lengths is below 1e-15.
        {{1e-8f, 0, 0}, {0, 1e-8f, 0}, 0.0f},
        // Short but still a direction.
        {{1e-6f, 0, 0}, {0, 1e-6f, 0}, 90.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(angle(c.from, c.to), c.degrees, 1e-3f)
            << ::testing::PrintToString(c.from) << " to " << ::testing::PrintToString(c.to);
    }
    (void)angle({kNaN, 0, 0}, Vector3::up());
    (void)angle({kInf, 0, 0}, Vector3::up());
}

TEST(Vector, LerpClampsTAndLerpUnclampedDoesNot) {
    const Vector3 a{0, 0, 0}, b{10, -20, 4};
    struct Case {
        float t;
        Vector3 clamped, unclamped;
    };
    // At t = 1.5 the unclamped form runs past b to (15, -30, 6), while the clamped form stops at
    // b.
    const Case cases[] = {
        {-0.5f, a, {-5, 10, -2}}, {0.0f, a, a}, {0.25f, {2.5f, -5, 1}, {2.5f, -5, 1}}, {1.0f, b, b},
        {1.5f, b, {15, -30, 6}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(near(lerp(a, b, c.t), c.clamped, 1e-6f)) << c.t;
        EXPECT_TRUE(near(lerpUnclamped(a, b, c.t), c.unclamped, 1e-6f)) << c.t;
    }
    EXPECT_EQ(lerp(Vector2{0, 0}, Vector2{2, 4}, 3.0f), Vector2(2, 4));
    EXPECT_EQ(lerp(Vector2{0, 0}, Vector2{2, 4}, 0.5f), Vector2(1, 2));
    EXPECT_EQ(lerp(Vector4{0, 0, 0, 0}, Vector4{2, 4, 6, 8}, -1.0f), Vector4::zero());
    EXPECT_EQ(lerp(Vector4{0, 0, 0, 0}, Vector4{2, 4, 6, 8}, 0.5f), Vector4(1, 2, 3, 4));
}

// Spherical interpolation turns the direction at a steady rate and lerps the length.
TEST(Vector, SlerpTurnsEvenlyAndInterpolatesLength) {
    struct Case {
        const char* name;
        Vector3 a, b;
    };
    // Opposite vectors have no single plane to turn in, so any perpendicular route is accepted.
    // Having one pair along y and one along x catches a fallback that crosses with a fixed axis
    // and gets zero.
    const Case cases[] = {
        {"right to forward", Vector3::right(), Vector3::forward() * 3.0f},
        {"oblique", {1, 2, 3}, {-2, 0.5f, 1}},
        {"nearly parallel", {1, 0, 0}, {1, 0.001f, 0}},
        {"wide", {1, 0, 0}, {-1, 0.05f, 0}},
        {"opposite", Vector3::up() * 2.0f, Vector3::down()},
        {"opposite along x", Vector3::right(), Vector3::left()},
    };
    const float ts[] = {0.0f, 0.25f, 0.5f, 0.9f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double total = degreesBetween(c.a, c.b);
        for (float t : ts) {
            SCOPED_TRACE(t);
            Vector3 v = slerp(c.a, c.b, t);
            // For the opposite pair the length goes from 2 to 1, so at t = 0.25 it is 1.75.
            EXPECT_NEAR(v.magnitude(), c.a.magnitude() + (c.b.magnitude() - c.a.magnitude()) * t,
                        1e-5f);
            // The two angles together add up to the total, which keeps v on the shorter arc
            // instead of merely at the right angle from a. From right to forward at t = 0.25 they
            // are 22.5 and 67.5 degrees.
            EXPECT_NEAR(degreesBetween(c.a, v), total * t, 0.01);
            EXPECT_NEAR(degreesBetween(v, c.b), total * (1.0 - t), 0.01);
        }
        // Comparing whole vectors at the ends fixes direction and length together.
        EXPECT_TRUE(near(slerp(c.a, c.b, 0.0f), c.a, 1e-5f));
        EXPECT_TRUE(near(slerp(c.a, c.b, 1.0f), c.b, 1e-5f));
        // t is clamped to [0, 1].
        EXPECT_TRUE(near(slerp(c.a, c.b, -1.0f), c.a, 1e-5f));
        EXPECT_TRUE(near(slerp(c.a, c.b, 2.0f), c.b, 1e-5f));
    }
    // Half way from right to forward*3: 45 degrees, length 2.
    EXPECT_TRUE(near(slerp(Vector3::right(), Vector3::forward() * 3.0f, 0.5f),
                     {1.4142135f, 0.0f, 1.4142135f}, 1e-5f));
    // A zero end has no direction: plain linear interpolation.
    EXPECT_TRUE(near(slerp(Vector3::zero(), Vector3{0, 4, 0}, 0.25f), {0, 1, 0}, 1e-6f));
    (void)slerp({kNaN, 0, 0}, Vector3::up(), 0.5f);
    (void)slerp({kInf, 0, 0}, Vector3::up(), 0.5f);
}

TEST(Vector, MoveTowardsAndProjections) {
    // The third argument is a distance, not a fraction of the way.
    EXPECT_TRUE(near(moveTowards({0, 0, 0}, {10, 0, 0}, 3.0f), {3, 0, 0}, 1e-6f));
    EXPECT_EQ(moveTowards({0, 0, 0}, {1, 0, 0}, 3.0f), Vector3(1, 0, 0));  // no overshoot
    // Start and target coincide, so dividing by the distance between them would give NaN; the
    // target has to come back unchanged.
    EXPECT_EQ(moveTowards({1, 2, 3}, {1, 2, 3}, 0.0f), Vector3(1, 2, 3));
    // The axis need not be unit length: the dot product 8 over the squared length 4 is 2, and 2 *
    // (0, 2, 0) is (0, 4, 0).
    EXPECT_TRUE(near(project({3, 4, 5}, {0, 2, 0}), {0, 4, 0}, 1e-6f));
    // What is left after taking that projection away, so the two results add up to (3, 4, 5).
    EXPECT_TRUE(near(projectOnPlane({3, 4, 5}, {0, 2, 0}), {3, 0, 5}, 1e-6f));
    // A zero axis would make the divisor zero, so the answer has to be the zero vector, not NaN.
    EXPECT_EQ(project({3, 4, 5}, Vector3::zero()), Vector3::zero());
}

}  // namespace
}  // namespace lurk::engine
