#pragma once

// The player's first-person controller: walks its CharacterController from input or along a
// scripted path, with gravity and jumping. Its camera is a child object, moved by the body's
// CameraLook.
//
//   FirstPersonPlayer player = createFirstPersonPlayer(world, {0, 1.08f, 0});
//   player.controller->followPath(points, 3.0f);   // headless demos and tests
//
// Movement runs in the physics tick (fixedUpdate), so it is the same whatever the frame rate.
// Input: the axes "Horizontal" (strafe) and "Vertical" (forward), LeftShift held to run, Space
// to jump. While a path is being followed, input is ignored and the body turns to face where
// it walks. The controller needs a CharacterController on its object: one is looked up at start
// and added when there is none (with a warning), so scene files may list the two in any order.

#include <cstddef>
#include <span>
#include <vector>

#include "engine/math/math.h"
#include "engine/physics/character_controller.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"

namespace lurk::engine {

class Camera;
class CameraLook;
class World;

class FirstPersonController final : public Component {
public:
    // Designer fields.
    float walkSpeed = 5.0f;  // [Units: m/s] [Limit: >= 0]
    float runSpeed = 10.0f;  // while LeftShift is held [Units: m/s] [Limit: >= 0]
    float gravity = 9.81f;   // pull while airborne [Units: m/s^2] [Limit: >= 0]
    float jumpSpeed = 5.0f;  // upward speed of a jump; 0 = no jumping [Units: m/s]
    // Downward speed kept while grounded, so the body follows slopes and steps down instead of
    // leaving the ground. [Units: m/s] [Limit: >= 0]
    float stickToGroundSpeed = 2.0f;
    bool useInput = true;  // walk from the input axes (off: only paths and code move it)

    std::string_view typeName() const override { return "FirstPersonController"; }
    void fields(FieldVisitor& v) override;

    void start() override;
    void update() override;
    void fixedUpdate() override;

    // Walks through `points` in order at `speed`, then stops. Only x and z of each point
    // count (the ground decides the height); a point counts as reached within 1 cm. Replaces a
    // path being followed. [speed: Units: m/s] [Limit: > 0; otherwise the path is refused]
    void followPath(std::span<const Vector3> points, float speed);
    void stopPath();
    bool isFollowingPath() const { return following_; }
    // Index of the point being walked to (the point count once the path is done).
    std::size_t pathIndex() const { return pathIndex_; }

    CharacterController* characterController() const { return controller_.get(); }
    // Vertical speed of the last physics tick. [Units: m/s, up positive]
    float verticalSpeed() const { return verticalSpeed_; }

private:
    Vector3 pathVelocity(float dt);
    Vector3 inputVelocity() const;

    Ref<CharacterController> controller_;
    std::vector<Vector3> path_;
    std::size_t pathIndex_ = 0;
    float pathSpeed_ = 0.0f;
    bool following_ = false;
    float verticalSpeed_ = 0.0f;
    bool jumpRequested_ = false;
};

// A player as the game expects it: a body tagged "Player" with a CharacterController (radius
// 0.5, height 2, centred on the body's position), a FirstPersonController and a CameraLook, and
// a child "Camera" 0.8 above the centre with a Camera.
struct FirstPersonPlayer {
    GameObject* body = nullptr;
    FirstPersonController* controller = nullptr;
    CharacterController* characterController = nullptr;
    GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    CameraLook* look = nullptr;
};
FirstPersonPlayer createFirstPersonPlayer(World& world, Vector3 position);

}  // namespace lurk::engine
