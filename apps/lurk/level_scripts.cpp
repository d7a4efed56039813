#include "apps/lurk/level_scripts.h"

#include "engine/core/log.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::app {

using namespace lurk::engine;

void AnimatorMirror::start() {
    own_ = gameObject().getComponent<Animator>();
    if (!own_) Log::warning("AnimatorMirror on \"" + gameObject().name() + "\" has no Animator");
}

void AnimatorMirror::update() {
    Animator* from = source.get();
    if (!own_ || !from) return;
    // Only a change of state is passed on, so each limb plays its clip from the start of the
    // state, as the source did.
    const std::string_view state = from->currentStateName(0);
    if (state.empty() || state == playing_) return;
    playing_.assign(state);
    own_->play(playing_);
}

void GlitchOnHit::awake() {
    onMessage("EndAttack", [this] {
        Component* effect = glitch.get();
        if (!effect) return;
        until_ = world().time().timeAsDouble() + static_cast<double>(duration);
        effect->setEnabled(true);
    });
}

void GlitchOnHit::update() {
    Component* effect = glitch.get();
    if (!effect || until_ < 0.0 || world().time().timeAsDouble() < until_) return;
    effect->setEnabled(false);
    until_ = -1.0;
}

void registerLevelScripts(ComponentRegistry& registry) {
    registry.add<AnimatorMirror>("AnimatorMirror");
    registry.add<GlitchOnHit>("GlitchOnHit");
}

}  // namespace lurk::app
