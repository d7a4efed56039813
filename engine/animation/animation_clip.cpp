/*
 * Makes clip data fit for playback. The constructor repairs a bad length and brings events into
 * range and order, so that code playing a clip can divide by its length and walk its events in
 * time order. fromJson gets its clips from parseClip, which ends in this same constructor.
 */
#include "engine/animation/animation_clip.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/animation_json.h"
#include "engine/core/log.h"

namespace lurk::engine {

AnimationClip::AnimationClip(std::string name, float length, bool loop,
                             std::vector<CurveBinding> curves, std::vector<AnimationEvent> events)
    : name_(std::move(name)),
      length_(length),
      loop_(loop),
      curves_(std::move(curves)),
      events_(std::move(events)) {
    // Zero, negative, NaN and infinite lengths all take this path.
    if (!(length_ > 0.0f) || !std::isfinite(length_)) {
        // A zero length would make normalised time divide by zero.
        Log::error("AnimationClip \"" + printable(name_) +
                   "\": the length must be greater than 0 seconds; using 1");
        length_ = 1.0f;
    }
    // Clamping comes before sorting: events listed at 1.5 and 1.2 both become 1 and keep their
    // list order.
    for (auto& e : events_) e.time = std::clamp(e.time, 0.0f, 1.0f);
    std::stable_sort(events_.begin(), events_.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
}

std::shared_ptr<AnimationClip> AnimationClip::fromJson(std::string_view text,
                                                       std::string_view name, std::string* error) {
    try {
        return animation_json::parseClip(animation_json::parse(text), name,
                                         "clip " + animation_json::quoteName(name));
    } catch (const animation_json::ContentError& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

}  // namespace lurk::engine
