#pragma once

// Value types shared by the physics module: layer masks, query and force options and raycast
// hits (Bounds is the math module's box type, engine/math/bounds.h).

#include <cstdint>

#include "engine/math/vector3.h"
#include "engine/math/bounds.h"

namespace lurk::engine {

class Collider;
class Rigidbody;
class Transform;

// Layer masks are 32-bit integers: bit i stands for layer i (the layer of a collider is the layer
// of its scene object). ~0 selects every layer, 0 none.
inline constexpr int kAllLayers = ~0;

// The mask with only `layer` set; 0 for a layer outside 0 to 31.
constexpr int layerMask(int layer) {
    return layer >= 0 && layer < 32 ? static_cast<int>(std::uint32_t{1} << layer) : 0;
}
constexpr bool maskContains(int mask, int layer) {
    return layer >= 0 && layer < 32 &&
           (static_cast<std::uint32_t>(mask) & (std::uint32_t{1} << layer)) != 0;
}

// Whether a query reports trigger colliders. UseGlobal follows PhysicsWorld::queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

// How Rigidbody::addForce applies its vector.
enum class ForceMode {
    Force,           // continuous force, applied over the next fixed step [Units: N]
    Acceleration,    // continuous acceleration, mass ignored [Units: m/s^2]
    Impulse,         // instant change of momentum [Units: N s]
    VelocityChange,  // instant change of velocity, mass ignored [Units: m/s]
};

// What a CharacterController::move touched.
enum class CollisionFlags : int { None = 0, Sides = 1, Above = 2, Below = 4 };

constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) {
    return a = a | b;
}
constexpr bool hasFlag(CollisionFlags flags, CollisionFlags flag) {
    return (static_cast<int>(flags) & static_cast<int>(flag)) != 0;
}

// The result of a raycast. `collider` is the collider that was hit; it stays valid until the end
// of the frame step in which the query ran (destruction is deferred to then).
struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;  // from the ray's origin [Units: world units]
    Collider* collider = nullptr;

    // The hit collider's transform and attached rigid body (nullptr when none).
    Transform* transform() const;
    Rigidbody* rigidbody() const;
};

}  // namespace lurk::engine
