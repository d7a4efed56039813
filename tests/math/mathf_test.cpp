/*
 * Checks the scalar math helpers, largely through tables of inputs and expected results whose
 * loops print the input of a failing row. Exact equality is used for constants and for results
 * that need no rounding allowance, EXPECT_FLOAT_EQ where arithmetic may round. The last test feeds
 * in NaN and infinities, where returning at all is most of what is asked.
 */
#include "engine/math/mathf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lurk::engine {
namespace {

TEST(Mathf, ConstantsAreTheExactFloats) {
    EXPECT_EQ(kDeg2Rad, 0.017453292f);
    EXPECT_EQ(kRad2Deg, 57.29578f);
    EXPECT_EQ(kHalfPi, 1.5707964f);
    EXPECT_EQ(kNormalizeEpsilon, 0.00001f);
    EXPECT_FLOAT_EQ(kPi, static_cast<float>(std::acos(-1.0)));
    // The float half pi lies just above the real one, so its tangent is finite and negative.
    EXPECT_TRUE(std::isfinite(std::tan(kHalfPi)));
    // The float exceeds the real half pi by about 4.4e-8, so the tangent is near -1 / 4.4e-8, or
    // -2.3e7.
    EXPECT_LT(std::tan(kHalfPi), -1e7f);
}

TEST(Mathf, Clamp) {
    struct Case {
        float value, min, max, expected;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, 0.5f}, {-1.0f, 0.0f, 1.0f, 0.0f}, {2.0f, 0.0f, 1.0f, 1.0f},
        {0.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f, 1.0f},  {-5.0f, -3.0f, -2.0f, -3.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clamp(c.value, c.min, c.max), c.expected) << c.value;
    }
    EXPECT_EQ(clamp(7, 1, 5), 5);
    EXPECT_EQ(clamp(-7, 1, 5), 1);
    EXPECT_EQ(clamp(3, 1, 5), 3);
    EXPECT_EQ(clamp01(1.5f), 1.0f);
    EXPECT_EQ(clamp01(-0.5f), 0.0f);
}

TEST(Mathf, LerpClampsTAndLerpUnclampedExtrapolates) {
    struct Case {
        float t, clamped, unclamped;
    };
    // Unclamped, the result is 2 + 8t: t = -1 gives -6 and t = 2 gives 18. The clamped form stops
    // at the ends, 2 and 10.
    const Case cases[] = {
        {-1.0f, 2.0f, -6.0f}, {0.0f, 2.0f, 2.0f},   {0.25f, 4.0f, 4.0f},
        {1.0f, 10.0f, 10.0f}, {2.0f, 10.0f, 18.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(lerp(2.0f, 10.0f, c.t), c.clamped) << c.t;
        EXPECT_FLOAT_EQ(lerpUnclamped(2.0f, 10.0f, c.t), c.unclamped) << c.t;
    }
    EXPECT_FLOAT_EQ(inverseLerp(2.0f, 10.0f, 4.0f), 0.25f);
    EXPECT_FLOAT_EQ(inverseLerp(2.0f, 10.0f, 20.0f), 1.0f);
    // A descending range works as well: (4 - 10) / (2 - 10) = 0.75.
    EXPECT_FLOAT_EQ(inverseLerp(10.0f, 2.0f, 4.0f), 0.75f);
    EXPECT_EQ(inverseLerp(3.0f, 3.0f, 3.0f), 0.0f);  // an empty range does not divide by zero
}

TEST(Mathf, RepeatAndPingPong) {
    struct Case {
        float t, repeated, bounced;  // repeat(t, 3), pingPong(t, 3)
    };
    // repeat wraps into 0 up to but not including 3, so 3 gives 0 and -1 gives 2. pingPong has a
    // period of 6 and does reach 3: 4 comes back to 2, and -1 counts as 5 and gives 1.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {3.0f, 0.0f, 3.0f},  {4.0f, 1.0f, 2.0f},
        {6.0f, 0.0f, 0.0f}, {7.5f, 1.5f, 1.5f}, {-1.0f, 2.0f, 1.0f}, {-4.0f, 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(repeat(c.t, 3.0f), c.repeated) << c.t;
        EXPECT_FLOAT_EQ(pingPong(c.t, 3.0f), c.bounced) << c.t;
    }
}

TEST(Mathf, SmoothStepEasesInAndOutAndClamps) {
    struct Case {
        float from, to, t, expected;
    };
    // The weight is t * t * (3 - 2t): 0.25 gives 0.0625 * 2.5 = 0.15625. In the descending row
    // this becomes 20 - 10 * 0.15625 = 18.4375.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, 0.0f},        {0.0f, 1.0f, 1.0f, 1.0f},
        {0.0f, 1.0f, 0.5f, 0.5f},        {0.0f, 1.0f, 0.25f, 0.15625f},
        {0.0f, 1.0f, 0.75f, 0.84375f},   {0.0f, 1.0f, -2.0f, 0.0f},
        {0.0f, 1.0f, 3.0f, 1.0f},        {10.0f, 20.0f, 0.5f, 15.0f},
        {20.0f, 10.0f, 0.25f, 18.4375f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(smoothStep(c.from, c.to, c.t), c.expected)
            << c.from << " -> " << c.to << " at " << c.t;
    }
    // Flat at both ends: a small step moves far less than linearly.
    EXPECT_LT(smoothStep(0.0f, 1.0f, 0.01f), 0.001f);
    EXPECT_GT(smoothStep(0.0f, 1.0f, 0.99f), 0.999f);
}

TEST(Mathf, MoveTowardsAndDeltaAngle) {
    EXPECT_EQ(moveTowards(0.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_EQ(moveTowards(10.0f, 0.0f, 3.0f), 7.0f);
    EXPECT_EQ(moveTowards(9.0f, 10.0f, 3.0f), 10.0f);  // never overshoots
    struct Case {
        float current, target, expected;
    };
    // The result is the shortest signed turn, above -180 and up to 180. From 10 to 350 the
    // difference of 340 becomes -20, a half turn stays +180, and 190 becomes -170; whole turns
    // such as 720 drop out.
    const Case cases[] = {
        {10.0f, 350.0f, -20.0f}, {350.0f, 10.0f, 20.0f}, {0.0f, 180.0f, 180.0f},
        {0.0f, 190.0f, -170.0f}, {720.0f, 45.0f, 45.0f}, {-30.0f, 30.0f, 60.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(deltaAngle(c.current, c.target), c.expected)
            << c.current << " -> " << c.target;
    }
}

TEST(Mathf, ApproximatelyAndSign) {
    EXPECT_TRUE(approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(approximately(1.0f, 1.001f));
    EXPECT_TRUE(approximately(0.0f, 0.0f));
    // The gap of 0.5 is only 5e-7 of the value, whereas 0.001 next to 1 is already too much.
    EXPECT_TRUE(approximately(1e6f, 1e6f + 0.5f));  // relative near large values
    EXPECT_EQ(sign(-2.0f), -1.0f);
    // Zero counts as positive: the result is 1, not 0.
    EXPECT_EQ(sign(0.0f), 1.0f);
    EXPECT_EQ(sign(3.0f), 1.0f);
}

TEST(Mathf, NonFiniteInputDoesNotTrap) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        // The values are whatever IEEE arithmetic gives; the calls must simply return.
        (void)clamp(bad, 0.0f, 1.0f);
        (void)lerp(0.0f, 1.0f, bad);
        (void)repeat(bad, 3.0f);
        (void)pingPong(bad, 3.0f);
        (void)smoothStep(0.0f, 1.0f, bad);
        (void)deltaAngle(bad, 0.0f);
        (void)moveTowards(0.0f, bad, 1.0f);
        (void)approximately(bad, 1.0f);
    }
    (void)repeat(1.0f, 0.0f);
    EXPECT_FALSE(isFinite(nan));
    EXPECT_FALSE(isFinite(inf));
    EXPECT_TRUE(isFinite(1.0f));
    // The clamping of t inside lerp has to let NaN through instead of turning it into one of the
    // ends.
    EXPECT_TRUE(std::isnan(lerp(0.0f, 1.0f, nan)));
}

}  // namespace
}  // namespace lurk::engine
