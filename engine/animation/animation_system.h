#pragma once

// The animation system: the WorldSystem that advances every active Animator and Animation once
// per frame, in the systems phase of World::step (after the frame ticks and the timed tasks,
// before the late frame ticks), by the frame's scaled deltaTime times the component's speed.
//
//   World world;
//   world.addSystem(std::make_unique<AnimationSystem>());
//   auto& animator = enemy.addComponent<Animator>();
//   animator.controller = "enemy";
//
// Per component and frame: state times advance, transitions are taken, curves are evaluated and
// written, events send their messages, then the components whose fields were written get their
// onAnimationApplied hook. A pause (time scale 0) freezes animation.
//
// Components register with the system when they are enabled; a system added after components
// were enabled picks them up at its first update.

#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/world.h"

namespace lurk::engine {

class AnimationSystem;
class ComponentRegistry;

// Registers Animator and Animation with the component registry (scene files name them so).
void registerAnimationComponents(ComponentRegistry& registry);

// A component that the animation system advances: Animator and Animation.
class AnimationDriver : public Component {
public:
    void onEnable() override;
    void onDisable() override;

    // Advances the component by `deltaTime` seconds of game time (before its own speed).
    // [Units: s] [Limit: >= 0]
    virtual void advance(float deltaTime) = 0;

private:
    friend class AnimationSystem;
    AnimationSystem* system_ = nullptr;
};

class AnimationSystem final : public WorldSystem {
public:
    void update(World& world) override;
    std::string_view profileName() const override { return "animation"; }

    // Number of components it advances.
    std::size_t driverCount() const;

private:
    friend class AnimationDriver;
    void add(AnimationDriver& driver);
    void remove(AnimationDriver& driver);

    std::vector<AnimationDriver*> drivers_;
    bool holes_ = false;
    bool scanned_ = false;
};

}  // namespace lurk::engine
