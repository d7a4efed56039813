#pragma once

// The level's own small scripts: content logic that ties the game's components together in the
// level (what a designer would script in the editor). Registered with everything else
// (registerEverything), so scene files name them.
//
// - AnimatorMirror: a limb of an enemy figure plays the state that the enemy's animator is in,
//   so one animator (driven by AIController) walks, runs and swings every limb.
// - GlitchOnHit: on an enemy; when its blow lands (the attack clip's "EndAttack") it switches
//   the player's glitch effect on for a moment.

#include "engine/animation/animator.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"

namespace lurk::engine {
class ComponentRegistry;
}

namespace lurk::app {

class AnimatorMirror : public engine::Component {
public:
    // The animator to follow (the enemy's). The limb's own Animator is on this object and has
    // a state of each name that the source plays; layer 0 is followed.
    engine::Ref<engine::Animator> source;

    std::string_view typeName() const override { return "AnimatorMirror"; }
    void fields(engine::FieldVisitor& v) override { v("source", source); }
    void start() override;
    void update() override;

private:
    engine::Animator* own_ = nullptr;
    std::string playing_;
};

class GlitchOnHit : public engine::Component {
public:
    engine::Ref<engine::Component> glitch;  // the effect to switch on (any component)
    float duration = 0.6f;                  // [Units: s of game time]

    std::string_view typeName() const override { return "GlitchOnHit"; }
    void fields(engine::FieldVisitor& v) override {
        v("glitch", glitch);
        v("duration", duration);
    }
    void awake() override;
    void update() override;

    // Game time until which the effect stays on; below the clock before the first blow.
    double glitchUntil() const { return until_; }

private:
    double until_ = -1.0;
};

void registerLevelScripts(engine::ComponentRegistry& registry);

}  // namespace lurk::app
