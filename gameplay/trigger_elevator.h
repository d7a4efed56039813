#pragma once

// TriggerElevator: the inside of an elevator cabin. While the player is inside its trigger
// volume the player rides along with the cabin, and the camera's landing dip and tilt are off
// (a moving floor would otherwise ring the landing spring all the way up).
//
//   cabin (moved by an Animation clip)
//   └── zone: BoxCollider (isTrigger) + TriggerElevator
//
// On entry of the collider tagged "Player", the player's transform is parented to the zone's
// parent (the cabin) keeping its world placement, the character controller's skin width drops
// to 0.0001 and both head-bob amounts go to 0. On exit the player goes back to the scene root,
// the skin width to 0.08 and the amounts to jumpLandMove and jumpLandTilt. Other colliders are
// ignored.
//
// The player ("Player" object, its CharacterController, and the CameraLook on it or on its
// camera child) is found at start. Whatever is missing is reported once with a warning, and
// the zone does the rest of its work without it.

#include <string_view>

#include "engine/packages/camera_look.h"
#include "engine/physics/character_controller.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/object.h"

namespace lurk::gameplay {

class TriggerElevator final : public engine::Component {
public:
    static constexpr float kRidingSkinWidth = 0.0001f;  // [Units: world units]
    static constexpr float kWalkingSkinWidth = 0.08f;   // [Units: world units]

    // Designer fields: the head-bob amounts given back when the player leaves.
    float jumpLandMove = 1.0f;   // landing dip
    float jumpLandTilt = 10.0f;  // landing tilt

    std::string_view typeName() const override { return "TriggerElevator"; }
    void fields(engine::FieldVisitor& v) override;

    void start() override;
    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;

    // What start found.
    engine::GameObject* player() const { return player_.get(); }
    engine::CharacterController* playerChar() const { return playerChar_.get(); }
    engine::CameraLook* headBob() const { return headBob_.get(); }

private:
    // The start hook's search, run once (trigger hooks may come first).
    void findPlayer();

    engine::Ref<engine::GameObject> player_;
    engine::Ref<engine::CharacterController> playerChar_;
    engine::Ref<engine::CameraLook> headBob_;
    bool searched_ = false;
    bool warnedNoPlayer_ = false;
};

}  // namespace lurk::gameplay
