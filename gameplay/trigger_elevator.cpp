/*
 * Lets the player ride a moving cabin by reparenting it, and switches its skin width and landing
 * camera effects for the ride. Both trigger hooks run the one-time search first, so they work
 * whether or not start has run, and they test the references it stored again at each use. Entry
 * applies the riding values; exit writes fixed ones, not those found on entry.
 */
#include "gameplay/trigger_elevator.h"

#include <string>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/fields.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {

using namespace lurk::engine;

namespace {
constexpr std::string_view kPlayerTag = "Player";
}

void TriggerElevator::fields(FieldVisitor& v) {
    v("jumpLandMove", jumpLandMove);
    v("jumpLandTilt", jumpLandTilt);
}

void TriggerElevator::start() {
    findPlayer();
}

void TriggerElevator::findPlayer() {
    if (searched_) return;
    // Set before the search, so a failed search is not repeated either: an object tagged "Player"
    // later on is not picked up by this zone.
    searched_ = true;
    const std::string zone = "TriggerElevator on \"" + printable(gameObject().name()) + "\"";
    GameObject* player = world().findWithTag(kPlayerTag);
    player_ = player;
    if (!player) {
        Log::warning(zone + " found no object tagged \"Player\": it carries nobody");
        // Keeps onTriggerEnter from following this warning with its own, which is about a player
        // that was found and has since gone.
        warnedNoPlayer_ = true;
        return;
    }
    playerChar_ = player->getComponent<CharacterController>();
    // The camera-look of the first-person package sits on the player's camera, a child.
    headBob_ = player->getComponentInChildren<CameraLook>(true);
    const std::string who = "the player \"" + printable(player->name()) + "\"";
    if (!playerChar_) {
        Log::warning(zone + ": " + who +
                     " has no CharacterController: its skin width is left alone");
    }
    if (!headBob_) {
        Log::warning(zone + ": " + who + " has no CameraLook: the head bob is left alone");
    }
}

void TriggerElevator::onTriggerEnter(Collider& other) {
    if (!other.gameObject().compareTag(kPlayerTag)) return;
    // Trigger hooks can come before the start hook of a zone added this frame.
    findPlayer();
    GameObject* player = player_.get();
    if (!player) {
        if (!warnedNoPlayer_) {
            warnedNoPlayer_ = true;
            Log::warning("TriggerElevator on \"" + printable(gameObject().name()) +
                         "\": the player it found at start no longer exists: it carries nobody");
        }
        return;
    }
    // A zone at the scene root has no parent: the player then stays at the root.
    player->transform().setParent(transform().parent(), true);
    if (CharacterController* body = playerChar_.get()) body->skinWidth = kRidingSkinWidth;
    if (CameraLook* look = headBob()) {
        look->landingDip = 0.0f;
        look->landingTilt = 0.0f;
    }
}

void TriggerElevator::onTriggerExit(Collider& other) {
    if (!other.gameObject().compareTag(kPlayerTag)) return;
    findPlayer();
    GameObject* player = player_.get();
    if (!player) return;
    // The player ends at the scene root even if it had another parent before the ride.
    player->transform().setParent(nullptr, true);
    if (CharacterController* body = playerChar_.get()) body->skinWidth = kWalkingSkinWidth;
    if (CameraLook* look = headBob()) {
        look->landingDip = jumpLandMove;
        look->landingTilt = jumpLandTilt;
    }
}

}  // namespace lurk::gameplay
