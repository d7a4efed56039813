#pragma once

// A keyframed float curve: the value of one animated channel over a clip's time.
//
//   AnimationCurve y({{0.0f, 0.0f}, {2.0f, 3.0f}});          // linear from 0 to 3 over 2 s
//   float v = y.evaluate(1.0f);                               // 1.5
//
// Interpolation is chosen per curve:
//   Linear   — straight lines between keys (the default);
//   Constant — a step: each key's value holds until the next key;
//   Hermite  — cubic Hermite segments with each key's in and out tangents (slopes in value per
//              second); keys without tangents have slope 0, which eases in and out of each key.
// Before the first key the curve holds the first value, after the last key the last value.
// A curve without keys evaluates to 0.

#include <vector>

namespace lurk::engine {

struct Keyframe {
    float time = 0.0f;        // [Units: s from the start of the clip]
    float value = 0.0f;
    float inTangent = 0.0f;   // [Units: value per second] slope arriving at the key (Hermite)
    float outTangent = 0.0f;  // [Units: value per second] slope leaving the key (Hermite)
};

enum class CurveInterpolation { Linear, Constant, Hermite };

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys are sorted by time; of keys with equal times the later one in the list wins from that
    // time on (a step).
    explicit AnimationCurve(std::vector<Keyframe> keys,
                            CurveInterpolation interpolation = CurveInterpolation::Linear);

    // The value at `time` seconds. Does not allocate.
    float evaluate(float time) const;

    const std::vector<Keyframe>& keys() const { return keys_; }
    CurveInterpolation interpolation() const { return interpolation_; }
    // Time of the last key, 0 without keys. [Units: s]
    float duration() const { return keys_.empty() ? 0.0f : keys_.back().time; }

private:
    std::vector<Keyframe> keys_;
    CurveInterpolation interpolation_ = CurveInterpolation::Linear;
};

}  // namespace lurk::engine
