#pragma once

// The first-person camera look: mouse look, and a landing spring that dips and pitches the
// camera when the player lands.
//
// It sits on the player's body, beside the CharacterController and the FirstPersonController
// (so whoever holds the player object finds it with getComponent<CameraLook>()), and moves the
// body's camera: `cameraObject`, or, when that is unset, the first child (depth first) that has
// a Camera, found at start. "Mouse X" turns the body about the world's up axis and "Mouse Y"
// pitches the camera, within [minimumPitch, maximumPitch].
//
// The landing spring is driven by the body's velocity: when the CharacterController becomes
// grounded after falling, the spring is kicked by the vertical speed it lost (the impact) and
// rings back to rest, a critically damped spring whose swing peaks, 0.1 s after the kick, at the
// impact in m/s (unitless). In every physics tick the camera is then placed from the amounts as
// they are in that tick:
//   dip  = landingDip  x spring x 0.01 m   (the camera moves down by it)
//   tilt = landingTilt x spring x 0.1 deg  (the camera pitches down by it)
// so with the defaults a landing at 5 m/s dips the camera by up to 5 cm and pitches it by up to
// 5 degrees, and it is back at rest within about a second. Changing an amount takes effect at
// the next physics tick, also in the middle of a dip; 0 switches that effect off at once
// (elevators do that while the player rides them).

#include "engine/math/math.h"
#include "engine/physics/character_controller.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"

namespace lurk::engine {

class CameraLook final : public Component {
public:
    // Designer fields.
    Ref<GameObject> cameraObject;  // the camera it moves; none: the first child with a Camera
    float sensitivityX = 2.0f;     // [Units: degrees per unit of "Mouse X"]
    float sensitivityY = 2.0f;     // [Units: degrees per unit of "Mouse Y"]
    float minimumPitch = -80.0f;   // looking up [Units: degrees]
    float maximumPitch = 80.0f;    // looking down [Units: degrees]
    bool mouseLook = true;
    // Landing amounts, read every physics tick; 0 switches the effect off. The defaults are
    // what elevator zones give back when the player leaves them.
    float landingDip = 1.0f;    // [Units: cm per unit of the landing spring] [Limit: >= 0]
    float landingTilt = 10.0f;  // [Units: 0.1 degree per unit of the landing spring]

    std::string_view typeName() const override { return "CameraLook"; }
    void fields(FieldVisitor& v) override;

    void start() override;
    void update() override;
    void fixedUpdate() override;

    // Kicks the landing spring as a landing at `speed` does. [Units: m/s] [Limit: >= 0; capped
    // at 20]
    void addLandingImpact(float speed);

    // The state after the last tick.
    float pitch() const { return pitch_; }           // mouse pitch [Units: degrees]
    float landingSpring() const { return spring_; }  // unitless, 0 at rest
    float dip() const { return dip_; }               // [Units: m]
    float tilt() const { return tilt_; }             // [Units: degrees]
    // The camera it moves (none until start, or when the body has no camera).
    Transform* cameraTransform() const;

private:
    void applyPose();

    Ref<CharacterController> controller_;
    Ref<GameObject> camera_;
    Vector3 restPosition_;
    float pitch_ = 0.0f;
    float spring_ = 0.0f;
    float springVelocity_ = 0.0f;
    float dip_ = 0.0f;
    float tilt_ = 0.0f;
    float lastVerticalSpeed_ = 0.0f;
    bool wasGrounded_ = true;
};

}  // namespace lurk::engine
