/*
 * Plays one clip on a scene object by moving a clock and writing the sampled curves at each
 * update. advance() does the work: it settles a pending automatic start, gets the clip through
 * ensureClip(), binds its curves when bound_ is false, steps time_, then writes the values and
 * sends the events crossed. play(), stop() and setTime() only change state that the next advance()
 * reads. Changing the clip clears bound_, because the channel numbers in channelOfCurve_ hold for
 * one clip only.
 */
#include "engine/animation/animation.h"

#include <algorithm>
#include <cmath>
#include <typeindex>

#include "engine/animation/animation_timing.h"
#include "engine/animation/animator_controller.h"
#include "engine/core/log.h"
#include "engine/scene/assets.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"

namespace lurk::engine {

void Animation::fields(FieldVisitor& v) {
    v("clip", clip);
    v("playAutomatically", playAutomatically);
    v("speed", speed);
}

void Animation::onEnable() {
    AnimationDriver::onEnable();
    // The clip may be named after the component is added: start at the first update.
    if (!playing_) autoPlayPending_ = true;
}

bool Animation::ensureClip() const {
    // A clip made in code wins over the name. After setClip(nullptr) the flag is false, and the
    // named clip is loaded at the next need.
    if (madeInCode_) return clip_ != nullptr;
    // A failed load is remembered too, so a wrong name is tried once and not at every update;
    // changing clip to another name tries again.
    if (loadedName_ == clip && (clip_ || triedLoad_)) return clip_ != nullptr;
    loadedName_ = clip;
    triedLoad_ = true;
    bound_ = false;
    clip_.reset();
    if (clip.empty()) return false;
    AssetRegistry& assets = assets_ ? *assets_ : AssetRegistry::global();
    if (!assets.hasLoader(std::type_index(typeid(AnimationClip)))) registerAnimationAssets(assets);
    clip_ = assets.load<AnimationClip>(clip);
    return clip_ != nullptr;
}

const AnimationClip* Animation::currentClip() const { return ensureClip() ? clip_.get() : nullptr; }

void Animation::setClip(std::shared_ptr<const AnimationClip> made) {
    madeInCode_ = made != nullptr;
    triedLoad_ = false;
    loadedName_.clear();
    clip_ = std::move(made);
    bound_ = false;
}

void Animation::play() {
    autoPlayPending_ = false;
    time_ = 0.0;
    fresh_ = true;
    playing_ = true;
}

void Animation::stop() {
    autoPlayPending_ = false;
    playing_ = false;
}

void Animation::setTime(float seconds) {
    time_ = std::isfinite(seconds) ? std::max(0.0, static_cast<double>(seconds)) : 0.0;
    fresh_ = true;
}

void Animation::advance(float deltaTime) {
    // Decided at the first update, so that a designer value set after adding the component
    // counts.
    if (autoPlayPending_) {
        autoPlayPending_ = false;
        if (playAutomatically) play();
    }
    if (!playing_ || !ensureClip()) return;
    // Event handlers may call setClip(), and events_ points into this clip, so a second owner
    // keeps it alive until the messages are sent.
    const std::shared_ptr<const AnimationClip> keep = clip_;
    if (!bound_) {
        bindings_.clear();
        channelOfCurve_.clear();
        bindings_.bind(gameObject(), *keep,
                       "Animation on \"" + printable(gameObject().name(), 80) + "\"", warnings_,
                       channelOfCurve_);
        events_.reserve(2 * keep->events().size() + 4);
        bound_ = true;
    }

    const float scale = std::isfinite(speed) ? std::max(speed, 0.0f) : 0.0f;
    const double step =
        std::isfinite(deltaTime) ? static_cast<double>(std::max(deltaTime, 0.0f) * scale) : 0.0;
    const double length = keep->length();
    const double previous = time_;
    const bool wasFresh = fresh_;
    time_ += step;
    fresh_ = false;
    // At length 2, a time of 1.9 plus a step of 0.3 is cut to 2.0, and this update still writes
    // that last pose. playing_ drops before the messages go out, so a handler that calls play()
    // starts the clip again.
    if (!keep->loop() && time_ >= length) {
        time_ = length;
        playing_ = false;
    }

    events_.clear();
    animation_timing::forEachCrossedEvent(keep->events(), previous / length, time_ / length,
                                          wasFresh, keep->loop(),
                                          [this](const AnimationEvent& e) { events_.push_back(&e); });

    bindings_.beginFrame();
    bindings_.beginLayer();
    const float clipTime = animation_timing::clipTime(time_, length, keep->loop());
    const auto& curves = keep->curves();
    for (std::size_t i = 0; i < curves.size(); ++i) {
        if (channelOfCurve_[i] >= 0) {
            bindings_.accumulate(channelOfCurve_[i], curves[i].curve.evaluate(clipTime), 1.0f);
        }
    }
    bindings_.endLayer();
    bindings_.apply(gameObject());
    for (const AnimationEvent* e : events_) gameObject().sendMessage(e->function);
    bindings_.notifyApplied();
}

}  // namespace lurk::engine
