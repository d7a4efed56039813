#pragma once

#include "engine/scene/component_registry.h"

namespace lurk::engine {

// Registers the physics components under their type names ("BoxCollider", "SphereCollider",
// "CapsuleCollider", "MeshCollider", "CharacterController", with Collider as the base that
// reference fields may name, and "Rigidbody"), so that scene files can create them. Called once
// by the app at start-up (or by a test).
void registerPhysicsComponents(ComponentRegistry& registry);

}  // namespace lurk::engine
