/*
 * Turns real frame durations into capped, scaled game time and tracks how far the fixed steps have
 * caught up with it. beginFrame moves time_ forward, then the caller alternates fixedStepDue and
 * advanceFixed until fixedTime_ has caught up. The setters validate the factors that later frames
 * and steps use, and a refused value leaves the old one in place. Wall-clock reads go through a
 * separate shared clock that never feeds game time.
 */
#include "engine/core/time.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/log.h"

namespace lurk::engine {

double secondsBetween(WallTime from, WallTime to) {
    return std::chrono::duration<double>(to - from).count();
}

void ManualClock::advance(double seconds) {
    // Converting a huge double to the clock's integer nanoseconds would overflow.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e9) {
        Log::warning("ManualClock::advance ignored a step of " + std::to_string(seconds) +
                     " seconds");
        return;
    }
    // The cast truncates toward zero, so any fraction below one clock tick is dropped on each
    // call.
    now_ += std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(seconds));
}

GameTime::GameTime() : clock_(std::make_shared<SystemClock>()) {}

namespace {
bool validStep(float seconds) {
    // The positive minimum ensures that each advanceFixed makes progress, so the catch-up loop can
    // end.
    return std::isfinite(seconds) && seconds >= 0.0001f && seconds <= 10.0f;
}
}  // namespace

void GameTime::setFixedDeltaTime(float seconds) {
    if (!validStep(seconds)) {
        Log::error("GameTime: fixedDeltaTime " + std::to_string(seconds) +
                   " refused (allowed 0.0001 to 10 seconds)");
        return;
    }
    fixedDeltaTime_ = seconds;
}

void GameTime::setMaximumDeltaTime(float seconds) {
    if (!validStep(seconds)) {
        Log::error("GameTime: maximumDeltaTime " + std::to_string(seconds) +
                   " refused (allowed 0.0001 to 10 seconds)");
        return;
    }
    maximumDeltaTime_ = seconds;
}

void GameTime::setTimeScale(float scale) {
    // The negated comparison also catches NaN, for which every ordering test is false.
    if (!(scale >= 0.0f) || !std::isfinite(scale)) {
        Log::error("GameTime: timeScale " + std::to_string(scale) +
                   " refused (must be a finite value of 0 or more)");
        return;
    }
    if (scale > 100.0f) {
        Log::warning("GameTime: timeScale " + std::to_string(scale) + " clamped to 100");
        scale = 100.0f;
    }
    timeScale_ = scale;
}

void GameTime::beginFrame(double unscaledDt) {
    if (!(unscaledDt >= 0.0) || !std::isfinite(unscaledDt)) {
        Log::warning("GameTime: frame delta " + std::to_string(unscaledDt) +
                     " is not a finite non-negative number; using 0");
        unscaledDt = 0.0;
    }
    ++frameCount_;
    unscaledDeltaTime_ = unscaledDt;
    unscaledTime_ += unscaledDt;
    // Capping comes before scaling: with the defaults, a 2 s hitch at scale 0.5 adds about 0.167 s
    // here but 2 s to unscaledTime_.
    deltaTime_ = std::min(unscaledDt, static_cast<double>(maximumDeltaTime_)) *
                 static_cast<double>(timeScale_);
    time_ += deltaTime_;
}

bool GameTime::fixedStepDue() const {
    // Both sums gather rounding error, so without the slack a step due exactly now could slip to
    // the next frame.
    return fixedTime_ + static_cast<double>(fixedDeltaTime_) <= time_ + 1e-6;
}

void GameTime::advanceFixed() {
    fixedTime_ += static_cast<double>(fixedDeltaTime_);
}

void GameTime::setClock(std::shared_ptr<const Clock> clock) {
    // The fallback keeps clock_ non-null, which clock() and now() rely on when they dereference it
    // unchecked.
    clock_ = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

}  // namespace lurk::engine
