#pragma once

// A capsule that moves only when told to (`move`), sliding along what it hits, climbing steps up
// to `stepOffset` and slopes up to `slopeLimit`. It is not pushed by rigid bodies and does not
// fall by itself: the caller adds gravity to the motion. Dynamic bodies collide with it as with a
// kinematic body, triggers see it like any collider, and queries find it.
//
// The capsule stays upright (along world y) whatever the object's rotation, and keeps a gap of
// `skinWidth` to what it touches. Its world position derives from its Transform, so a controller
// whose object is parented to a moving platform rides along with it: the physics world only ever
// reads the controller's Transform, and `move` writes the world position back through it.
// The controller is always solid: the inherited `isTrigger` does not apply to it.

#include "engine/physics/collider.h"

namespace lurk::engine {

class CharacterController final : public Collider {
public:
    // Designer fields.
    float slopeLimit = 45.0f;        // steepest walkable slope [Units: degrees] [Limit: 0 to 90]
    float stepOffset = 0.3f;         // tallest step climbed [Units: world units] [Limit: >= 0]
    float skinWidth = 0.08f;         // gap kept to other colliders [Units: world units]
                                     // [Limit: >= 0.0001; smaller counts as 0.0001]
    float minMoveDistance = 0.001f;  // shorter motions are ignored [Units: world units]
    Vector3 center;                  // [Units: local units]
    float radius = 0.5f;             // [Units: local units] [Limit: >= 0]
    float height = 2.0f;             // end to end [Units: local units] [Limit: >= 0]

    void fields(FieldVisitor& visitor) override;
    std::string_view typeName() const override { return "CharacterController"; }
    ColliderShape shape() const override;

    // Moves by `motion` (world space) with collide-and-slide against non-trigger colliders on
    // layers that collide with this object's layer, and reports what the capsule touched. A
    // non-finite motion is refused with a warning (once). Without a physics world the object
    // moves freely. [Units: world units]
    CollisionFlags move(Vector3 motion);

    // Whether the last move touched ground (a surface no steeper than slopeLimit) below.
    bool isGrounded() const { return hasFlag(flags_, CollisionFlags::Below); }
    CollisionFlags collisionFlags() const { return flags_; }
    // The displacement of the last move divided by the current frame's (or fixed step's) time.
    Vector3 velocity() const { return velocity_; }

protected:
    bool isCharacter() const override { return true; }

private:
    CollisionFlags flags_ = CollisionFlags::None;
    Vector3 velocity_;
    bool warnedBadMotion_ = false;
};

}  // namespace lurk::engine
