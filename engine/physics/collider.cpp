/*
 * Ties a collider component to the physics world of its scene. Enabling registers it and disabling
 * or destroying it takes it out; `addCollider` and `removeCollider` set and clear `physics_`,
 * which is therefore the one sign that the collider is live. The queries hand over to the physics
 * world and return a neutral answer while that pointer is null.
 */
#include "engine/physics/collider.h"

#include <string>

#include "engine/core/log.h"
#include "engine/physics/bullet_backend.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"

namespace lurk::engine {

namespace {
std::uint64_t nextSerial = 0;  // main thread only, as the frame loop
}  // namespace

Collider::Collider() : serial_(++nextSerial) {}

// Covers a collider destroyed while still registered. `proxy_` is freed only after this body, so
// `removeCollider` can still use it.
Collider::~Collider() {
    if (physics_) physics_->removeCollider(*this);
}

void Collider::onEnable() {
    PhysicsWorld* physics = Physics::of(world());
    if (!physics) {
        if (!warnedNoWorld_) {
            Log::warning("Collider on '" + printable(gameObject().name()) +
                         "': its world has no PhysicsWorld, so it stays inert");
            warnedNoWorld_ = true;
        }
        return;
    }
    physics->addCollider(*this);
}

void Collider::onDisable() {
    if (physics_) physics_->removeCollider(*this);
}

void Collider::fields(FieldVisitor& v) {
    v("isTrigger", isTrigger);
}

Rigidbody* Collider::attachedRigidbody() const {
    if (!physics_) return nullptr;
    // A reparented collider or a newly added body leaves `attached` stale until the next sync.
    physics_->ensureSynced();
    return proxy_->attached;
}

Bounds Collider::bounds() const {
    if (!physics_) return Bounds(transform().position(), Vector3::zero());
    return physics_->boundsOf(const_cast<Collider&>(*this));
}

bool Collider::raycast(const Ray& ray, float maxDistance, RaycastHit& hit) {
    if (!physics_) return false;
    return physics_->raycastCollider(*this, ray, maxDistance, hit);
}

}  // namespace lurk::engine
