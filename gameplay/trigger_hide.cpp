#include "gameplay/trigger_hide.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {

using namespace lurk::engine;

namespace {
constexpr std::string_view kPlayerTag = "Player";
}

void TriggerHide::fields(FieldVisitor& v) {
    v("AIControllers", AIControllers);
}

void TriggerHide::start() {
    collectEnemies();
}

void TriggerHide::collectEnemies() {
    if (collected_) return;
    collected_ = true;
    // Every enemy on an active object counts, an enemy whose component is switched off too:
    // the zone writes fields, which matter again once the enemy is switched back on.
    for (const auto& object : world().objects()) {
        if (object->isDestroying() || !object->activeInHierarchy()) continue;
        for (AIController* enemy : object->getComponents<AIController>()) {
            AIControllers.emplace_back(enemy);
        }
    }
}

void TriggerHide::onTriggerEnter(Collider& other) {
    if (!other.gameObject().compareTag(kPlayerTag)) return;
    // Trigger hooks can come before the start hook of a zone added this frame.
    collectEnemies();
    Log::info("123");
    if (std::find(inside_.begin(), inside_.end(), Ref<Collider>(&other)) == inside_.end()) {
        inside_.emplace_back(&other);
    }
    forEachEnemy([](AIController& enemy) {
        enemy.visible.isVisible = false;
        enemy.waypoints.behavior = enemy.waypoints.lastBehavior;
    });
}

void TriggerHide::onTriggerExit(Collider& other) {
    if (!other.gameObject().compareTag(kPlayerTag)) return;
    collectEnemies();
    Log::info("321");
    std::erase(inside_, Ref<Collider>(&other));
    // Leaving one of two overlapping zones must not give the player away.
    if (playerInAnyZone()) return;
    forEachEnemy([](AIController& enemy) { enemy.visible.isVisible = true; });
}

bool TriggerHide::holdsPlayer() const {
    for (const auto& c : inside_) {
        // A collider destroyed inside the zone gives no exit: it simply no longer counts.
        if (const Collider* collider = c.get(); collider && collider->isActiveAndEnabled() &&
                                                collider->gameObject().compareTag(kPlayerTag)) {
            return true;
        }
    }
    return false;
}

bool TriggerHide::playerInAnyZone() const {
    for (const TriggerHide* zone : world().findObjectsOfType<TriggerHide>()) {
        if (zone->holdsPlayer()) return true;
    }
    return false;
}

template <class Fn>
void TriggerHide::forEachEnemy(Fn&& fn) {
    for (const auto& ref : AIControllers) {
        if (AIController* enemy = ref.get()) {
            fn(*enemy);
        } else if (!warnedMissing_) {
            warnedMissing_ = true;
            Log::warning("TriggerHide on \"" + printable(gameObject().name()) +
                         "\" lists an enemy that no longer exists: it is skipped");
        }
    }
}

}  // namespace lurk::gameplay
