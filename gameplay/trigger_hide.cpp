#include "gameplay/trigger_hide.h"

#include <string>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {

using namespace lurk::engine;

namespace {

constexpr std::string_view kPlayerTag = "Player";

// The colliders of every active object tagged "Player" (a player may carry more than one).
std::vector<Collider*> playerColliders(const World& world) {
    std::vector<Collider*> out;
    for (GameObject* player : world.findAllWithTag(kPlayerTag)) {
        for (Collider* c : player->getComponents<Collider>()) {
            if (c->isActiveAndEnabled()) out.push_back(c);
        }
    }
    return out;
}

// Whether one of `players` overlaps a trigger collider of `zone` now. A zone that is switched
// off hides nobody.
bool zoneHolds(const TriggerHide& zone, PhysicsWorld& physics,
               const std::vector<Collider*>& players) {
    if (!zone.isActiveAndEnabled()) return false;
    for (Collider* trigger : zone.gameObject().getComponents<Collider>()) {
        if (!trigger->isTrigger || !trigger->isActiveAndEnabled()) continue;
        for (Collider* player : players) {
            if (physics.triggerOverlap(*trigger, *player)) return true;
        }
    }
    return false;
}

// Every hiding zone of the world, switched on or not: a zone switched off may still have hidden
// the player before.
std::vector<TriggerHide*> everyZone(const World& world) {
    std::vector<TriggerHide*> out;
    for (const auto& object : world.objects()) {
        if (object->isDestroying()) continue;
        for (TriggerHide* zone : object->getComponents<TriggerHide>()) out.push_back(zone);
    }
    return out;
}

}  // namespace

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
    forEachEnemy([](AIController& enemy) {
        enemy.visible.isVisible = false;
        enemy.waypoints.behavior = enemy.waypoints.lastBehavior;
    });
}

void TriggerHide::onTriggerExit(Collider& other) {
    if (!other.gameObject().compareTag(kPlayerTag)) return;
    collectEnemies();
    Log::info("321");
    // Leaving one of two overlapping zones must not give the player away: ask the physics world
    // whether the player is still inside a zone that is switched on (this one included, for a
    // player with a second collider still inside).
    const std::vector<TriggerHide*> zones = everyZone(world());
    if (PhysicsWorld* physics = Physics::of(world())) {
        const std::vector<Collider*> players = playerColliders(world());
        for (const TriggerHide* zone : zones) {
            if (zoneHolds(*zone, *physics, players)) return;
        }
    }
    // Out of every zone: whichever zones hid the player, their enemies see again.
    for (TriggerHide* zone : zones) {
        zone->forEachEnemy([](AIController& enemy) { enemy.visible.isVisible = true; });
    }
}

bool TriggerHide::holdsPlayer() const {
    PhysicsWorld* physics = Physics::of(world());
    return physics && zoneHolds(*this, *physics, playerColliders(world()));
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
