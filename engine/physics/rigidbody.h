#pragma once

// A rigid body: it makes its scene object move under gravity, forces and contacts. Its shape is
// made of the non-trigger colliders on its object and on descendants that have no Rigidbody of
// their own. A kinematic body is moved only through its Transform (an animator, a script) and
// pushes dynamic bodies out of its way.
//
// The body writes its position and rotation to its Transform after each fixed step. Writing the
// Transform (or setPosition) teleports the body at the next fixed step and keeps its velocity.
// Bodies never sleep, so a moved or removed support is always noticed.

#include <memory>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/physics/physics_types.h"
#include "engine/scene/component.h"

namespace lurk::engine {

class PhysicsWorld;

namespace physics_detail {
struct BodyState;
}

class Rigidbody final : public Component {
public:
    // Designer fields.
    float mass = 1.0f;          // [Units: kg] [Limit: > 0; smaller values count as 1e-7]
    float drag = 0.0f;          // linear damping [Units: 1/s] [Limit: >= 0]
    float angularDrag = 0.05f;  // angular damping [Units: 1/s] [Limit: >= 0]
    bool useGravity = true;
    bool isKinematic = false;

    Rigidbody();
    ~Rigidbody() override;

    void onEnable() override;
    void onDisable() override;
    void fields(FieldVisitor& visitor) override;
    std::string_view typeName() const override { return "Rigidbody"; }

    // The body's position and rotation (its scene object's origin), and teleports.
    Vector3 position() const;
    void setPosition(Vector3 position);
    Quaternion rotation() const;
    void setRotation(const Quaternion& rotation);

    // [Units: world units per second] Non-finite values are refused with an error.
    Vector3 velocity() const;
    void setVelocity(Vector3 velocity);
    // [Units: radians per second, about each world axis]
    Vector3 angularVelocity() const;
    void setAngularVelocity(Vector3 angularVelocity);

    // Applies `force` as `mode` says (see ForceMode). Kinematic bodies ignore forces; non-finite
    // vectors are refused with an error.
    void addForce(Vector3 force, ForceMode mode = ForceMode::Force);

    PhysicsWorld* physicsWorld() const { return physics_; }

private:
    friend class PhysicsWorld;

    std::unique_ptr<physics_detail::BodyState> state_;
    PhysicsWorld* physics_ = nullptr;
    // Velocities kept while no physics world simulates the body.
    Vector3 velocity_;
    Vector3 angularVelocity_;
    bool warnedNoWorld_ = false;
};

}  // namespace lurk::engine
