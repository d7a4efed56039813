#pragma once

// The physics world: a WorldSystem that runs Bullet at the world's fixed rate and answers queries.
//
//   world.addSystem(std::make_unique<PhysicsWorld>());
//   auto& box = world.createObject("Crate").addComponent<BoxCollider>();
//   PhysicsWorld* physics = Physics::of(world);
//   RaycastHit hit;
//   if (physics->raycast(origin, direction, 10.0f, layerMask(3), &hit)) { ... }
//
// Each fixed step (WorldSystem::fixedStep, after the fixedUpdate hooks):
//   1. colliders and bodies are brought up to date from the scene: new shapes, layers and
//      attachments; static, kinematic and character colliders take their Transform's placement
//      (a teleport is just a Transform change); a dynamic body whose Transform was written is
//      teleported there;
//   2. Bullet steps by exactly the fixed delta time, one substep;
//   3. dynamic bodies write their placement to their Transforms;
//   4. trigger overlaps are computed afresh (not from Bullet's pair cache, which goes stale
//      for teleported objects) and enter/exit hooks run: first every exit, then every enter, each
//      in collider creation order.
//
// Trigger rule: a pair of colliders reports when at least one of them is a trigger, at least one
// of them moves by physics (is attached to a Rigidbody, kinematic included, or is a
// CharacterController), their layers collide in the layer matrix, and they are not on the same
// scene object or the same Rigidbody. Both sides hear of it: onTriggerEnter(other) and
// onTriggerExit(other) run on the active and enabled components of each collider's scene object
// (the trigger's side first) and, when the collider is attached to a Rigidbody on another object,
// of that object too. Each pair enters exactly once when it starts to overlap and exits exactly
// once when it stops. A collider that is disabled or deactivated while overlapping stops
// overlapping: its pairs exit at the next fixed step. A collider that is destroyed while
// overlapping gives no exit at all (its pairs are dropped), so no hook ever receives a collider
// that no longer exists.
//
// Queries see the scene as it is when they run: colliders added, moved or teleported earlier in
// the same frame are found at their new place (the colliders whose Transform or an ancestor of
// it changed since the last sync are re-read, and only those). Changes of a collider's designer fields alone are picked up at the next
// fixed step or syncTransforms(). Results come in a stable order: collider creation order
// (Collider::serial()); raycasts report the nearest hit, ties going to the earlier collider.
// Colliders whose object is being destroyed are skipped. Rays that start inside a collider do not
// hit it. Non-finite arguments give no result.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/math/ray.h"
#include "engine/math/vector3.h"
#include "engine/physics/physics_types.h"
#include "engine/scene/world.h"

namespace lurk::engine {

class Collider;
class Rigidbody;
class CharacterController;

namespace physics_detail {
struct Backend;
}

class PhysicsWorld final : public WorldSystem {
public:
    // Settings.
    // Whether queries report trigger colliders when they pass QueryTriggerInteraction::UseGlobal.
    // On by default, as in common engines: keep triggers on layers outside sight and target masks
    // (or pass QueryTriggerInteraction::Ignore) when they must not block or be found.
    bool queriesHitTriggers = true;

    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // [Units: world units / s^2] Default (0, -9.81, 0). Non-finite values are refused with an
    // error.
    Vector3 gravity() const { return gravity_; }
    void setGravity(Vector3 gravity);

    // The layer collision matrix: whether colliders on layers a and b collide (and report
    // triggers). Symmetric; every pair collides by default. Out-of-range layers are refused with
    // an error.
    void setLayerCollision(int a, int b, bool collide);
    bool layersCollide(int a, int b) const;
    // The layers that `layer` collides with, as a mask.
    int layerCollisionMask(int layer) const;

    // WorldSystem: one simulation step of exactly `fixedDeltaTime` seconds.
    void fixedStep(World& world, float fixedDeltaTime) override;

    // Colliders overlapping the sphere, in creation order. [radius: Units: world units]
    // [Limit: >= 0]
    std::vector<Collider*> overlapSphere(
        Vector3 center, float radius, int layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The same without allocating: writes up to results.size() colliders (the first ones in
    // creation order) and returns how many it wrote.
    int overlapSphereNonAlloc(
        Vector3 center, float radius, std::span<Collider*> results, int layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Casts a ray and reports the nearest hit in `hit` (when not null). `direction` need not be
    // unit length; a zero direction hits nothing. [maxDistance: Units: world units] [Limit: >= 0;
    // infinity and anything above 1e6 count as 1e6]
    bool raycast(Vector3 origin, Vector3 direction,
                 float maxDistance = std::numeric_limits<float>::infinity(),
                 int layerMask = kAllLayers, RaycastHit* hit = nullptr,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every collider along the ray (one hit each, its nearest), nearest first.
    std::vector<RaycastHit> raycastAll(
        Vector3 origin, Vector3 direction,
        float maxDistance = std::numeric_limits<float>::infinity(), int layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Whether the pair (a, b) overlaps now as the trigger hooks count it: one of them a trigger,
    // at least one moved by physics, their layers colliding, not on the same object or body, both
    // active in this world, and their shapes overlapping as placed now (Transforms re-read, as
    // for every query). A component that must know whether a trigger still holds something asks
    // this instead of remembering enters and exits, which go stale when either side is switched
    // off or destroyed.
    bool triggerOverlap(Collider& a, Collider& b);

    // Brings every collider up to date with its Transform and designer fields now.
    void syncTransforms();

    int colliderCount() const { return static_cast<int>(colliders_.size()); }
    // Colliders brought up to date from their Transform and fields so far: what syncing cost.
    std::int64_t collidersSynced() const { return collidersSynced_; }
    int rigidbodyCount() const { return static_cast<int>(bodies_.size()); }

private:
    friend class Collider;
    friend class Rigidbody;
    friend class CharacterController;
    struct Pair {
        std::uint64_t first = 0;  // the lower serial
        std::uint64_t second = 0;
        Ref<Collider> a;
        Ref<Collider> b;
        bool operator<(const Pair& o) const {
            return first != o.first ? first < o.first : second < o.second;
        }
    };

    // Registration (colliders and bodies call these from their activation hooks).
    void addCollider(Collider& collider);
    void removeCollider(Collider& collider);
    void addBody(Rigidbody& body);
    void removeBody(Rigidbody& body);

    // Syncing.
    void ensureSynced();
    void syncColliders();
    void syncMoved();
    void syncCollider(Collider& collider);
    void resolveAttachment(Collider& collider);
    // Takes the collider's shape out of the compound of the body it is attached to, if any; the
    // attachment itself is left for the caller to change.
    void detachFromBody(Collider& collider);
    void rebuildShape(Collider& collider);
    void updateColliderPose(Collider& collider, bool force);
    void refreshFilter(Collider& collider);
    void syncBodies(float dt);
    void rebuildBody(Rigidbody& body);
    void writeBackBodies();
    void rebalanceBroadphase();

    // Queries.
    bool queryAccepts(const Collider& c, int layerMask, bool hitTriggers) const;
    bool hitTriggers(QueryTriggerInteraction q) const;
    void gather(Vector3 aabbMin, Vector3 aabbMax, std::vector<Collider*>& out);
    bool sphereOverlaps(Collider& c, Vector3 center, float radius);
    static bool containsPoint(const Collider& c, Vector3 point);
    bool collidersOverlap(Collider& a, Collider& b);
    // Fills candidates_ with the overlapping colliders in creation order; returns their count.
    int collectSphere(Vector3 center, float radius, int layerMask,
                      QueryTriggerInteraction triggers);
    bool castRay(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                 QueryTriggerInteraction triggers, bool all, std::vector<RaycastHit>* hits,
                 RaycastHit* nearest);
    bool raycastCollider(Collider& c, const Ray& ray, float maxDistance, RaycastHit& hit);
    Bounds boundsOf(Collider& c);

    // Character controller support.
    struct SweepHit {
        bool hit = false;
        float distance = 0.0f;
        Vector3 normal;
        Vector3 point;
        Collider* collider = nullptr;
    };
    bool blocksCharacter(const CharacterController& cc, const Collider& other) const;
    // The first blocking surface met by the controller's capsule moved from `from` (its centre)
    // by `motion`.
    SweepHit sweepCharacter(CharacterController& cc, Vector3 from, Vector3 motion);
    // The capsule centre moved out of anything it penetrates (a few iterations).
    Vector3 depenetrateCharacter(CharacterController& cc, Vector3 center);

    // Triggers.
    // A trigger collider that is not a character controller (which is always solid).
    static bool isPlainTrigger(const Collider& c);
    // The trigger pair rule, shapes aside, for a plain trigger and another collider.
    bool pairReports(const Collider& trigger, const Collider& other) const;
    void updateTriggers();
    void dispatchTrigger(const Pair& pair, bool enter);
    static bool isMobile(const Collider& c);

    std::unique_ptr<physics_detail::Backend> backend_;
    Vector3 gravity_{0.0f, -9.81f, 0.0f};
    std::array<std::uint32_t, 32> layerMatrix_;
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    std::vector<Collider*> candidates_;
    std::vector<Collider*> triggerCandidates_;
    std::vector<Collider*> sweepCandidates_;
    std::vector<Pair> exits_;
    std::vector<Pair> enters_;
    std::vector<Pair> pairs_;    // overlapping after the last fixed step, sorted
    std::vector<Pair> current_;  // scratch for the step being computed
    World* world_ = nullptr;  // the world of the colliders, once one is added
    std::int64_t collidersSynced_ = 0;
    bool collidersDirty_ = true;  // registrations or attachments changed since the last sync
    bool filtersDirty_ = false;   // the layer matrix changed
    bool attachmentsDirty_ = true;
    int insertions_ = 0;  // broadphase insertions since the last rebalance
    std::int64_t stepCount_ = 0;
    std::int64_t rebalanceAtStep_ = 0;  // 0: none planned
};

// Reaching the physics world from components and apps.
struct Physics {
    // The world's PhysicsWorld, or nullptr when it has none.
    static PhysicsWorld* of(const World& world) { return world.getSystem<PhysicsWorld>(); }
};

}  // namespace lurk::engine
