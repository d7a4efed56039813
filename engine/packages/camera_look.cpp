#include "engine/packages/camera_look.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::engine {

namespace {
constexpr float kSpringRate = 10.0f;     // angular frequency of the spring [Units: rad/s]
constexpr float kMinimumImpact = 1.0f;   // softer landings (steps, slopes) do not kick [m/s]
constexpr float kMaximumImpact = 20.0f;  // [Units: m/s]
constexpr float kDipPerUnit = 0.01f;     // [Units: m]
constexpr float kTiltPerUnit = 0.1f;     // [Units: degrees]
// A kick of v0 = impact x rate x e makes the critically damped swing x(t) = v0 t e^(-rate t)
// peak at t = 1 / rate with x = impact.
constexpr float kE = 2.7182818f;
}  // namespace

void CameraLook::fields(FieldVisitor& v) {
    v("cameraObject", cameraObject);
    v("sensitivityX", sensitivityX);
    v("sensitivityY", sensitivityY);
    v("minimumPitch", minimumPitch);
    v("maximumPitch", maximumPitch);
    v("mouseLook", mouseLook);
    v("landingDip", landingDip);
    v("landingTilt", landingTilt);
}

Transform* CameraLook::cameraTransform() const {
    GameObject* camera = camera_.get();
    return camera ? &camera->transform() : nullptr;
}

void CameraLook::start() {
    controller_ = getComponent<CharacterController>();
    camera_ = cameraObject;
    if (!camera_) {
        for (Transform* child : transform().children()) {
            if (Camera* c = child->gameObject().getComponentInChildren<Camera>(true)) {
                camera_ = &c->gameObject();
                break;
            }
        }
    }
    if (Transform* camera = cameraTransform()) {
        restPosition_ = camera->localPosition();
        // Euler angles come in [0, 360); pitch is kept in [-180, 180).
        const float x = camera->localEulerAngles().x;
        pitch_ = x >= 180.0f ? x - 360.0f : x;
    } else {
        Log::warning("CameraLook on '" + printable(gameObject().name()) +
                     "' has no camera to move: set cameraObject or give the body a child with "
                     "a Camera");
    }
    if (CharacterController* cc = controller_.get()) {
        wasGrounded_ = cc->isGrounded();
        lastVerticalSpeed_ = cc->velocity().y;
    }
}

void CameraLook::update() {
    if (!mouseLook) return;
    const Input& input = world().input();
    const float yaw = input.getAxis("Mouse X") * sensitivityX;
    const float pitchDelta = input.getAxis("Mouse Y") * sensitivityY;
    if (yaw != 0.0f) transform().rotate(Vector3::up(), yaw, Space::World);
    if (pitchDelta != 0.0f) {
        // Mouse up looks up; a positive pitch about x looks down.
        pitch_ = clamp(pitch_ - pitchDelta, minimumPitch, maximumPitch);
        applyPose();
    }
}

void CameraLook::addLandingImpact(float speed) {
    if (!(speed > 0.0f)) return;
    springVelocity_ += std::fmin(speed, kMaximumImpact) * kSpringRate * kE;
}

void CameraLook::fixedUpdate() {
    if (CharacterController* cc = controller_.get()) {
        const bool grounded = cc->isGrounded();
        if (grounded && !wasGrounded_) {
            const float impact = -lastVerticalSpeed_;
            if (impact >= kMinimumImpact) addLandingImpact(impact);
        }
        wasGrounded_ = grounded;
        lastVerticalSpeed_ = cc->velocity().y;
    }

    // The critically damped spring x'' = -rate^2 x - 2 rate x', stepped by its exact solution
    // (x(t) = (x0 + (v0 + rate x0) t) e^(-rate t)), so the fixed step loses nothing to it.
    const float dt = world().time().fixedDeltaTime();
    const float decay = std::exp(-kSpringRate * dt);
    const float a = springVelocity_ + kSpringRate * spring_;
    spring_ = (spring_ + a * dt) * decay;
    springVelocity_ = (springVelocity_ - kSpringRate * a * dt) * decay;
    // The tail of the swing is far below what shows (a tenth of a millimetre): end it.
    if (std::fabs(spring_) < 0.01f && std::fabs(springVelocity_) < 0.1f) {
        spring_ = 0.0f;
        springVelocity_ = 0.0f;
    }

    // The amounts are read here, every tick.
    dip_ = landingDip * spring_ * kDipPerUnit;
    tilt_ = landingTilt * spring_ * kTiltPerUnit;
    applyPose();
}

void CameraLook::applyPose() {
    Transform* camera = cameraTransform();
    if (!camera) return;
    camera->setLocalPosition(restPosition_ - Vector3::up() * dip_);
    camera->setLocalRotation(Quaternion::euler(pitch_ + tilt_, 0.0f, 0.0f));
}

}  // namespace lurk::engine
