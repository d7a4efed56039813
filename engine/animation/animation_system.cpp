/*
 * Keeps a list of enabled drivers and advances them once per update. Drivers add and remove
 * themselves through onEnable and onDisable, and `system_` records which system holds them. The
 * list may change while update() walks it, so removal only blanks a slot and update() compacts the
 * list at its end.
 */
#include "engine/animation/animation_system.h"

#include <algorithm>

#include "engine/animation/animation.h"
#include "engine/animation/animator.h"
#include "engine/scene/component_registry.h"

namespace lurk::engine {

void registerAnimationComponents(ComponentRegistry& registry) {
    registry.add<Animator>("Animator");
    registry.add<Animation>("Animation");
}

void AnimationDriver::onEnable() {
    if (auto* system = world().getSystem<AnimationSystem>()) system->add(*this);
}

void AnimationDriver::onDisable() {
    if (system_) system_->remove(*this);
}

void AnimationSystem::add(AnimationDriver& driver) {
    // The first update's scan also finds drivers that have already added themselves; this test
    // keeps them from being listed, and advanced, twice.
    if (driver.system_ == this) return;
    if (driver.system_) driver.system_->remove(driver);
    driver.system_ = this;
    drivers_.push_back(&driver);
}

void AnimationSystem::remove(AnimationDriver& driver) {
    if (driver.system_ != this) return;
    driver.system_ = nullptr;
    // Erasing here would shift later drivers down during update()'s walk, and one of them would
    // miss its frame.
    auto it = std::find(drivers_.begin(), drivers_.end(), &driver);
    if (it != drivers_.end()) {
        *it = nullptr;
        holes_ = true;
    }
}

std::size_t AnimationSystem::driverCount() const {
    return static_cast<std::size_t>(
        std::count_if(drivers_.begin(), drivers_.end(), [](auto* d) { return d != nullptr; }));
}

void AnimationSystem::update(World& world) {
    if (!scanned_) {
        // Components enabled before this system joined the world did not find it.
        scanned_ = true;
        for (AnimationDriver* d : world.findObjectsOfType<AnimationDriver>()) {
            if (d->isActiveAndEnabled()) add(*d);
        }
    }
    const float dt = world.time().deltaTime();
    // Event handlers may enable or disable drivers: those enabled now join next frame, those
    // disabled leave a hole that is compacted afterwards.
    const std::size_t count = drivers_.size();
    // Indexing stays valid when add() makes the vector grow; iterators would not.
    for (std::size_t i = 0; i < count; ++i) {
        AnimationDriver* d = drivers_[i];
        if (d && !d->isDestroying()) d->advance(dt);
    }
    if (holes_) {
        std::erase(drivers_, nullptr);
        holes_ = false;
    }
}

}  // namespace lurk::engine
