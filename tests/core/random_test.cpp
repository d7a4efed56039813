/*
 * Checks a seeded generator for repeatable sequences, for the rules at the edges of its ranges,
 * and for even distribution. The statistical tests use fixed seeds, so their results repeat from
 * run to run, and their tolerances lie several standard deviations wide. A change to the algorithm
 * gives other samples but should still pass them. The sequence test compares generators with each
 * other and not with stored numbers.
 */
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <map>

namespace lurk::engine {
namespace {

TEST(Random, SameSeedSameSequenceAndSetSeedRestarts) {
    Random a(1234);
    Random b(1234);
    Random c(1235);
    std::array<std::uint32_t, 16> first{};
    int differences = 0;
    for (auto& v : first) {
        v = a.nextUint();
        EXPECT_EQ(v, b.nextUint());
        // The comparison adds 0 or 1. Two unrelated streams may agree by chance now and then, so
        // the check below asks for at least 13 differences in 16 draws rather than all 16.
        differences += v != c.nextUint();
    }
    EXPECT_GT(differences, 12);
    // Reseeding after 16 draws must bring back the first value, so no state from the earlier draws
    // may remain.
    a.setSeed(1234);
    for (auto v : first) EXPECT_EQ(a.nextUint(), v);
    // Default construction is reproducible too.
    EXPECT_EQ(Random().nextUint(), Random(Random::kDefaultSeed).nextUint());
}

TEST(Random, IntegerRangeIsUniformOverTheHalfOpenRange) {
    Random r(7);
    constexpr int kDraws = 200000;
    std::array<int, 10> counts{};
    for (int i = 0; i < kDraws; ++i) {
        const int v = r.range(-3, 7);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 7);
        // Shifts -3..6 to the indexes 0..9. The assertions above come first because a value
        // outside the range would index past the array.
        ++counts[static_cast<std::size_t>(v + 3)];
    }
    // Expected 20000 per value; 5 standard deviations is about 670.
    for (int c : counts) EXPECT_NEAR(c, kDraws / 10, 700);
}

// With min below max the result lies in [min, max). With equal bounds it is min, and with reversed
// bounds the excluded end is still the second argument: range(5, 2) gives 3, 4 or 5.
TEST(Random, IntegerRangeEdgeRules) {
    Random r(99);
    struct Case {
        int min, max;
        int lowest, highest;  // inclusive bounds of the results
    };
    const Case cases[] = {
        {5, 5, 5, 5},  // max equals min: min
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
        {0, 1, 0, 0},  // one value
        {1, 4, 1, 3},  // the random patrol step with four as last index
        {5, 2, 3, 5},  // max below min: (max, min]
        {-1, -2, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ", " + std::to_string(c.max));
        std::map<int, int> seen;
        for (int i = 0; i < 3000; ++i) ++seen[r.range(c.min, c.max)];
        EXPECT_EQ(seen.begin()->first, c.lowest);
        EXPECT_EQ(seen.rbegin()->first, c.highest);
        // The map holds one entry per distinct value. With both extremes matched, a size of
        // highest - lowest + 1 means no value between them was missed: for (1, 4) that is 3 - 1 +
        // 1 = 3.
        EXPECT_EQ(static_cast<int>(seen.size()), c.highest - c.lowest + 1);
    }
    // The widest ranges neither overflow nor return the excluded bound.
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < 1000; ++i) {
        // The distance between these bounds is 2^32 - 1, which does not fit in an int, so the span
        // can't be computed in signed 32-bit arithmetic.
        const int up = r.range(INT_MIN, INT_MAX);
        const int down = r.range(INT_MAX, INT_MIN);
        EXPECT_NE(up, INT_MAX);
        EXPECT_NE(down, INT_MIN);
        negative |= up < 0;
        positive |= up > 0;
    }
    EXPECT_TRUE(negative && positive);
}

TEST(Random, ValueIsInTheUnitIntervalWithMeanOneHalf) {
    Random r(3);
    double sum = 0.0;
    // The two extremes start at the opposite ends, so the first draw replaces them.
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        const float v = r.value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        sum += v;
        lowest = std::fmin(lowest, v);
        highest = std::fmax(highest, v);
    }
    // The mean of 100000 uniform draws has a standard deviation of about 0.0009, so 0.005 leaves
    // more than five of them.
    EXPECT_NEAR(sum / 100000.0, 0.5, 0.005);
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
}

// Unlike the integer form, the float range accepts both bounds as results and allows them in
// either order.
TEST(Random, FloatRangeStaysWithinBoundsAndSurvivesBadBounds) {
    Random r(11);
    const float big = std::numeric_limits<float>::max();
    const struct {
        // The last pair spans twice the largest float, so max - min would overflow to infinity in
        // float arithmetic.
        float min, max;
    } finite[] = {{-2.0f, 3.0f}, {3.0f, -2.0f}, {1.5f, 1.5f}, {-big, big}};
    for (const auto& c : finite) {
        const float lo = std::fmin(c.min, c.max);
        const float hi = std::fmax(c.min, c.max);
        double sum = 0.0;
        for (int i = 0; i < 20000; ++i) {
            const float v = r.range(c.min, c.max);
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
            sum += v;
        }
        // The tolerance is 2% of the width: 0.1 around a mean of 0.5 for -2 to 3. The added 1e-6
        // keeps it above zero when both bounds are equal.
        EXPECT_NEAR(sum / 20000.0, 0.5 * (static_cast<double>(lo) + hi),
                    0.02 * (static_cast<double>(hi) - lo) + 1e-6);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A bound that is not finite gives min if min itself is finite, and otherwise 0, so NaN and
    // infinity never reach the caller.
    EXPECT_EQ(r.range(2.0f, nan), 2.0f);
    EXPECT_EQ(r.range(2.0f, inf), 2.0f);
    EXPECT_EQ(r.range(nan, 2.0f), 0.0f);
    EXPECT_EQ(r.range(-inf, inf), 0.0f);
}

TEST(Random, PointsFillTheUnitSphereAndDiscUniformly) {
    Random r(5);
    constexpr int kDraws = 40000;
    int innerSphere = 0;
    int innerDisc = 0;
    Vector3 sphereSum;
    Vector2 discSum;
    for (int i = 0; i < kDraws; ++i) {
        const Vector3 p = r.insideUnitSphere();
        const Vector2 q = r.insideUnitCircle();
        ASSERT_LE(p.sqrMagnitude(), 1.0f);
        ASSERT_LE(q.sqrMagnitude(), 1.0f);
        // Counts the points within half the radius. Choosing the radius uniformly would put half
        // of them there, so this tells an even fill from one crowded at the centre.
        innerSphere += p.magnitude() <= 0.5f;
        innerDisc += q.magnitude() <= 0.5f;
        sphereSum += p;
        discSum += q;
    }
    // Uniform density: the inner half radius holds 1/8 of the ball and 1/4 of the disc.
    EXPECT_NEAR(innerSphere / double(kDraws), 0.125, 0.01);
    EXPECT_NEAR(innerDisc / double(kDraws), 0.25, 0.015);
    // The average point must lie near the origin, which catches a lean to one side that the radius
    // counts can't see.
    EXPECT_LT((sphereSum / float(kDraws)).magnitude(), 0.02f);
    EXPECT_LT((discSum / float(kDraws)).magnitude(), 0.02f);
}

}  // namespace
}  // namespace lurk::engine
