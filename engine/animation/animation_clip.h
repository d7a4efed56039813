#pragma once

// An animation clip: curves that drive values of one scene object over time, and events that
// send messages at points of the clip.
//
// Each curve is bound to a target on the object that plays the clip:
//   - its transform: component "Transform", property "localPosition.x" (y, z),
//     "localEulerAngles.x" (y, z; degrees) or "localScale.x" (y, z);
//   - a designer field of one of its components: the component's type name and the dotted path
//     of the field in its fields() list ("VolumetricLightAnimation" / "brightness"). Float, int,
//     bool and enum fields take the curve's value (ints and enums rounded, bools true above
//     0.5); vectors, quaternions, colours and rectangles are animated one member per curve
//     ("mediumAlbedo.r", "windDirection.x", "area.width").
// Events fire at a normalised time of the clip (0 = start, 1 = end) and send their message to
// the object (GameObject::sendMessage), once each time playback crosses that time.
//
// Clips are content: inline in an animator controller or files content/animators/clips/NAME.json
// (docs/animation.md gives the format). Clips are immutable once made and shared by pointer.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_curve.h"

namespace lurk::engine {

struct CurveBinding {
    // "Transform" for the transform channels, otherwise a component type name.
    std::string component = "Transform";
    // The channel: "localPosition.y", or a field path such as "mediumAlbedo.r".
    std::string property;
    AnimationCurve curve;

    bool targetsTransform() const { return component == "Transform"; }
};

struct AnimationEvent {
    float time = 0.0f;     // [Units: normalised clip time] [Limit: 0 to 1]
    std::string function;  // message name sent to the object ("StartAttack")
};

class AnimationClip {
public:
    AnimationClip() = default;
    // [Units: length in s] [Limit: length > 0; anything else is made 1 s with an error log]
    AnimationClip(std::string name, float length, bool loop, std::vector<CurveBinding> curves = {},
                  std::vector<AnimationEvent> events = {});

    const std::string& name() const { return name_; }
    // [Units: s]
    float length() const { return length_; }
    bool loop() const { return loop_; }
    const std::vector<CurveBinding>& curves() const { return curves_; }
    // Sorted by time.
    const std::vector<AnimationEvent>& events() const { return events_; }

    // Reads a clip from its JSON text. On a fault returns nullptr and sets `error` to a message
    // that names the item at fault ("curve 2: ..."); `name` is used when the text has none.
    static std::shared_ptr<AnimationClip> fromJson(std::string_view text, std::string_view name,
                                                   std::string* error);

private:
    std::string name_;
    float length_ = 1.0f;
    bool loop_ = false;
    std::vector<CurveBinding> curves_;
    std::vector<AnimationEvent> events_;
};

}  // namespace lurk::engine
