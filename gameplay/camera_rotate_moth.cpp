/*
 * Orbits a camera around a target by keeping goals and easing towards them. Input changes the yaw,
 * pitch and desired distance; each late tick moves the actual rotation and distance part of the
 * way there, and the position is then derived from both. Init must run before the first tick,
 * because it seeds the goals from the camera's current pose.
 */
#include "gameplay/camera_rotate_moth.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/math/mathf.h"
#include "engine/scene/fields.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {

using namespace lurk::engine;

namespace {
// The game's per-frame rate constant (a fixed 50 Hz step), not the frame time.
constexpr float kRate = 0.02f;
}  // namespace

void CameraRotateMoth::fields(FieldVisitor& v) {
    v("targetObject", targetObject);
    v("targetOffset", targetOffset);
    v("averageDistance", averageDistance);
    v("maxDistance", maxDistance);
    v("minDistance", minDistance);
    v("xSpeed", xSpeed);
    v("ySpeed", ySpeed);
    v("yMinLimit", yMinLimit);
    v("yMaxLimit", yMaxLimit);
    v("zoomSpeed", zoomSpeed);
    v("zoomDampening", zoomDampening);
    v("rotateOnOff", rotateOnOff);
}

void CameraRotateMoth::Init() {
    Transform& camera = transform();
    // Init runs from both onEnable and start; the second run finds the target made by the first
    // and creates no other.
    if (!targetObject) {
        GameObject& target = world().createObject("Cam Target");
        // Placed averageDistance straight ahead, so with a zero targetOffset the orbit position
        // works out to where the camera already is.
        target.transform().setPosition(camera.position() + camera.forward() * averageDistance);
        targetObject = &target;
    }
    currentDistance_ = desiredDistance_ = averageDistance;
    rotation_ = desiredRotation_ = camera.rotation();
    // Unsigned angles: for a camera without roll, the absolute yaw and pitch.
    xDeg_ = angle(Vector3::right(), camera.right());
    yDeg_ = angle(Vector3::up(), camera.up());
    position_ = orbitPosition(targetObject->transform().position());
}

void CameraRotateMoth::lateUpdate() {
    const Input& input = world().input();
    Transform& camera = transform();

    // Scaling by the distance makes zoom proportional: at zoomSpeed 40 the factor is 0.02 * 40 *
    // 0.125 = 0.1, so one unit of mouse travel changes the distance by a tenth.
    if (input.getMouseButton(2) && input.getKey(KeyCode::LeftAlt) &&
        input.getKey(KeyCode::LeftControl)) {
        // Zoom drag: the distance alone changes.
        desiredDistance_ -= std::fabs(desiredDistance_) * input.getAxis("Mouse Y") * kRate *
                            static_cast<float>(zoomSpeed) * 0.125f;
    } else if (input.getMouseButton(0)) {
        xDeg_ += input.getAxis("Mouse X") * xSpeed * kRate;
        yDeg_ -= input.getAxis("Mouse Y") * ySpeed * kRate;
        yDeg_ = ClampAngle(yDeg_, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
        desiredRotation_ = Quaternion::euler(yDeg_, xDeg_, 0.0f);
        // Default damping gives 5 * 0.02 = 0.1, a tenth of the remaining turn per tick.
        rotation_ = lerp(camera.rotation(), desiredRotation_, zoomDampening * kRate);
        camera.setRotation(rotation_);
        idleTimer_ = 0.0f;
    } else {
        idleTimer_ += 0.005f;
        // At xSpeed 200 this adds 0.6 degrees per tick.
        if (idleTimer_ > rotateOnOff && rotateOnOff > 0.0f) xDeg_ += xSpeed * 0.003f;
        yDeg_ = ClampAngle(yDeg_, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
        // Runs before the idle threshold too, so a released drag still settles on its goal.
        desiredRotation_ = Quaternion::euler(yDeg_, xDeg_, 0.0f);
        // Idle turns settle twice as fast as drags.
        rotation_ = lerp(camera.rotation(), desiredRotation_, zoomDampening * kRate * 2.0f);
        camera.setRotation(rotation_);
    }

    desiredDistance_ -= input.getAxis("Mouse ScrollWheel") * kRate * static_cast<float>(zoomSpeed) *
                        std::fabs(desiredDistance_);
    // Clamping the goal, not the eased value, lets the camera glide to the limit.
    desiredDistance_ = clamp(desiredDistance_, minDistance, maxDistance);
    currentDistance_ = lerp(currentDistance_, desiredDistance_, zoomDampening * kRate);

    GameObject* target = targetObject.get();
    if (!target) {
        // The target was destroyed after set-up: the camera stays where it is.
        if (!warnedNoTarget_) {
            warnedNoTarget_ = true;
            Log::warning("_CameraRotate_Moth on \"" + printable(gameObject().name()) +
                         "\" lost its targetObject: the camera stops following it");
        }
        // Rotation and zoom were already updated above; only the position stops following.
        return;
    }
    position_ = orbitPosition(target->transform().position());
    camera.setPosition(position_);
}

float CameraRotateMoth::ClampAngle(float angle, float min, float max) {
    // For example, 370 becomes 10, while 800 becomes 440 and is then clamped to max.
    if (angle < -360.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    return clamp(angle, min, max);
}

Vector3 CameraRotateMoth::orbitPosition(Vector3 target) const {
    // The offset is subtracted too, so a positive y offset lowers the camera.
    return target - (rotation_ * Vector3::forward() * currentDistance_ + targetOffset);
}

}  // namespace lurk::gameplay
