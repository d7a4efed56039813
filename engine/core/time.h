#pragma once

// Game time and the wall clock.
//
// `GameTime` is the frame loop's clock: the loop calls `beginFrame(dt)` once per frame with the
// real seconds since the previous frame, then runs fixed steps while `fixedStepDue()`, calling
// `advanceFixed()` before each:
//
//   time.beginFrame(elapsedSeconds);
//   while (time.fixedStepDue()) { time.advanceFixed(); /* physics tick */ }
//   /* frame ticks read time.time(), time.deltaTime() */
//
// Game time is scaled by `timeScale()` (0 pauses it); unscaled time follows the real clock. One
// frame's real dt is capped at `maximumDeltaTime()` before scaling, so a long hitch (a debugger
// stop, a slow load) advances the game by a bounded amount and the fixed-step loop cannot spiral.
// Times are kept in double precision and handed out as 32-bit floats, the engine's arithmetic;
// the *AsDouble accessors exist for long sessions.
//
// The wall clock (`Clock`) is separate: it answers "what time is it now", for measuring real
// time between two events. `now()` returns a std::chrono::system_clock::time_point: an instant
// free of time zone, so differences between two stamps are plain seconds (`secondsBetween`);
// converting to local calendar time is a presentation matter. Tests inject a `ManualClock`.
//
// Main thread only.

#include <chrono>
#include <cstdint>
#include <memory>

namespace lurk::engine {

using WallTime = std::chrono::system_clock::time_point;

// Seconds from `from` to `to` (negative when `to` is earlier).
double secondsBetween(WallTime from, WallTime to);

class Clock {
public:
    virtual ~Clock() = default;
    virtual WallTime now() const = 0;
};

// The operating system's real-time clock.
class SystemClock final : public Clock {
public:
    WallTime now() const override { return std::chrono::system_clock::now(); }
};

// A clock that moves only when told to. Starts at the system clock's epoch unless given a time.
class ManualClock final : public Clock {
public:
    ManualClock() = default;
    explicit ManualClock(WallTime start) : now_(start) {}

    WallTime now() const override { return now_; }
    void set(WallTime time) { now_ = time; }
    // Moves the clock by `seconds` (negative moves it back, as a corrected system clock can).
    // [Units: seconds] [Limit: finite, |seconds| <= 1e9; anything else is ignored with a warning]
    void advance(double seconds);

private:
    WallTime now_{};
};

class GameTime {
public:
    GameTime();

    // Scaled game time: seconds of game since the start, advanced by each frame's deltaTime.
    float time() const { return static_cast<float>(time_); }
    double timeAsDouble() const { return time_; }
    // Scaled seconds of the current frame: min(real dt, maximumDeltaTime) x timeScale.
    float deltaTime() const { return static_cast<float>(deltaTime_); }
    // Real seconds since the start, uncapped and unscaled.
    float unscaledTime() const { return static_cast<float>(unscaledTime_); }
    double unscaledTimeAsDouble() const { return unscaledTime_; }
    // Real seconds of the current frame, uncapped and unscaled.
    float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaTime_); }

    // Game time reached by the fixed steps taken so far (advanceFixed calls x fixedDeltaTime).
    float fixedTime() const { return static_cast<float>(fixedTime_); }
    double fixedTimeAsDouble() const { return fixedTime_; }
    float fixedDeltaTime() const { return fixedDeltaTime_; }
    // [Units: seconds] [Limit: 0.0001 to 10; anything else is refused with an error log]
    void setFixedDeltaTime(float seconds);

    float timeScale() const { return timeScale_; }
    // [Limit: 0 to 100; negative, NaN or infinite values are refused with an error log, values
    // above 100 are clamped to 100 with a warning so that fixed steps per frame stay bounded]
    void setTimeScale(float scale);

    float maximumDeltaTime() const { return maximumDeltaTime_; }
    // [Units: seconds] [Limit: 0.0001 to 10; anything else is refused with an error log]
    void setMaximumDeltaTime(float seconds);

    // Frames begun so far: 0 before the first beginFrame, 1 during the first frame.
    std::int64_t frameCount() const { return frameCount_; }

    // Starts a frame that took `unscaledDt` real seconds. A NaN, infinite or negative dt is
    // treated as 0 with a warning: the frame still counts, but no time passes.
    // [Units: seconds]
    void beginFrame(double unscaledDt);
    // True while a fixed step is owed: fixedTime + fixedDeltaTime <= time (within 1 microsecond,
    // so that frames of exactly the fixed length take exactly one step each).
    bool fixedStepDue() const;
    // Moves fixedTime on by one fixedDeltaTime.
    void advanceFixed();

    // The wall clock. Never null: setting nullptr restores the system clock.
    const Clock& clock() const { return *clock_; }
    void setClock(std::shared_ptr<const Clock> clock);
    WallTime now() const { return clock_->now(); }

private:
    double time_ = 0.0;
    double deltaTime_ = 0.0;
    double unscaledTime_ = 0.0;
    double unscaledDeltaTime_ = 0.0;
    double fixedTime_ = 0.0;
    float fixedDeltaTime_ = 0.02f;
    float timeScale_ = 1.0f;
    float maximumDeltaTime_ = 0.3333f;
    std::int64_t frameCount_ = 0;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace lurk::engine
