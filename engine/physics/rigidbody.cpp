/*
 * Keeps a Rigidbody component and its Bullet body in agreement. While physics_ is null, velocities
 * live in the component's own fields and the pose comes from the Transform; once a world has taken
 * the body, reads and writes go to state_->body. Pose access also needs state_->placed, and falls
 * back to the Transform until then. Setters and addForce test for finite input first, so a refused
 * value leaves both sides untouched.
 */
#include "engine/physics/rigidbody.h"

#include "engine/core/log.h"
#include "engine/physics/bullet_backend.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"

namespace lurk::engine {

using physics_detail::fromBt;
using physics_detail::toBt;
using physics_detail::usable;

namespace {
constexpr float kMinimumMass = 1e-7f;
}  // namespace

// Defined here, not in the header, because state_ points to a type that the header only
// forward-declares.
Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
    // The world must let go of the body before state_ is destroyed with the component.
    if (physics_) physics_->removeBody(*this);
}

void Rigidbody::onEnable() {
    PhysicsWorld* physics = Physics::of(world());
    if (!physics) {
        // The flag is never reset, so enabling the same component again without a world stays
        // quiet.
        if (!warnedNoWorld_) {
            Log::warning("Rigidbody on '" + printable(gameObject().name()) +
                         "': its world has no PhysicsWorld, so it stays inert");
            warnedNoWorld_ = true;
        }
        return;
    }
    physics->addBody(*this);
}

void Rigidbody::onDisable() {
    if (physics_) physics_->removeBody(*this);
}

void Rigidbody::fields(FieldVisitor& v) {
    v("mass", mass);
    v("drag", drag);
    v("angularDrag", angularDrag);
    v("useGravity", useGravity);
    v("isKinematic", isKinematic);
}

Vector3 Rigidbody::position() const {
    if (!physics_ || !state_->placed) return transform().position();
    // Bullet places a body by its centre of mass, so the rotated offset is taken off to get the
    // object's origin. With no rotation, an offset of (0, 1, 0) and a Bullet origin of (0, 3, 0)
    // give (0, 2, 0).
    const btTransform& w = state_->body->getWorldTransform();
    return fromBt(w.getOrigin()) - fromBt(w.getRotation()) * state_->centerOfMass;
}

Quaternion Rigidbody::rotation() const {
    if (!physics_ || !state_->placed) return transform().rotation();
    return fromBt(state_->body->getWorldTransform().getRotation());
}

void Rigidbody::setPosition(Vector3 p) {
    if (!usable(p)) {
        Log::error("Rigidbody::setPosition: the position of '" + printable(gameObject().name()) +
                   "' must be finite");
        return;
    }
    transform().setPosition(p);
    if (!physics_ || !state_->placed) return;
    const Quaternion r = transform().rotation();
    // The inverse of position(): the offset is added back. The rotation comes from the Transform,
    // so moving the body also gives it the Transform's current rotation.
    state_->body->setCenterOfMassTransform(toBt(p + r * state_->centerOfMass, r));
    state_->lastPosition = transform().position();
    state_->lastRotation = r;
}

void Rigidbody::setRotation(const Quaternion& q) {
    if (!usable(q)) {
        Log::error("Rigidbody::setRotation: the rotation of '" + printable(gameObject().name()) +
                   "' must be finite");
        return;
    }
    transform().setRotation(q);
    if (!physics_ || !state_->placed) return;
    // Turning about the object's origin moves an offset centre of mass, so the whole pose is
    // rebuilt and not just its rotation.
    const Vector3 p = transform().position();
    const Quaternion r = transform().rotation();
    state_->body->setCenterOfMassTransform(toBt(p + r * state_->centerOfMass, r));
    state_->lastPosition = p;
    state_->lastRotation = r;
}

Vector3 Rigidbody::velocity() const {
    if (!physics_) return velocity_;
    return fromBt(state_->body->getLinearVelocity());
}

void Rigidbody::setVelocity(Vector3 v) {
    if (!usable(v)) {
        Log::error("Rigidbody::setVelocity: the velocity of '" + printable(gameObject().name()) +
                   "' must be finite");
        return;
    }
    velocity_ = v;
    // A body built as kinematic keeps the value in velocity_ only, so velocity() goes on returning
    // what Bullet holds. The test uses the state the body was built with, not the current
    // isKinematic field.
    if (physics_ && !state_->builtKinematic) state_->body->setLinearVelocity(toBt(v));
}

Vector3 Rigidbody::angularVelocity() const {
    if (!physics_) return angularVelocity_;
    return fromBt(state_->body->getAngularVelocity());
}

void Rigidbody::setAngularVelocity(Vector3 v) {
    if (!usable(v)) {
        Log::error("Rigidbody::setAngularVelocity: the angular velocity of '" +
                   printable(gameObject().name()) + "' must be finite");
        return;
    }
    angularVelocity_ = v;
    if (physics_ && !state_->builtKinematic) state_->body->setAngularVelocity(toBt(v));
}

void Rigidbody::addForce(Vector3 force, ForceMode mode) {
    if (!usable(force)) {
        Log::error("Rigidbody::addForce: the force on '" + printable(gameObject().name()) +
                   "' must be finite");
        return;
    }
    if (isKinematic) return;
    // Keeps the divisions by m below finite when the mass field is zero or negative.
    const float m = std::max(mass, kMinimumMass);
    if (!physics_) {
        // Inert: instant changes still show in velocity(); continuous ones need a simulation.
        if (mode == ForceMode::VelocityChange) velocity_ += force;
        if (mode == ForceMode::Impulse) velocity_ += force / m;
        return;
    }
    btRigidBody& body = *state_->body;
    switch (mode) {
        case ForceMode::Force:
            body.applyCentralForce(toBt(force));
            break;
        case ForceMode::Acceleration:
            body.applyCentralForce(toBt(force * m));
            // Bullet multiplies a force by the inverse mass, so scaling by m first cancels it: an
            // acceleration of 3 at mass 2 becomes a force of 6.
            break;
        case ForceMode::Impulse:
            // Changes the velocity at once, so velocity() shows it before the next step: an
            // impulse of 6 at mass 2 adds 3.
            body.setLinearVelocity(body.getLinearVelocity() + toBt(force / m));
            break;
        case ForceMode::VelocityChange:
            body.setLinearVelocity(body.getLinearVelocity() + toBt(force));
            break;
    }
    body.activate(true);
}

}  // namespace lurk::engine
