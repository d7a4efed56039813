#pragma once

// The targets that clips animate on one scene object, shared by Animator and Animation.
//
// Binding (once, when a controller or clip is attached) turns each curve of a clip into a
// channel: one transform axis, or one animatable designer field (or one member of a vector,
// colour, quaternion or rectangle field) of a component on the object, found by the component's
// type name and the field's dotted path in its fields() list. Curves whose target the object
// lacks bind to no channel; a warning names each missing component or field once.
//
// Each frame the player accumulates weighted curve values per channel (a layer at a time; later
// layers override earlier ones; inside a layer a cross-fade mixes two states), then apply()
// writes the results: transform axes through the transform, fields by walking the component's
// fields() list once (so enum fields work as well as plain ones). Components whose fields were
// written are told through their onAnimationApplied hook by notifyApplied(). Nothing in the
// per-frame path allocates.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/scene/object.h"

namespace lurk::engine {

class AnimationClip;
class Component;
class GameObject;
namespace animation_detail {
class FieldWriter;
}

// Remembers which warnings an animator already gave, so that each is given once.
class OnceWarnings {
public:
    // True the first time it is asked about `key`.
    bool first(std::string_view key);
    void clear() { keys_.clear(); }

private:
    std::vector<std::string> keys_;
};

class AnimationBindings {
public:
    AnimationBindings();
    ~AnimationBindings();
    AnimationBindings(AnimationBindings&&) noexcept;
    AnimationBindings& operator=(AnimationBindings&&) noexcept;

    // Forgets every channel (before binding another controller).
    void clear();

    // Binds the curves of `clip` on `object`, appending to `channelOfCurve` one channel index
    // per curve (-1 where the object lacks the target). `owner` names the player in warnings
    // ("Animator on 'Enemy'").
    void bind(GameObject& object, const AnimationClip& clip, std::string_view owner,
              OnceWarnings& warnings, std::vector<int>& channelOfCurve);

    std::size_t channelCount() const { return channels_.size(); }

    // Per frame, in this order: beginFrame; for each layer beginLayer, accumulate..., endLayer;
    // apply; then (after the events) notifyApplied.
    void beginFrame();
    void beginLayer();
    void accumulate(int channel, float value, float weight);
    void endLayer();
    void apply(GameObject& object);
    void notifyApplied();

private:
    enum class Target : std::uint8_t { Position, Euler, Scale, Field };

    struct Channel {
        Target target = Target::Field;
        int axis = 0;         // transform axis, or the member of a compound field (-1: whole)
        int component = -1;   // index into components_ (fields only)
        std::string fieldPath;
        // Per frame.
        float sum = 0.0f;
        float weight = 0.0f;
        float value = 0.0f;
        bool pending = false;          // a value was produced this frame
        std::uint32_t layerStamp = 0;  // the layer that last reset sum and weight
    };
    struct BoundComponent {
        Ref<Component> ref;
        std::vector<int> channels;
        bool written = false;
    };

    int findOrAddTransformChannel(Target target, int axis);
    int findOrAddFieldChannel(int component, const std::string& path, int member);
    int findOrAddComponent(Component& component);

    std::vector<Channel> channels_;
    std::vector<BoundComponent> components_;
    std::vector<int> layerTouched_;  // channels reset in the current layer
    std::vector<int> written_;       // components written this frame, in binding order
    std::unique_ptr<animation_detail::FieldWriter> writer_;
    std::uint32_t layerStamp_ = 0;
    bool transformPending_ = false;
    // The rotation this player last wrote and the Euler angles it wrote it from: while the
    // rotation is unchanged, un-animated axes keep those angles instead of a fresh decomposition
    // (which flips beyond 90 degrees of pitch and would make them drift).
    Quaternion lastRotation_;
    Vector3 lastEuler_;
    bool haveLastRotation_ = false;
};

}  // namespace lurk::engine
