#pragma once

// The Animator component: runs an animator controller (content/animators/NAME.json) on its
// scene object. It keeps the controller's parameter values and, per layer, the current state,
// its time and any cross-fade in progress.
//
//   auto& animator = enemy.addComponent<Animator>();
//   animator.controller = "enemy";
//   animator.setBool("walk", true);              // the next update takes idle -> walk
//   animator.setTrigger("attack");               // consumed by the transition that uses it
//   animator.play("idle");                       // now, without a transition
//   if (animator.isInState(0, "attack")) ...
//
// The AnimationSystem advances it each frame (see animation_system.h), in this order per layer:
// the current state's time moves on by deltaTime x speed x the state's speed; then the first
// transition whose conditions hold is taken (transitions from any state first, then those from
// the current state; one per layer and frame; none while a cross-fade runs); then the curves are
// written, later layers over earlier ones; then the events that the frame crossed send their
// messages; then onAnimationApplied runs on the components whose fields were written.
//
// While a cross-fade runs, the current state is still the source state; the destination becomes
// current when the fade ends. Triggers stay set until a transition that uses them is taken (or
// resetTrigger). Normalised time counts loops: 2.25 is a quarter into the third loop.
//
// Misuse is reported, not fatal: a parameter, state or layer that the controller does not have,
// or a parameter of another type, gives one warning per animator and name, and the call does
// nothing (getters return false / 0). The same holds for curve targets that the object lacks.
// An unknown or faulty controller is reported once by the asset registry; the animator then
// animates nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_bindings.h"
#include "engine/animation/animation_system.h"
#include "engine/animation/animator_controller.h"

namespace lurk::engine {

class AssetRegistry;
class FieldVisitor;

class Animator final : public AnimationDriver {
public:
    // Designer fields.
    std::string controller;  // the controller's name in content/animators; empty: none
    float speed = 1.0f;      // playback speed of every layer [Limit: >= 0; less counts as 0]

    void fields(FieldVisitor& v) override;
    std::string_view typeName() const override { return "Animator"; }

    // Parameters.
    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name) const;
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    void setFloat(std::string_view name, float value);
    float getFloat(std::string_view name) const;
    void setInteger(std::string_view name, int value);
    int getInteger(std::string_view name) const;

    // Switches `layer` to the state now, without a transition, at `normalizedTime` of it (a
    // cross-fade in progress ends). [Limit: normalizedTime >= 0]
    void play(std::string_view stateName, int layer = 0, float normalizedTime = 0.0f);

    // The current state of a layer; empty without a controller or for a layer it does not have.
    std::string_view currentStateName(int layer = 0) const;
    bool isInState(int layer, std::string_view stateName) const;
    // Time in the current state in state lengths (counting loops). [Units: normalised]
    float normalizedTime(int layer = 0) const;
    // Whether a cross-fade runs on the layer, and toward which state (empty when none).
    bool isInTransition(int layer = 0) const;
    std::string_view nextStateName(int layer = 0) const;
    int layerCount() const;

    // The controller in use, loaded by name on first need; nullptr when there is none.
    const AnimatorController* runtimeController() const;
    // Uses a controller made in code (tests, tools) instead of the named one.
    void setController(std::shared_ptr<const AnimatorController> made);
    // Where named controllers are loaded from (default: AssetRegistry::global()).
    void setAssets(AssetRegistry* assets) { assets_ = assets; }

    // Binds the curves again, e.g. after components were added to the object. Binding happens
    // by itself at the first update after the controller is attached.
    void rebind() { bound_ = false; }

    void advance(float deltaTime) override;

private:
    struct LayerState {
        int state = -1;
        double time = 0.0;  // [Units: s of state time]
        bool fresh = true;  // entered since the last advance: events at its start time fire
        // Cross-fade.
        int next = -1;
        double nextTime = 0.0;
        bool nextFresh = true;
        float fadeElapsed = 0.0f;
        float fadeDuration = 0.0f;
    };
    struct ParameterValue {
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };

    bool ensureController() const;
    void attach(std::shared_ptr<const AnimatorController> c) const;
    void bindCurves();
    const AnimatorParameter* parameter(std::string_view name, AnimatorParameterType type,
                                       const char* operation, int* index) const;
    void warn(std::string_view key, const std::string& message) const;
    std::string owner() const;
    bool conditionsHold(const AnimatorTransition& t) const;
    void consumeTriggers(const AnimatorTransition& t);
    void collectEvents(const AnimatorState& state, double fromTime, double toTime, bool inclusive);
    void sample(std::size_t layer, int state, double time, float weight);

    // Mutable: loading on first need and warnings happen inside const queries.
    mutable std::shared_ptr<const AnimatorController> controller_;
    mutable std::string loadedName_;
    mutable bool madeInCode_ = false;
    mutable bool triedLoad_ = false;
    mutable std::vector<ParameterValue> values_;
    mutable std::vector<LayerState> layers_;
    mutable OnceWarnings warnings_;
    AssetRegistry* assets_ = nullptr;

    AnimationBindings bindings_;
    // Channel of each curve, per layer and state.
    std::vector<std::vector<std::vector<int>>> channelOfCurve_;
    mutable bool bound_ = false;  // reset when another controller is attached
    // Events crossed this frame; they fire after the curves are written. The controller that
    // owns them is held for the whole advance.
    std::vector<const AnimationEvent*> events_;
};

}  // namespace lurk::engine
