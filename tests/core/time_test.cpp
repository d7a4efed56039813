/*
 * Tests the game clock, which turns real frame lengths into scaled game time and fixed steps, and
 * the separate wall clock that can be injected into it. A frame goes in through beginFrame, and
 * the fixed-step loop then catches up with the new game time. Refused input must leave the earlier
 * state unchanged and log a set number of messages. Times that add up over frames are compared
 * with a small tolerance, while settings and single values are compared exactly.
 */
#include "engine/core/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/log.h"

namespace lurk::engine {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GameTime, StartsAtZeroWithTheDocumentedSettings) {
    GameTime t;
    EXPECT_EQ(t.time(), 0.0f);
    EXPECT_EQ(t.unscaledTime(), 0.0f);
    EXPECT_EQ(t.fixedTime(), 0.0f);
    EXPECT_EQ(t.frameCount(), 0);
    EXPECT_EQ(t.fixedDeltaTime(), 0.02f);
    EXPECT_EQ(t.timeScale(), 1.0f);
    EXPECT_EQ(t.maximumDeltaTime(), 0.3333f);
}

// The frame length is capped before it is scaled: a 1.0 s hitch at scale 2 gives 0.3333 * 2 =
// 0.6666, not 2.0 or 0.3333. Unscaled time takes the full 1.0 s.
TEST(GameTime, ScalesGameTimeButNotUnscaledTime) {
    struct Frame {
        double dt;
        float scale;
        double expectDelta;
    };
    // A pause (scale 0), slow motion, fast forward and a hitch longer than maximumDeltaTime.
    const Frame frames[] = {
        {0.1, 1.0f, 0.1}, {0.1, 0.0f, 0.0},    {0.1, 0.5f, 0.05},
        {0.1, 3.0f, 0.3}, {1.0, 1.0f, 0.3333}, {1.0, 2.0f, 0.6666},
    };
    GameTime t;
    double game = 0.0;
    double real = 0.0;
    std::int64_t count = 0;
    for (const Frame& f : frames) {
        // The scale is set before beginFrame, which uses it for the delta of the frame being
        // started.
        t.setTimeScale(f.scale);
        t.beginFrame(f.dt);
        game += f.expectDelta;
        real += f.dt;
        ++count;
        SCOPED_TRACE(count);
        EXPECT_NEAR(t.deltaTime(), f.expectDelta, 1e-6);
        EXPECT_NEAR(t.unscaledDeltaTime(), f.dt, 1e-6);
        EXPECT_NEAR(t.timeAsDouble(), game, 1e-6);
        EXPECT_NEAR(t.unscaledTimeAsDouble(), real, 1e-9);
        EXPECT_EQ(t.frameCount(), count);
    }
}

TEST(GameTime, BadFrameDeltaCountsTheFrameButAdvancesNothing) {
    for (double dt : {kNaN, kInf, -kInf, -0.5}) {
        SCOPED_TRACE(dt);
        GameTime t;
        // A good frame comes first so that there is time to lose. 0.25 is below the cap and exact
        // in binary, which allows the exact comparisons below.
        t.beginFrame(0.25);
        LogCapture log;
        t.beginFrame(dt);
        EXPECT_EQ(log.count(LogLevel::Warning), 1u);
        EXPECT_EQ(t.frameCount(), 2);
        // The delta must drop to zero and not keep the 0.25 of the frame before, or code that
        // moves by deltaTime would advance once more.
        EXPECT_EQ(t.deltaTime(), 0.0f);
        EXPECT_EQ(t.unscaledDeltaTime(), 0.0f);
        EXPECT_EQ(t.time(), 0.25f);
        EXPECT_EQ(t.unscaledTime(), 0.25f);
    }
}

// Negative and non-finite scales are refused with an error and the old scale stays. A finite scale
// that is too large is accepted at the limit with a warning: 1000 becomes 100.
TEST(GameTime, RefusesBadTimeScalesAndClampsHugeOnes) {
    GameTime t;
    t.setTimeScale(2.0f);
    for (float bad : {-1.0f, -0.0001f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        LogCapture log;
        t.setTimeScale(bad);
        EXPECT_EQ(log.count(LogLevel::Error), 1u);
        EXPECT_EQ(t.timeScale(), 2.0f);
    }
    LogCapture log;
    t.setTimeScale(1000.0f);
    EXPECT_EQ(log.count(LogLevel::Warning), 1u);
    EXPECT_EQ(t.timeScale(), 100.0f);
}

TEST(GameTime, RefusesBadStepLengths) {
    GameTime t;
    // Besides zero, negative and non-finite lengths, the list has a positive one that is too short
    // and one that is too long, so both setters enforce a range.
    for (float bad : {0.0f, -0.02f, 0.00001f, 11.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        LogCapture log;
        t.setFixedDeltaTime(bad);
        t.setMaximumDeltaTime(bad);
        // One error from each of the two setters.
        EXPECT_EQ(log.count(LogLevel::Error), 2u);
        EXPECT_EQ(t.fixedDeltaTime(), 0.02f);
        EXPECT_EQ(t.maximumDeltaTime(), 0.3333f);
    }
    t.setFixedDeltaTime(0.01f);
    t.setMaximumDeltaTime(0.1f);
    EXPECT_EQ(t.fixedDeltaTime(), 0.01f);
    EXPECT_EQ(t.maximumDeltaTime(), 0.1f);
}

// Runs the frame loop's fixed-step catch-up and returns the number of steps taken.
int runFixedSteps(GameTime& t) {
    int steps = 0;
    while (t.fixedStepDue()) {
        t.advanceFixed();
        ++steps;
    }
    return steps;
}

TEST(GameTime, FixedStepsFollowScaledGameTime) {
    struct Case {
        double frameDt;
        int frames;
        float scale;
        int expectSteps;
    };
    const Case cases[] = {
        {0.02, 100, 1.0f, 100},       // one step per frame of exactly the fixed length
        {1.0 / 60.0, 60, 1.0f, 50},   // one second at 60 fps
        {0.01, 100, 1.0f, 50},        // a step every other frame
        {1.0 / 60.0, 60, 0.0f, 0},    // paused
        {1.0 / 60.0, 60, 2.0f, 100},  // double speed
        {1.0, 3, 1.0f, 49},           // hitches: 3 x 0.3333 s of game time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameDt);
        SCOPED_TRACE(c.scale);
        GameTime t;
        t.setTimeScale(c.scale);
        int steps = 0;
        for (int i = 0; i < c.frames; ++i) {
            t.beginFrame(c.frameDt);
            steps += runFixedSteps(t);
            // After catching up, the fixed time is at most the game time and less than one step
            // behind it. The 1e-6 on both sides absorbs rounding.
            EXPECT_LE(t.fixedTimeAsDouble(), t.timeAsDouble() + 1e-6);
            EXPECT_GT(t.fixedTimeAsDouble() + t.fixedDeltaTime(), t.timeAsDouble() - 1e-6);
        }
        EXPECT_EQ(steps, c.expectSteps);
    }
}

TEST(Clock, ManualClockIsInjectedAndMovesOnlyWhenTold) {
    // The test keeps its own pointer to the clock it hands over, so moving it here is seen through
    // t.now().
    auto clock = std::make_shared<ManualClock>(WallTime{} + std::chrono::hours(24 * 365 * 50));
    GameTime t;
    t.setClock(clock);
    const WallTime start = t.now();
    EXPECT_EQ(start, clock->now());
    t.beginFrame(5.0);
    EXPECT_EQ(t.now(), start);  // game frames do not move the wall clock
    clock->advance(1.5);
    EXPECT_DOUBLE_EQ(secondsBetween(start, t.now()), 1.5);
    // A manual clock may also go backwards: 1.5 - 0.25 leaves 1.25 s after the start. Swapping the
    // arguments of secondsBetween flips the sign.
    clock->advance(-0.25);
    EXPECT_DOUBLE_EQ(secondsBetween(start, t.now()), 1.25);
    EXPECT_DOUBLE_EQ(secondsBetween(t.now(), start), -1.25);
    // 1e300 is finite but far beyond what a time point can hold, so it is refused like NaN and
    // infinity, with the clock left where it was.
    for (double bad : {kNaN, kInf, 1e300}) {
        LogCapture log;
        clock->advance(bad);
        EXPECT_EQ(log.count(LogLevel::Warning), 1u);
        EXPECT_DOUBLE_EQ(secondsBetween(start, t.now()), 1.25);
    }
    // A null clock brings back the system clock instead of leaving none, so now() still has a
    // source.
    t.setClock(nullptr);
    EXPECT_NE(dynamic_cast<const SystemClock*>(&t.clock()), nullptr);
}

}  // namespace
}  // namespace lurk::engine
