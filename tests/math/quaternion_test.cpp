#include "engine/math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/math.h"
#include "tests/math/math_expect.h"

namespace lurk::engine {
namespace {

using test::near;
using test::sameRotation;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Difference of two angles in degrees, ignoring whole turns.
float angularDifference(float a, float b) {
    return std::fabs(deltaAngle(a, b));
}

// Left-handed, y up, z forward: positive yaw turns forward toward +x, positive pitch toward -y,
// positive roll turns right toward up.
TEST(Quaternion, RotationConventions) {
    struct Case {
        const char* name;
        Vector3 euler;
        Vector3 input, expected;
    };
    const Case cases[] = {
        {"yaw +90: forward to right", {0, 90, 0}, Vector3::forward(), Vector3::right()},
        {"yaw +90: right to back", {0, 90, 0}, Vector3::right(), Vector3::back()},
        {"yaw -90: forward to left", {0, -90, 0}, Vector3::forward(), Vector3::left()},
        {"pitch +90: forward to down", {90, 0, 0}, Vector3::forward(), Vector3::down()},
        {"pitch +90: up to forward", {90, 0, 0}, Vector3::up(), Vector3::forward()},
        {"pitch -45: forward tilts up",
         {-45, 0, 0},
         Vector3::forward(),
         {0, 0.70710678f, 0.70710678f}},
        {"roll +90: right to up", {0, 0, 90}, Vector3::right(), Vector3::up()},
        {"roll +90: up to left", {0, 0, 90}, Vector3::up(), Vector3::left()},
        {"identity", {0, 0, 0}, {1, 2, 3}, {1, 2, 3}},
        {"full turn", {0, 360, 0}, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(near(Quaternion::euler(c.euler) * c.input, c.expected, 2e-6f));
    }
}

// Roll about z is applied first, then pitch about x, then yaw about y.
TEST(Quaternion, EulerOrderIsRollThenPitchThenYaw) {
    const Vector3 angles[] = {{30, 45, 60}, {-70, 10, 170}, {120, -200, 15}};
    for (Vector3 e : angles) {
        Quaternion composed = Quaternion::angleAxis(e.y, Vector3::up()) *
                              Quaternion::angleAxis(e.x, Vector3::right()) *
                              Quaternion::angleAxis(e.z, Vector3::forward());
        EXPECT_TRUE(sameRotation(Quaternion::euler(e), composed, 1e-3f))
            << ::testing::PrintToString(e);
        EXPECT_EQ(Quaternion::euler(e), Quaternion::euler(e.x, e.y, e.z));
    }
    // Pitching up then yawing right leaves forward pointing up and to the right.
    Vector3 v = Quaternion::euler(-30, 90, 0) * Vector3::forward();
    EXPECT_TRUE(near(v, {0.8660254f, 0.5f, 0.0f}, 2e-6f));
}

// Euler angles come back in [0, 360), equal to the ones put in where those are the canonical
// description (pitch within +-90); otherwise an equivalent triple.
TEST(Quaternion, EulerAnglesRoundTrip) {
    struct Case {
        Vector3 in;
        Vector3 out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{30, 45, 60}, {30, 45, 60}},
        {{10, 200, 350}, {10, 200, 350}},
        {{-30, -45, -60}, {330, 315, 300}},  // negative angles wrap into [0, 360)
        {{0, -90, 0}, {0, 270, 0}},
        {{0, 0, -0.001f}, {0, 0, 359.999f}},
        {{45, 400, 0}, {45, 40, 0}},
        {{80, 10, 20}, {80, 10, 20}},
        {{89, 30, 20}, {89, 30, 20}},
        {{89.9f, 30, 20}, {89.9f, 30, 20}},
        {{-89.9f, 30, 20}, {270.1f, 30, 20}},
        {{89.99f, 120, 0}, {89.99f, 120, 0}},
        {{90, 30, 0}, {90, 30, 0}},
        {{-90, 250, 0}, {270, 250, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        Vector3 e = Quaternion::euler(c.in).eulerAngles();
        EXPECT_NEAR(angularDifference(e.x, c.out.x), 0.0f, 0.01f) << "pitch " << e.x;
        EXPECT_NEAR(angularDifference(e.y, c.out.y), 0.0f, 0.01f) << "yaw " << e.y;
        EXPECT_NEAR(angularDifference(e.z, c.out.z), 0.0f, 0.01f) << "roll " << e.z;
    }
}

TEST(Quaternion, EulerAnglesAlwaysDescribeTheSameRotationInRange) {
    // Includes pitches beyond +-90 and straight up or down with a roll, where yaw and roll turn
    // about the same axis and only their combination is kept.
    const Vector3 angles[] = {{100, 0, 0},           {179, 20, 30},     {-135, 300, 10},
                              {90, 30, 20},          {-90, 30, 20},     {89.97f, 30, 20},
                              {270, 0, 45},          {720, -720, 1080}, {12.5f, 99, 181},
                              {-0.0001f, 0.0001f, 0}};
    for (Vector3 in : angles) {
        SCOPED_TRACE(::testing::PrintToString(in));
        Quaternion q = Quaternion::euler(in);
        Vector3 e = q.eulerAngles();
        for (float a : {e.x, e.y, e.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
        }
        EXPECT_TRUE(sameRotation(Quaternion::euler(e), q, 0.02f)) << ::testing::PrintToString(e);
    }
    EXPECT_TRUE(near(Quaternion::euler(90, 30, 20).eulerAngles(), {90, 10, 0}, 0.01f));
    EXPECT_TRUE(near(Quaternion::euler(-90, 30, 20).eulerAngles(), {270, 50, 0}, 0.01f));
}

TEST(Quaternion, AngleAxisAndInverse) {
    EXPECT_TRUE(
        near(Quaternion::angleAxis(90, {0, 5, 0}) * Vector3::forward(), Vector3::right(), 2e-6f));
    EXPECT_EQ(Quaternion::angleAxis(90, Vector3::zero()), Quaternion::identity());
    Quaternion q = Quaternion::euler(20, -70, 110);
    EXPECT_TRUE(sameRotation(q * q.inverse(), Quaternion::identity(), 1e-3f));
    const Vector3 v{1, -2, 0.5f};
    EXPECT_TRUE(near(q.inverse() * (q * v), v, 2e-6f));
    EXPECT_NEAR((q * v).magnitude(), v.magnitude(), 2e-6f);
    EXPECT_FLOAT_EQ(angle(Quaternion::identity(), Quaternion::euler(0, 90, 0)), 90.0f);
    EXPECT_EQ(angle(q, Quaternion{-q.x, -q.y, -q.z, -q.w}), 0.0f);  // q and -q: same rotation
    EXPECT_EQ(Quaternion{}, Quaternion::identity());
}

TEST(Quaternion, LookRotationTurnsForwardToTheDirectionAndUpTowardUp) {
    struct Case {
        Vector3 forward, up;
    };
    const Case cases[] = {
        {{0, 0, 1}, {0, 1, 0}},        {{1, 0, 0}, {0, 1, 0}},        {{0, 0, -3}, {0, 1, 0}},
        {{1, 2, 3}, {0, 1, 0}},        {{-2, -5, 1}, {0, 1, 0}},      {{1, 0, 1}, {1, 1, 0}},
        {{0.3f, -1, 0.2f}, {0, 0, 1}}, {{-1, 0, -0.001f}, {0, 1, 0}}, {{0, 0.2f, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.forward) + " up " + ::testing::PrintToString(c.up));
        Quaternion q = Quaternion::lookRotation(c.forward, c.up);
        Vector3 z = q * Vector3::forward();
        Vector3 y = q * Vector3::up();
        EXPECT_TRUE(near(z, c.forward.normalized(), 2e-6f));
        // +y lies in the plane of forward and up, on up's side.
        EXPECT_NEAR(dot(y, z), 0.0f, 2e-6f);
        EXPECT_NEAR(dot(y, cross(c.up, z).normalized()), 0.0f, 2e-6f);
        EXPECT_GT(dot(y, c.up), 0.0f);
        // Left-handed: x = up-ish cross forward points right of forward.
        EXPECT_TRUE(near(q * Vector3::right(), cross(y, z), 2e-6f));
    }
    EXPECT_TRUE(
        sameRotation(Quaternion::lookRotation(Vector3::forward()), Quaternion::identity(), 1e-3f));
    EXPECT_TRUE(sameRotation(Quaternion::lookRotation(Vector3::right()),
                             Quaternion::euler(0, 90, 0), 1e-3f));
    EXPECT_TRUE(sameRotation(Quaternion::lookRotation(Vector3::down()), Quaternion::euler(90, 0, 0),
                             1e-3f));
}

TEST(Quaternion, LookRotationOfDegenerateInput) {
    EXPECT_EQ(Quaternion::lookRotation(Vector3::zero()), Quaternion::identity());
    EXPECT_EQ(Quaternion::lookRotation({0, 0, 5e-6f}), Quaternion::identity());
    // Up parallel to forward: the shortest turn from +z still points forward the right way.
    const Vector3 directions[] = {Vector3::up(), Vector3::down(), {0, 0, 1}, {0, 0, -1}};
    for (Vector3 d : directions) {
        EXPECT_TRUE(near(Quaternion::lookRotation(d, d) * Vector3::forward(), d, 2e-6f))
            << ::testing::PrintToString(d);
    }
    // A zero up behaves like a parallel one.
    EXPECT_TRUE(near(Quaternion::lookRotation({1, 0, 0}, Vector3::zero()) * Vector3::forward(),
                     Vector3::right(), 2e-6f));
}

TEST(Quaternion, FromToRotation) {
    struct Case {
        Vector3 from, to;
    };
    const Case cases[] = {
        {Vector3::forward(), Vector3::right()}, {{1, 2, 3}, {-3, 0.5f, 2}},
        {Vector3::up(), Vector3::up() * 4.0f},  {Vector3::right(), Vector3::left()},
        {Vector3::forward(), Vector3::back()},  {{1, 1, 0}, {-1, -1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.from) + " -> " + ::testing::PrintToString(c.to));
        Quaternion q = Quaternion::fromToRotation(c.from, c.to);
        EXPECT_TRUE(near(q * c.from.normalized(), c.to.normalized(), 2e-6f));
    }
    EXPECT_EQ(Quaternion::fromToRotation(Vector3::zero(), Vector3::up()), Quaternion::identity());
}

// Both interpolations take the shorter arc, clamp t and return unit quaternions; slerp turns at
// a steady rate.
TEST(Quaternion, NlerpAndSlerp) {
    const Quaternion a = Quaternion::euler(10, 20, 30);
    const Quaternion b = Quaternion::euler(-40, 130, -10);
    const Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    const float total = angle(a, b);
    ASSERT_GT(total, 90.0f);
    const float ts[] = {0.0f, 0.1f, 0.5f, 0.8f, 1.0f};
    for (float t : ts) {
        SCOPED_TRACE(t);
        Quaternion s = slerp(a, b, t);
        Quaternion n = lerp(a, b, t);
        EXPECT_NEAR(dot(s, s), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(n, n), 1.0f, 1e-5f);
        EXPECT_NEAR(angle(a, s), total * t, 0.05f);
        // The same rotation whichever sign the target quaternion has.
        EXPECT_TRUE(sameRotation(slerp(a, negB, t), s, 1e-2f));
        EXPECT_TRUE(sameRotation(lerp(a, negB, t), n, 1e-2f));
        // Nlerp follows the same arc, only not at a steady rate.
        EXPECT_NEAR(angle(a, n) + angle(n, b), total, 0.05f);
    }
    EXPECT_TRUE(sameRotation(slerp(a, b, 0.5f), lerp(a, b, 0.5f), 1e-2f));  // symmetric midpoint
    EXPECT_TRUE(sameRotation(slerp(a, b, -1.0f), a, 1e-2f));
    EXPECT_TRUE(sameRotation(slerp(a, b, 2.0f), b, 1e-2f));
    EXPECT_TRUE(sameRotation(lerp(a, b, -1.0f), a, 1e-2f));
    EXPECT_TRUE(sameRotation(lerp(a, b, 2.0f), b, 1e-2f));
    // Nearly equal rotations take the linear path without dividing by a tiny sine.
    Quaternion c = Quaternion::euler(10, 20.001f, 30);
    EXPECT_TRUE(sameRotation(slerp(a, c, 0.5f), a, 0.01f));
}

TEST(Quaternion, RotateTowardsStepsByAtMostTheGivenAngle) {
    const Quaternion from = Quaternion::identity();
    const Quaternion to = Quaternion::euler(0, 90, 0);
    EXPECT_NEAR(angle(from, rotateTowards(from, to, 30.0f)), 30.0f, 0.05f);
    EXPECT_TRUE(sameRotation(rotateTowards(from, to, 200.0f), to, 1e-3f));
    EXPECT_EQ(rotateTowards(to, to, 5.0f), to);
}

TEST(Quaternion, NonFiniteInputDoesNotTrap) {
    for (float bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        Quaternion q = Quaternion::euler(bad, 10, 20);
        (void)(q * Vector3::forward());
        (void)q.eulerAngles();
        (void)slerp(q, Quaternion::identity(), 0.5f);
        (void)lerp(q, Quaternion::identity(), bad);
        (void)angle(q, Quaternion::identity());
        (void)Quaternion::lookRotation({bad, 0, 1});
        (void)Quaternion::lookRotation(Vector3::forward(), {bad, bad, bad});
        (void)Quaternion::fromToRotation({bad, 1, 0}, Vector3::up());
        (void)Quaternion::angleAxis(bad, Vector3::up());
        (void)Quaternion::angleAxis(30, {bad, 0, 0});
        (void)rotateTowards(q, Quaternion::identity(), 10.0f);
    }
    // A NaN direction has no length: it looks nowhere.
    EXPECT_EQ(Quaternion::lookRotation({kNaN, 0, 1}), Quaternion::identity());
    EXPECT_EQ(Quaternion(kNaN, 0, 0, 1).normalized(), Quaternion::identity());
    EXPECT_EQ(Quaternion(0, 0, 0, 0).normalized(), Quaternion::identity());
}

}  // namespace
}  // namespace lurk::engine
