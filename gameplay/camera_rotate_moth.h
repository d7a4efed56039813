#pragma once

// _CameraRotate_Moth: an orbit camera around a target. The left mouse button (or a touch) drags
// the orbit, the scroll wheel zooms, and middle button + Left Alt + Left Control drags the
// zoom; left alone, the camera turns slowly by itself once it has idled for a while (when
// rotateOnOff is above 0). Rotation and distance follow their goals with damping.
//
//   auto& orbit = camera.addComponent<CameraRotateMoth>();
//   orbit.targetObject = &statue;          // or leave it: a "Cam Target" is made in front
//   orbit.rotateOnOff = 1;                 // start turning after ~200 idle frames
//
// Every rate is per late frame tick: the factor 0.02 is a constant, not the frame time, so the
// motion follows the frame rate, as the game was tuned.
//
// The class is registered (and named in scene files) as "_CameraRotate_Moth". In C++ a name
// that starts with an underscore and a capital letter is reserved for the compiler and its
// library, so the class itself drops the underscore.

#include <string_view>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/object.h"

namespace lurk::gameplay {

class CameraRotateMoth final : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "_CameraRotate_Moth";

    // Designer fields.
    engine::Ref<engine::GameObject> targetObject;  // the orbit target; made at set-up when absent
    engine::Vector3 targetOffset;  // the orbit centre is the target minus this [Units: world units]
    float averageDistance = 5.0f;  // distance at set-up [Units: world units]
    float maxDistance = 20.0f;     // [Units: world units]
    float minDistance = 0.6f;      // [Units: world units]
    float xSpeed = 200.0f;         // yaw speed factor (drag and idle rotation)
    float ySpeed = 200.0f;         // pitch speed factor (drag)
    int yMinLimit = -80;           // lowest pitch [Units: degrees]
    int yMaxLimit = 80;            // highest pitch [Units: degrees]
    int zoomSpeed = 40;            // zoom speed factor
    float zoomDampening = 5.0f;    // damping factor of rotation and distance
    float rotateOnOff = 0.0f;      // idle threshold of the automatic rotation; <= 0 switches it off

    std::string_view typeName() const override { return kTypeName; }
    void fields(engine::FieldVisitor& v) override;

    void onEnable() override { Init(); }
    void start() override { Init(); }
    void lateUpdate() override;

    // Takes the camera's current orientation as the start and resets both distances; makes the
    // target when there is none. Does not move the camera.
    void Init();

    // Wraps once (below -360 adds 360, then above 360 subtracts 360) and clamps to [min, max].
    // [Units: degrees]
    static float ClampAngle(float angle, float min, float max);

    // Run-time state, read-only.
    float xDeg() const { return xDeg_; }
    float yDeg() const { return yDeg_; }
    float currentDistance() const { return currentDistance_; }
    float desiredDistance() const { return desiredDistance_; }
    const engine::Quaternion& desiredRotation() const { return desiredRotation_; }
    const engine::Quaternion& rotation() const { return rotation_; }
    engine::Vector3 position() const { return position_; }
    float idleTimer() const { return idleTimer_; }

private:
    engine::Vector3 orbitPosition(engine::Vector3 target) const;

    float xDeg_ = 0.0f;
    float yDeg_ = 0.0f;
    float currentDistance_ = 0.0f;
    float desiredDistance_ = 0.0f;
    engine::Quaternion desiredRotation_;
    engine::Quaternion rotation_;
    engine::Vector3 position_;
    float idleTimer_ = 0.0f;
    bool warnedNoTarget_ = false;
};

}  // namespace lurk::gameplay
