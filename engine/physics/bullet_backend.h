#pragma once

// Private to the physics module: the Bullet objects behind PhysicsWorld, Collider and Rigidbody,
// and conversions between engine and Bullet values. Nothing outside engine/physics includes this.

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/physics/collider.h"

namespace lurk::engine {

class Rigidbody;
class Transform;

namespace physics_detail {

inline btVector3 toBt(Vector3 v) {
    return {v.x, v.y, v.z};
}
inline Vector3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
// Both use the same Hamilton convention (v' = q v q*), so components carry over unchanged.
inline btQuaternion toBt(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion fromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
inline btTransform toBt(Vector3 p, const Quaternion& q) {
    return btTransform(toBt(q), toBt(p));
}

// Values past this magnitude are treated like NaN: Bullet's broadphase cannot hold them.
inline constexpr float kLargestCoordinate = 1e9f;
inline bool usable(float v) {
    return std::isfinite(v) && std::fabs(v) < kLargestCoordinate;
}
inline bool usable(Vector3 v) {
    return usable(v.x) && usable(v.y) && usable(v.z);
}
inline bool usable(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Tags in btCollisionObject::getUserIndex(), telling what a Bullet object stands for.
inline constexpr int kColliderTag = 1;
inline constexpr int kBodyTag = 2;

// A pair is kept by Bullet's broadphase only when the layer filters agree and at least one side is
// a dynamic body: every other overlap (triggers, static-static) the physics world computes itself.
struct LayerFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if ((p0->m_collisionFilterGroup & p1->m_collisionFilterMask) == 0) return false;
        if ((p1->m_collisionFilterGroup & p0->m_collisionFilterMask) == 0) return false;
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return !o0->isStaticOrKinematicObject() || !o1->isStaticOrKinematicObject();
    }
};

struct Backend {
    LayerFilter filter;  // first, so that it outlives the pair cache that calls it
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btNodeStack stack;  // reused by every broadphase walk, so queries do not allocate
    btSphereShape probeSphere{1.0f};
    btCollisionObject probe;

    Backend() {
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        // The physics world refreshes the boxes of what moved itself; Bullet only needs to
        // refresh the active (dynamic and kinematic) bodies.
        world.setForceUpdateAllAabbs(false);
        probe.setCollisionShape(&probeSphere);
        stack.reserve(256);
    }
};

// The world-space shape of a collider, kept for exact overlap and inside tests without Bullet.
struct WorldShape {
    ColliderShape::Kind kind = ColliderShape::Kind::None;
    Vector3 center;       // world centre
    Quaternion rotation;  // world rotation
    Vector3 halfExtents;  // box
    float radius = 0.0f;  // sphere, capsule
    Vector3 a, b;         // capsule segment ends
};

struct ColliderProxy {
    enum class Role { Static, Trigger, Attached, Character };

    btCollisionObject object;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionShape> meshShape;  // unscaled triangles under a scaled wrapper
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::vector<int> meshIndices;
    std::vector<btScalar> meshVertices;

    ColliderShape built;  // what `shape` was built from
    Vector3 builtScale;   // ... and the object's lossy scale then
    bool builtOnce = false;
    bool hasShape = false;  // false: nothing to build (bad mesh, no mesh)

    // The scene object's placement when last read, and the world shape derived from it.
    Vector3 position;
    Quaternion rotation;
    bool poseValid = false;
    WorldShape world;

    Role role = Role::Static;
    bool inWorld = false;
    int group = 0;
    int mask = 0;
    Rigidbody* attached = nullptr;
    const Transform* parentSeen = nullptr;
    std::size_t index = 0;  // in PhysicsWorld::colliders_
    bool warnedPlacement = false;
};

struct BodyState {
    btCompoundShape compound{true, 0};
    std::unique_ptr<btRigidBody> body;
    std::vector<Collider*> colliders;  // the compound's children, in order
    std::vector<btTransform> childPoses;
    Vector3 centerOfMass;  // from the object's origin, in the object's rotated frame
    Vector3 lastPosition;  // the Transform's placement after the last sync or write
    Quaternion lastRotation;
    bool placed = false;
    bool dirty = true;  // rebuild the compound and mass at the next fixed step
    bool builtKinematic = false;
    float builtMass = 0.0f;
    bool inWorld = false;
    int group = 0;
    int mask = 0;
    std::size_t index = 0;  // in PhysicsWorld::bodies_
    bool warnedPlacement = false;
};

}  // namespace physics_detail
}  // namespace lurk::engine
