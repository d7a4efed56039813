#pragma once

// The Animation component: plays one clip on its scene object, without a state machine. Made for
// props such as a moving elevator cabin.
//
//   auto& anim = cabin.addComponent<Animation>();
//   anim.clip = "elevator_up";              // content/animators/clips/elevator_up.json
//   // plays from its first update (playAutomatically), or:
//   anim.play();  anim.stop();  anim.isPlaying();
//
// The AnimationSystem advances it like an Animator (animation_system.h): time moves on by
// deltaTime x speed, curves are written, the events crossed send their messages, then
// onAnimationApplied runs on the components whose fields were written. A looping clip (the
// clip's "loop") plays until stopped; a clip that plays once holds its last pose and stops.
// Missing curve targets give one warning each, as for the Animator.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_bindings.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_system.h"

namespace lurk::engine {

class AssetRegistry;
class FieldVisitor;

class Animation final : public AnimationDriver {
public:
    // Designer fields.
    std::string clip;               // the clip's name in content/animators/clips; empty: none
    bool playAutomatically = true;  // starts at the first update after the component is enabled
    float speed = 1.0f;             // [Limit: >= 0; less counts as 0]

    void fields(FieldVisitor& v) override;
    std::string_view typeName() const override { return "Animation"; }

    void onEnable() override;

    // Plays the clip from its start (again, when it was playing).
    void play();
    // Stops where it is; the last written values stay.
    void stop();
    bool isPlaying() const { return playing_; }
    // Playback position. [Units: s, counting loops]
    float time() const { return static_cast<float>(time_); }
    void setTime(float seconds);

    // The clip in use, loaded by name on first need; nullptr when there is none.
    const AnimationClip* currentClip() const;
    // Uses a clip made in code instead of the named one.
    void setClip(std::shared_ptr<const AnimationClip> made);
    // Where named clips are loaded from (default: AssetRegistry::global()).
    void setAssets(AssetRegistry* assets) { assets_ = assets; }
    // Binds the curves again, e.g. after components were added to the object.
    void rebind() { bound_ = false; }

    void advance(float deltaTime) override;

private:
    bool ensureClip() const;

    mutable std::shared_ptr<const AnimationClip> clip_;
    mutable std::string loadedName_;
    mutable bool madeInCode_ = false;
    mutable bool triedLoad_ = false;
    mutable bool bound_ = false;
    AssetRegistry* assets_ = nullptr;

    OnceWarnings warnings_;
    AnimationBindings bindings_;
    std::vector<int> channelOfCurve_;
    std::vector<const AnimationEvent*> events_;
    double time_ = 0.0;
    bool playing_ = false;
    bool fresh_ = true;
    bool autoPlayPending_ = false;
};

}  // namespace lurk::engine
