#pragma once

// The base of every collider component (box, sphere, capsule, mesh, and the character
// controller's capsule).
//
// A collider takes part in physics while it is active and enabled and its world has a
// PhysicsWorld (`world.addSystem(std::make_unique<PhysicsWorld>())`); without one it warns once
// and stays inert. Its layer is its scene object's layer, read live by queries and at each fixed
// step by the simulation. The object's position and rotation place it; its lossy scale scales it.
//
// A collider is attached to the first Rigidbody found on its own scene object or an ancestor:
// non-trigger colliders then make up that body's shape and move with it. Other colliders are
// static: they follow their Transform, which the physics world reads at each fixed step and before
// each query (a teleport is just a Transform change).

#include <cstdint>
#include <memory>

#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"
#include "engine/physics/physics_types.h"
#include "engine/scene/component.h"

namespace lurk::engine {

class PhysicsWorld;
class Rigidbody;
struct TriangleMesh;

namespace physics_detail {
struct ColliderProxy;
}

// What a collider asks the physics world to build, in its scene object's local frame and before
// the object's scale is applied.
struct ColliderShape {
    enum class Kind { None, Box, Sphere, Capsule, Mesh, ConvexMesh };
    Kind kind = Kind::None;
    Vector3 center;
    Vector3 size;         // box
    float radius = 0.0f;  // sphere, capsule
    float height = 0.0f;  // capsule, end to end
    int direction = 1;    // capsule axis: 0 x, 1 y, 2 z
    // Held, so that a freed mesh is never mistaken for a new one at the same address.
    std::shared_ptr<const TriangleMesh> mesh;

    bool operator==(const ColliderShape&) const = default;
};

class Collider : public Component {
public:
    // Designer fields.
    bool isTrigger = false;  // a trigger reports overlaps (enter/exit hooks) and blocks nothing

    ~Collider() override;

    void onEnable() override;
    void onDisable() override;
    void fields(FieldVisitor& visitor) override;

    // The shape to build from the current designer fields.
    virtual ColliderShape shape() const = 0;

    // The Rigidbody this collider moves with, or nullptr for a static collider.
    Rigidbody* attachedRigidbody() const;
    // The world-space box around the collider as placed now; a zero-size box at the object's
    // position while the collider is inert.
    Bounds bounds() const;
    // Casts `ray` against this collider alone, ignoring layers and the trigger setting. A ray that
    // starts inside the collider does not hit it. False while the collider is inert.
    // [maxDistance: Units: world units] [Limit: >= 0]
    bool raycast(const Ray& ray, float maxDistance, RaycastHit& hit);

    // The physics world this collider is registered with, or nullptr while inert.
    PhysicsWorld* physicsWorld() const { return physics_; }
    // Creation order of colliders, process-wide: queries list colliders in this order.
    std::uint64_t serial() const { return serial_; }

protected:
    Collider();

    // A character controller's capsule stays upright and never attaches to a rigid body.
    virtual bool isCharacter() const { return false; }

private:
    friend class PhysicsWorld;
    friend class Rigidbody;
    friend class CharacterController;

    std::unique_ptr<physics_detail::ColliderProxy> proxy_;
    PhysicsWorld* physics_ = nullptr;
    std::uint64_t serial_ = 0;
    bool warnedNoWorld_ = false;
};

}  // namespace lurk::engine
