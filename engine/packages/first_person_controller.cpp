/*
 * Moves the body once per physics tick from either a waypoint list or the input axes. The frame
 * callback only latches the jump key. fixedUpdate() picks a horizontal velocity, works out the
 * vertical speed, and hands their sum times the tick length to the CharacterController.
 * followPath() and stopPath() just change the state that the next tick reads, so neither moves the
 * body itself.
 */
#include "engine/packages/first_person_controller.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/packages/camera_look.h"
#include "engine/render/camera.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::engine {

namespace {
constexpr float kArrivalDistance = 0.01f;  // [Units: m]
}

void FirstPersonController::fields(FieldVisitor& v) {
    v("walkSpeed", walkSpeed);
    v("runSpeed", runSpeed);
    v("gravity", gravity);
    v("jumpSpeed", jumpSpeed);
    v("stickToGroundSpeed", stickToGroundSpeed);
    v("useInput", useInput);
}

void FirstPersonController::start() {
    CharacterController* cc = getComponent<CharacterController>();
    if (!cc) {
        Log::warning("FirstPersonController on '" + printable(gameObject().name()) +
                     "' needs a CharacterController on its object; one was added");
        cc = &gameObject().addComponent<CharacterController>();
    }
    controller_ = cc;
}

void FirstPersonController::update() {
    // Latched here: a key press shows for one frame, which may hold no physics tick.
    if (useInput && world().input().getKeyDown(KeyCode::Space)) jumpRequested_ = true;
}

void FirstPersonController::followPath(std::span<const Vector3> points, float speed) {
    // The negated comparison also refuses NaN. A refused call returns before touching any state,
    // so a path already under way goes on.
    if (!(speed > 0.0f) || !std::isfinite(speed)) {
        Log::error("FirstPersonController::followPath on '" + printable(gameObject().name()) +
                   "': the speed must be a positive number");
        return;
    }
    path_.assign(points.begin(), points.end());
    pathIndex_ = 0;
    pathSpeed_ = speed;
    // An empty list ends the current path and leaves nothing to follow.
    following_ = !path_.empty();
}

// The points and the index stay as they are, so pathIndex() still tells where the walk broke off.
void FirstPersonController::stopPath() {
    following_ = false;
}

// Besides returning a velocity it turns the body. Points already within reach are skipped in one
// go, so duplicate points cost no extra tick.
Vector3 FirstPersonController::pathVelocity(float dt) {
    const Vector3 position = transform().position();
    while (pathIndex_ < path_.size()) {
        Vector3 delta = path_[pathIndex_] - position;
        // Height is dropped before measuring, so a point above or below the body can still be
        // reached.
        delta.y = 0.0f;
        const float distance = delta.magnitude();
        // This test also keeps a zero distance away from the divisions below.
        if (distance <= kArrivalDistance) {
            ++pathIndex_;
            continue;
        }
        // Face the way it walks, then cover the distance without overshooting the point.
        transform().setRotation(Quaternion::lookRotation(delta / distance));
        // At 3 m/s and a 0.02 s tick the step is 0.06 m. With only 0.015 m left the step is 0.015
        // m, and the returned speed falls to 0.75 m/s.
        const float step = std::fmin(pathSpeed_ * dt, distance);
        return delta / distance * (step / dt);
    }
    following_ = false;
    return Vector3::zero();
}

Vector3 FirstPersonController::inputVelocity() const {
    const Input& input = world().input();
    Vector3 forward = transform().forward();
    forward.y = 0.0f;
    forward = forward.normalized();
    const Vector3 right = cross(Vector3::up(), forward);  // left-handed: x right of z forward
    Vector3 direction = right * input.getAxis("Horizontal") + forward * input.getAxis("Vertical");
    // Two full axes give a length of about 1.41, which would make diagonals faster. Shorter
    // vectors are kept, so a half-pressed axis walks slower.
    if (direction.sqrMagnitude() > 1.0f) direction = direction.normalized();
    const bool running = input.getKey(KeyCode::LeftShift) || input.getKey(KeyCode::RightShift);
    return direction * (running ? runSpeed : walkSpeed);
}

void FirstPersonController::fixedUpdate() {
    CharacterController* cc = controller_.get();
    // Nothing is integrated while the controller is off, so no falling speed builds up meanwhile.
    if (!cc || !cc->isActiveAndEnabled()) return;
    const float dt = world().time().fixedDeltaTime();

    Vector3 horizontal;
    if (following_) {
        horizontal = pathVelocity(dt);
    } else if (useInput) {
        horizontal = inputVelocity();
    }

    if (cc->isGrounded()) {
        // Set afresh in each grounded tick, so the speed of an earlier fall is not carried along.
        verticalSpeed_ = -stickToGroundSpeed;
        if (jumpRequested_ && jumpSpeed > 0.0f) verticalSpeed_ = jumpSpeed;
    } else {
        verticalSpeed_ -= gravity * dt;
    }
    // Cleared in the air too, so a press in mid-air is dropped instead of firing on landing.
    jumpRequested_ = false;

    const CollisionFlags flags = cc->move((horizontal + Vector3::up() * verticalSpeed_) * dt);
    // Without this the body would hang under a ceiling until gravity had used up the upward speed.
    if (hasFlag(flags, CollisionFlags::Above) && verticalSpeed_ > 0.0f) verticalSpeed_ = 0.0f;
}

FirstPersonPlayer createFirstPersonPlayer(World& world, Vector3 position) {
    FirstPersonPlayer p;
    p.body = &world.createObject("Player");
    p.body->setTag("Player");
    p.body->transform().setPosition(position);
    // Added ahead of the FirstPersonController, whose start() would otherwise warn and add one.
    p.characterController = &p.body->addComponent<CharacterController>();
    p.controller = &p.body->addComponent<FirstPersonController>();
    p.look = &p.body->addComponent<CameraLook>();
    p.cameraObject = &world.createObject("Camera");
    p.cameraObject->transform().setParent(&p.body->transform(), false);
    p.cameraObject->transform().setLocalPosition({0.0f, 0.8f, 0.0f});
    p.camera = &p.cameraObject->addComponent<Camera>();
    return p;
}

}  // namespace lurk::engine
