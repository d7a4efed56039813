#pragma once

// Internal to the animation module: normalised-time arithmetic shared by Animator and Animation.
// Normalised time t counts state lengths from the start (2.25: a quarter into the third loop).

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/animation/animation_clip.h"

namespace lurk::engine::animation_timing {

// How often playback that moved from normalised time `from` to `to` crossed the normalised
// clip point `point` (0 to 1): for a looping clip the integers k >= 0 with
// from < k + point <= to (from <= ... when `inclusive`, i.e. on the first update of a state),
// at most 4 per frame so that a huge step cannot flood messages; for a clip that plays once, at
// most one crossing, of `point` itself.
inline int crossings(double from, double to, double point, bool inclusive, bool loop) {
    if (!(to >= from)) return 0;
    if (!loop) return (inclusive ? from <= point : from < point) && point <= to ? 1 : 0;
    double first = inclusive ? std::ceil(from - point) : std::floor(from - point) + 1.0;
    const double last = std::floor(to - point);
    first = std::max(first, 0.0);
    if (last < first) return 0;
    return static_cast<int>(std::min(last - first + 1.0, 4.0));
}

// Calls fire(event) for each event of `events` (sorted by time) that playback from normalised
// time `from` to `to` crossed, in the order playback met them: loop by loop for a looping clip
// (at most 5 loops per frame, so that a huge step cannot flood messages), once at most for a
// clip that plays once. `inclusive` counts an event exactly at `from` (the first update of a
// state).
template <class Fire>
void forEachCrossedEvent(const std::vector<AnimationEvent>& events, double from, double to,
                         bool inclusive, bool loop, Fire&& fire) {
    if (events.empty() || !(to >= from)) return;
    auto crossed = [&](double t) { return (inclusive ? from <= t : from < t) && t <= to; };
    if (!loop) {
        for (const AnimationEvent& e : events) {
            if (crossed(e.time)) fire(e);
        }
        return;
    }
    const double firstLoop = std::max(0.0, std::floor(from) - 1.0);
    const double lastLoop = std::min(std::floor(to), firstLoop + 5.0);
    for (double k = firstLoop; k <= lastLoop; k += 1.0) {
        for (const AnimationEvent& e : events) {
            if (crossed(k + e.time)) fire(e);
        }
    }
}

// Whether a transition's exit time has come: for a looping state with an exit time below 1,
// each time playback passes that point of a loop; otherwise once normalised time reaches it.
inline bool exitReached(double from, double to, double exitTime, bool inclusive, bool loop) {
    if (loop && exitTime < 1.0) return crossings(from, to, exitTime, inclusive, true) > 0;
    return to >= exitTime;
}

// The clip time that state time `time` shows: wrapped for loops, held at the end otherwise.
inline float clipTime(double time, double length, bool loop) {
    if (loop) {
        double t = std::fmod(time, length);
        if (t < 0.0) t += length;
        return static_cast<float>(t);
    }
    return static_cast<float>(std::clamp(time, 0.0, length));
}

}  // namespace lurk::engine::animation_timing
