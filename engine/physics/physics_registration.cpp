/*
 * Links component type names to their classes; the collider types also register `Collider` as
 * their base, while `Rigidbody` is added without one.
 */
#include "engine/physics/physics_registration.h"

#include "engine/physics/physics.h"

namespace lurk::engine {

void registerPhysicsComponents(ComponentRegistry& registry) {
    registry.add<BoxCollider, Collider>("BoxCollider");
    registry.add<SphereCollider, Collider>("SphereCollider");
    registry.add<CapsuleCollider, Collider>("CapsuleCollider");
    registry.add<MeshCollider, Collider>("MeshCollider");
    registry.add<CharacterController, Collider>("CharacterController");
    registry.add<Rigidbody>("Rigidbody");
}

}  // namespace lurk::engine
