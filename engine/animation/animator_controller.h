#pragma once

// An animator controller: the state machine that Animator components run. It is content
// (content/animators/NAME.json, format in docs/animation.md), loaded once and shared by every
// animator that names it; the animators keep their own parameter values and current states.
//
//   parameters  bool, trigger, float and int values with defaults;
//   layers      each with states (a clip, a speed, looping), a default state, and transitions
//               from a state or from any state, with conditions on the parameters and an
//               optional exit time. Later layers override the values written by earlier ones.
//
// A controller is immutable once loaded.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_clip.h"

namespace lurk::engine {

class AssetRegistry;

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

const char* toString(AnimatorParameterType type);

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    bool defaultBool = false;  // bools and triggers
};

enum class AnimatorConditionMode {
    True,       // a bool is true, or a trigger is set
    False,      // a bool is false
    Greater,    // a float or int is greater than the threshold
    Less,       // a float or int is less than the threshold
    Equals,     // an int equals the threshold
    NotEquals,  // an int differs from the threshold
};

struct AnimatorCondition {
    int parameter = -1;  // index into AnimatorController::parameters()
    AnimatorConditionMode mode = AnimatorConditionMode::True;
    float threshold = 0.0f;
};

struct AnimatorTransition {
    static constexpr int kAnyState = -1;

    int from = kAnyState;  // state index in the layer, or kAnyState
    int to = 0;
    std::vector<AnimatorCondition> conditions;  // all must hold
    bool hasExitTime = false;
    float exitTime = 1.0f;   // [Units: normalised time of the source state] [Limit: >= 0]
    float duration = 0.0f;   // [Units: s] cross-fade time; 0 switches at once [Limit: >= 0]
    float offset = 0.0f;     // [Units: normalised time] where the destination starts [0 to 1]
    // Whether a transition from any state may enter the state the layer is already in.
    bool canTransitionToSelf = false;
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<const AnimationClip> clip;  // may be null: the state animates nothing
    float speed = 1.0f;                         // [Limit: >= 0]
    bool loop = false;

    // The state's length: its clip's, or 1 s for a state without a clip. [Units: s]
    float length() const { return clip ? clip->length() : 1.0f; }
};

struct AnimatorLayer {
    std::string name;
    std::vector<AnimatorState> states;
    int defaultState = 0;
    // In evaluation order: transitions from any state first, then those from states, each group
    // in file order.
    std::vector<AnimatorTransition> transitions;

    // The state's index, or -1.
    int findState(std::string_view stateName) const;
};

class AnimatorController {
public:
    AnimatorController(std::string name, std::vector<AnimatorParameter> parameters,
                       std::vector<AnimatorLayer> layers);

    const std::string& name() const { return name_; }
    const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
    const std::vector<AnimatorLayer>& layers() const { return layers_; }
    // The parameter's index, or -1.
    int findParameter(std::string_view parameterName) const;

    // Reads a controller from JSON text. Clip references ("clip": "walk") are loaded through
    // `assets` (kind "animationClip"); without a registry they are faults. On a fault returns
    // nullptr and sets `error` to a message naming the item ("layer 'Base', transition 2 ...").
    static std::shared_ptr<AnimatorController> fromJson(std::string_view text,
                                                        std::string_view name,
                                                        AssetRegistry* assets, std::string* error);

private:
    std::string name_;
    std::vector<AnimatorParameter> parameters_;
    std::vector<AnimatorLayer> layers_;
};

// Registers the asset loaders of this module with `assets`: animator controllers (kind
// "animatorController", files content/animators/NAME.json) and clips (kind "animationClip",
// files content/animators/clips/NAME.json). A file at fault is reported by the registry with
// the file name and the item at fault, once, and reads as absent. Animators and Animation
// components register the loaders on first use when nobody has.
void registerAnimationAssets(AssetRegistry& assets);

}  // namespace lurk::engine
