// Queries of the physics world: sphere overlaps and raycasts, plus the tests they share with the
// trigger pass and the character controller.

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_backend.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/game_object.h"

namespace lurk::engine {

using physics_detail::ColliderProxy;
using physics_detail::fromBt;
using physics_detail::toBt;
using physics_detail::usable;
using physics_detail::WorldShape;

namespace {

// Rays longer than this are cut: Bullet's broadphase walks lose precision past it.
constexpr float kLongestRay = 1e6f;

// Only objects whose user index carries the collider tag have their user pointer cast. Null and
// untagged objects give nullptr, so callers must test the result before using it.
Collider* colliderOf(const btCollisionObject* object) {
    if (!object || object->getUserIndex() != physics_detail::kColliderTag) return nullptr;
    return static_cast<Collider*>(object->getUserPointer());
}

// Projects p onto the line through a and b and clamps the parameter to the segment. With a =
// (0,0,0), b = (0,2,0) and p = (3,3,0), t is 6 / 4 = 1.5, clamped to 1, so d = (3,1,0) and the
// result is 10. A segment of zero length takes t = 0, which avoids a division by zero and measures
// the distance to a.
float segmentDistanceSquared(Vector3 p, Vector3 a, Vector3 b) {
    Vector3 ab = b - a;
    float len2 = dot(ab, ab);
    float t = len2 > 0.0f ? clamp(dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    Vector3 d = p - (a + ab * t);
    return dot(d, d);
}

// Reports whether any contact point is at or inside touching distance.
struct TouchCallback final : btCollisionWorld::ContactResultCallback {
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        // Bullet may report contact points while a gap still separates the surfaces. Those have a
        // positive distance and must not count; exactly zero does count as touching.
        if (cp.getDistance() <= 0.0f) touching = true;
        return 0;
    }
};

// Collects the colliders whose broadphase boxes overlap a box.
struct GatherCallback final : btDbvt::ICollide {
    std::vector<Collider*>* out = nullptr;
    // Runs for each tree leaf whose box overlaps the volume. Only boxes have been compared by
    // then, so the list is a superset that callers must narrow with an exact shape test.
    void Process(const btDbvtNode* leaf) override {
        auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
        Collider* c = colliderOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (c && !c->isDestroying()) out->push_back(c);
    }
};

// Sorting by serial makes the result order independent of how the broadphase trees happen to be
// laid out.
bool earlier(const Collider* a, const Collider* b) {
    return a->serial() < b->serial();
}

}  // namespace

Transform* RaycastHit::transform() const {
    return collider ? &collider->transform() : nullptr;
}

Rigidbody* RaycastHit::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

bool PhysicsWorld::hitTriggers(QueryTriggerInteraction q) const {
    // UseGlobal is resolved when the query runs, so a change to queriesHitTriggers takes effect
    // with the next query.
    return q == QueryTriggerInteraction::UseGlobal ? queriesHitTriggers
                                                   : q == QueryTriggerInteraction::Collide;
}

bool PhysicsWorld::queryAccepts(const Collider& c, int layerMask, bool triggers) const {
    if (c.isDestroying()) return false;
    if (!maskContains(layerMask, c.gameObject().layer())) return false;
    // A character controller counts as solid even with isTrigger set, so a query that ignores
    // triggers still finds it.
    return triggers || !c.isTrigger || c.isCharacter();
}

// Appends to `out` without clearing it, so callers empty the list first. Bullet's broadphase
// splits its proxies between separate trees for moving and resting objects; walking just one of
// them would miss colliders. The traversal stack belongs to the backend and is reused, so calls
// must not nest.
void PhysicsWorld::gather(Vector3 aabbMin, Vector3 aabbMax, std::vector<Collider*>& out) {
    GatherCallback callback;
    callback.out = &out;
    const btDbvtVolume volume = btDbvtVolume::FromMM(toBt(aabbMin), toBt(aabbMax));
    for (btDbvt& set : backend_->broadphase.m_sets) {
        set.collideTVNoStackAlloc(set.m_root, volume, backend_->stack, callback);
    }
}

bool PhysicsWorld::sphereOverlaps(Collider& c, Vector3 center, float radius) {
    const ColliderProxy& p = *c.proxy_;
    const WorldShape& w = p.world;
    switch (w.kind) {
        case ColliderShape::Kind::Sphere: {
            Vector3 d = center - w.center;
            float r = radius + w.radius;
            return dot(d, d) <= r * r;
        }
        case ColliderShape::Kind::Box: {
            // In the box's own frame the nearest point is found by clamping each axis. For half
            // extents (1,1,1) and a local centre of (2,0,0) it is (1,0,0), so a radius of 1 just
            // overlaps. A centre inside the box clamps to itself, giving distance zero and an
            // overlap even at radius 0.
            Vector3 local = w.rotation.inverse() * (center - w.center);
            Vector3 nearest{clamp(local.x, -w.halfExtents.x, w.halfExtents.x),
                            clamp(local.y, -w.halfExtents.y, w.halfExtents.y),
                            clamp(local.z, -w.halfExtents.z, w.halfExtents.z)};
            Vector3 d = local - nearest;
            return dot(d, d) <= radius * radius;
        }
        case ColliderShape::Kind::Capsule: {
            float r = radius + w.radius;
            return segmentDistanceSquared(center, w.a, w.b) <= r * r;
        }
        case ColliderShape::Kind::Mesh:
        case ColliderShape::Kind::ConvexMesh: {
            // The probe is shared by all mesh tests, so both its radius and its placement are set
            // before each use. The lower bound keeps a query of radius 0 from giving Bullet a
            // sphere without size.
            backend_->probeSphere.setUnscaledRadius(std::max(radius, 1e-6f));
            backend_->probe.setWorldTransform(
                btTransform(btQuaternion::getIdentity(), toBt(center)));
            TouchCallback touch;
            backend_->world.contactPairTest(&backend_->probe, &c.proxy_->object, touch);
            return touch.touching;
        }
        case ColliderShape::Kind::None:
            return false;
    }
    return false;
}

// Strict comparisons here, unlike in sphereOverlaps: a point exactly on the surface is outside.
// The ray queries use this to drop colliders that contain the ray's origin. It reads the cached
// world shape, so the collider must be synced beforehand.
bool PhysicsWorld::containsPoint(const Collider& c, Vector3 point) {
    const ColliderProxy& p = *c.proxy_;
    const WorldShape& w = p.world;
    switch (w.kind) {
        case ColliderShape::Kind::Sphere: {
            Vector3 d = point - w.center;
            return dot(d, d) < w.radius * w.radius;
        }
        case ColliderShape::Kind::Box: {
            Vector3 local = w.rotation.inverse() * (point - w.center);
            return std::fabs(local.x) < w.halfExtents.x && std::fabs(local.y) < w.halfExtents.y &&
                   std::fabs(local.z) < w.halfExtents.z;
        }
        case ColliderShape::Kind::Capsule:
            return segmentDistanceSquared(point, w.a, w.b) < w.radius * w.radius;
        case ColliderShape::Kind::ConvexMesh: {
            // The signed distance is negative inside the hull. The cast to a convex shape relies
            // on the kind and the stored shape agreeing, so they must be changed together.
            btGjkEpaSolver2::sResults results;
            auto* convex = static_cast<const btConvexShape*>(p.shape.get());
            return btGjkEpaSolver2::SignedDistance(toBt(point), 0.0f, convex,
                                                   p.object.getWorldTransform(), results) < 0.0f;
        }
        case ColliderShape::Kind::Mesh:  // hollow
        case ColliderShape::Kind::None:
            return false;
    }
    return false;
}

// Compares the two shapes exactly as their proxies are placed. It checks neither layers, trigger
// flags nor destruction and does not sync, so those rules are the caller's job.
bool PhysicsWorld::collidersOverlap(Collider& a, Collider& b) {
    TouchCallback touch;
    backend_->world.contactPairTest(&a.proxy_->object, &b.proxy_->object, touch);
    return touch.touching;
}

int PhysicsWorld::collectSphere(Vector3 center, float radius, int layerMask,
                                QueryTriggerInteraction triggers) {
    candidates_.clear();
    // Written as a negated comparison so that a NaN radius is refused too. The list was cleared
    // just before, so a refused query leaves no results of an earlier one behind.
    if (!usable(center) || !(radius >= 0.0f) || !usable(radius)) return 0;
    // Must come before gather, which reads the broadphase: a collider moved earlier in the frame
    // would otherwise be looked up at its old box.
    ensureSynced();
    const Vector3 extent{radius, radius, radius};
    gather(center - extent, center + extent, candidates_);
    const bool withTriggers = hitTriggers(triggers);
    // The cheap filters run before the shape test, so colliders on unwanted layers never cost a
    // mesh contact test.
    std::erase_if(candidates_, [&](Collider* c) {
        return !queryAccepts(*c, layerMask, withTriggers) || !sphereOverlaps(*c, center, radius);
    });
    std::sort(candidates_.begin(), candidates_.end(), earlier);
    return static_cast<int>(candidates_.size());
}

std::vector<Collider*> PhysicsWorld::overlapSphere(Vector3 center, float radius, int layerMask,
                                                   QueryTriggerInteraction triggers) {
    collectSphere(center, radius, layerMask, triggers);
    // Returns a copy, so the caller's list survives later queries that reuse candidates_.
    return candidates_;
}

int PhysicsWorld::overlapSphereNonAlloc(Vector3 center, float radius, std::span<Collider*> results,
                                        int layerMask, QueryTriggerInteraction triggers) {
    int found = collectSphere(center, radius, layerMask, triggers);
    // With five colliders found and room for three, the three created first are written and 3 is
    // returned. A return equal to the span's size can therefore mean that more were found. An
    // empty span gives 0.
    int n = std::min(found, static_cast<int>(results.size()));
    std::copy_n(candidates_.begin(), n, results.begin());
    return n;
}

namespace {

// Ray callback that filters by the physics world's rules and keeps the nearest hit per collider
// (all) or overall (nearest).
struct RayCallback final : btCollisionWorld::RayResultCallback {
    using Accept = bool (*)(void*, const Collider&);
    // Handed back to `accept` unchanged. It is a borrowed pointer, so what it points to must
    // outlive the ray test.
    void* context = nullptr;
    Accept accept = nullptr;
    bool all = false;
    // Borrowed from the caller and dereferenced only when `all` is set; it must not be null then.
    std::vector<RaycastHit>* hits = nullptr;
    float length = 0.0f;
    Vector3 origin, direction;
    RaycastHit nearest;

    // Replaces Bullet's own group and mask check entirely, so the `accept` rules alone decide
    // which colliders are tested. Rejecting here also skips the exact shape test.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        Collider* c = colliderOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return c && accept(context, *c);
    }
    // The return value and m_closestHitFraction tell Bullet how far along the ray later hits still
    // matter. In `all` mode the fraction is left alone, so farther colliders are still reported;
    // in nearest mode it shrinks with each accepted hit.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        Collider* c = colliderOf(r.m_collisionObject);
        if (!c) return m_closestHitFraction;
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() *
                                          r.m_hitNormalLocal;
        RaycastHit hit;
        // Fractions run from 0 to 1 over the ray that was cast: 0.2 on a ray of length 50 is a
        // distance of 10. `length` must thus match the end point given to rayTest.
        hit.distance = r.m_hitFraction * length;
        hit.point = origin + direction * hit.distance;
        hit.normal = fromBt(n).normalized();
        hit.collider = c;
        if (all) {
            // One hit per collider: a mesh reports each triangle it crosses.
            for (RaycastHit& h : *hits) {
                if (h.collider == c) {
                    if (hit.distance < h.distance) h = hit;
                    return m_closestHitFraction;
                }
            }
            hits->push_back(hit);
            m_collisionObject = r.m_collisionObject;
            return m_closestHitFraction;
        }
        if (!nearest.collider || hit.distance < nearest.distance ||
            (hit.distance == nearest.distance && c->serial() < nearest.collider->serial())) {
            nearest = hit;
        }
        m_collisionObject = r.m_collisionObject;
        // Shortens the ray to this hit, letting Bullet skip whatever lies beyond it.
        m_closestHitFraction = r.m_hitFraction;
        return r.m_hitFraction;
    }
};

}  // namespace

// Shared by raycast and raycastAll. With `all` set, `hits` must be a valid and empty list, since
// results are appended and then sorted; otherwise `nearest` may be null and is written only on a
// hit.
bool PhysicsWorld::castRay(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                           QueryTriggerInteraction triggers, bool all,
                           std::vector<RaycastHit>* hits, RaycastHit* nearest) {
    if (!usable(origin) || !usable(direction) || !(maxDistance >= 0.0f)) return false;
    const Vector3 dir = direction.normalized();
    if (dir == Vector3::zero()) return false;
    // An infinite distance has to become finite before the end point is computed: multiplying the
    // direction (1,0,0) by infinity would give NaN on the other two axes.
    const float length = std::min(maxDistance, kLongestRay);
    ensureSynced();

    struct Context {
        PhysicsWorld* self;
        int mask;
        bool triggers;
        Vector3 origin;
    } context{this, layerMask, hitTriggers(triggers), origin};
    RayCallback callback;
    callback.context = &context;
    // A lambda without captures is needed to convert to the plain function pointer in RayCallback,
    // so its state travels through `context`. The layer and trigger filter runs first, sparing
    // rejected colliders the containment test.
    callback.accept = [](void* ctx, const Collider& c) {
        auto& x = *static_cast<Context*>(ctx);
        // A ray that starts inside a collider does not hit it, as in common engines: an enemy's
        // sight line from inside its own capsule is not blocked by it.
        return x.self->queryAccepts(c, x.mask, x.triggers) && !containsPoint(c, x.origin);
    };
    callback.all = all;
    callback.hits = hits;
    callback.length = length;
    callback.origin = origin;
    callback.direction = dir;
    // Mesh triangles met from behind are ignored. This matters for a ray that starts within a
    // mesh, because containsPoint treats meshes as hollow and does not exclude them.
    callback.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    backend_->world.rayTest(toBt(origin), toBt(origin + dir * length), callback);
    // Bullet reports hits in tree order, so they are sorted by distance here, with equal distances
    // ordered by serial to keep the result stable.
    if (all) {
        std::sort(hits->begin(), hits->end(), [](const RaycastHit& a, const RaycastHit& b) {
            return a.distance != b.distance ? a.distance < b.distance
                                            : a.collider->serial() < b.collider->serial();
        });
        return !hits->empty();
    }
    if (!callback.nearest.collider) return false;
    if (nearest) *nearest = callback.nearest;
    return true;
}

bool PhysicsWorld::raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                           RaycastHit* hit, QueryTriggerInteraction triggers) {
    return castRay(origin, direction, maxDistance, layerMask, triggers, false, nullptr, hit);
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(Vector3 origin, Vector3 direction,
                                                 float maxDistance, int layerMask,
                                                 QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> hits;
    castRay(origin, direction, maxDistance, layerMask, triggers, true, &hits, nullptr);
    return hits;
}

// Casts against this one collider, bypassing the broadphase and the layer and trigger filters.
// Other rules match castRay: no hit from inside, the same length limit and no back faces. `hit` is
// left untouched when the result is false.
bool PhysicsWorld::raycastCollider(Collider& c, const Ray& ray, float maxDistance,
                                   RaycastHit& hit) {
    ensureSynced();
    // The general sync may pass over a collider whose Transform did not change, so this one is
    // brought up to date explicitly before its proxy is read.
    syncCollider(c);
    const ColliderProxy& p = *c.proxy_;
    // Without a shape or a valid pose, the proxy's shape pointer and placement cannot be used by
    // the tests below.
    if (!p.hasShape || !p.poseValid) return false;
    if (!usable(ray.origin) || !usable(ray.direction) || !(maxDistance >= 0.0f)) return false;
    const Vector3 dir = ray.direction.normalized();
    if (dir == Vector3::zero() || containsPoint(c, ray.origin)) return false;
    const float length = std::min(maxDistance, kLongestRay);

    struct Nearest final : btCollisionWorld::ClosestRayResultCallback {
        using ClosestRayResultCallback::ClosestRayResultCallback;
    } callback(toBt(ray.origin), toBt(ray.origin + dir * length));
    callback.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    btTransform from(btQuaternion::getIdentity(), toBt(ray.origin));
    btTransform to(btQuaternion::getIdentity(), toBt(ray.origin + dir * length));
    btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(&p.object),
                                    p.shape.get(), p.object.getWorldTransform(), callback);
    if (!callback.hasHit()) return false;
    hit.distance = callback.m_closestHitFraction * length;
    hit.point = ray.origin + dir * hit.distance;
    hit.normal = fromBt(callback.m_hitNormalWorld).normalized();
    hit.collider = &c;
    return true;
}

Bounds PhysicsWorld::boundsOf(Collider& c) {
    ensureSynced();
    syncCollider(c);
    const ColliderProxy& p = *c.proxy_;
    // A collider with no usable shape gets a box of zero size at its Transform's position, so
    // callers always receive a defined place.
    if (!p.hasShape || !p.poseValid) return Bounds(c.transform().position(), Vector3::zero());
    const WorldShape& w = p.world;
    // Bounds takes a centre and a full size.
    switch (w.kind) {
        case ColliderShape::Kind::Sphere:
            return Bounds(w.center, Vector3{w.radius, w.radius, w.radius} * 2.0f);
        case ColliderShape::Kind::Box: {
            // The extents of a rotated box: |R| times the half extents.
            Vector3 ax = w.rotation * Vector3::right(), ay = w.rotation * Vector3::up(),
                    az = w.rotation * Vector3::forward();
            Vector3 h = w.halfExtents;
            // Each axis adds up how far the three turned box axes reach along it. Half extents
            // (2,1,1) turned 90 degrees about z give ax = (0,1,0) and ay = (-1,0,0), so e =
            // (1,2,1) and the full size is (2,4,2).
            Vector3 e{std::fabs(ax.x) * h.x + std::fabs(ay.x) * h.y + std::fabs(az.x) * h.z,
                      std::fabs(ax.y) * h.x + std::fabs(ay.y) * h.y + std::fabs(az.y) * h.z,
                      std::fabs(ax.z) * h.x + std::fabs(ay.z) * h.y + std::fabs(az.z) * h.z};
            return Bounds(w.center, e * 2.0f);
        }
        case ColliderShape::Kind::Capsule: {
            // The end points can lie in any order along each axis, hence the componentwise min and
            // max. Ends at y = -1 and y = 1 with radius 0.5 give a size of (1,3,1).
            Vector3 lo = min(w.a, w.b), hi = max(w.a, w.b);
            Vector3 r{w.radius, w.radius, w.radius};
            return Bounds((lo + hi) * 0.5f, hi - lo + r * 2.0f);
        }
        default: {
            btVector3 lo, hi;
            // Bullet computes the box for mesh shapes; it can be slightly larger than the geometry
            // because of the collision margin.
            p.shape->getAabb(p.object.getWorldTransform(), lo, hi);
            return Bounds(fromBt((lo + hi) * 0.5f), fromBt(hi - lo));
        }
    }
}

// --- Character sweeps ----------------------------------------------------------------------

bool PhysicsWorld::blocksCharacter(const CharacterController& cc, const Collider& o) const {
    if (&o == &cc || o.isDestroying()) return false;
    if (o.isTrigger && !o.isCharacter()) return false;
    // Other colliders on the character's own object move along with it and would otherwise block
    // it from the start.
    if (&o.gameObject() == &cc.gameObject()) return false;
    return layersCollide(cc.gameObject().layer(), o.gameObject().layer());
}

namespace {

// The nearest hit of a swept convex shape whose surface faces against the motion: surfaces that
// are only touched while moving away from them (the floor under a step up) do not block.
struct SweepCallback final : btCollisionWorld::ConvexResultCallback {
    // Must be of unit length, since the facing test below compares its dot product with a fixed
    // threshold.
    btVector3 direction;
    bool hit = false;
    float fraction = 1.0f;
    btVector3 normal;
    btVector3 point;
    const btCollisionObject* object = nullptr;

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                          r.m_hitNormalLocal;
        // A normal of almost no length has no direction to normalise or compare, so the hit is
        // dropped.
        if (n.length2() < 1e-12f) return m_closestHitFraction;
        n.normalize();
        // Walking along a floor with direction (1,0,0) and normal (0,1,0) gives 0, so the floor
        // does not block; falling straight onto it gives -1 and does. Returning the unchanged
        // fraction keeps the sweep open for a surface farther on that does block.
        if (n.dot(direction) > -1e-4f) return m_closestHitFraction;
        if (r.m_hitFraction < fraction) {
            hit = true;
            fraction = r.m_hitFraction;
            normal = n;
            point = r.m_hitPointLocal;  // world space for sweeps, despite the name
            object = r.m_hitCollisionObject;
            m_closestHitFraction = r.m_hitFraction;
        }
        return m_closestHitFraction;
    }
};

// The deepest penetration of the character's capsule, with the direction that pushes it out.
struct PenetrationCallback final : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    // Starts at zero, so contacts that merely touch or still have a gap never produce a push.
    float deepest = 0.0f;
    btVector3 push{0, 0, 0};
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        float d = cp.getDistance();
        // Distances are negative in penetration, so the smallest is the deepest. Bullet may pass
        // the pair in either order; checking which side is the character keeps the push pointing
        // away from the obstacle.
        if (d < deepest) {
            deepest = d;
            // The normal points from the second object toward the first.
            push = w0->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        }
        return 0;
    }
};

}  // namespace

// Moves the upright capsule without rotation. It does not sync, so obstacles are met where the
// last sync put them. A result with `hit` false also has distance 0, so test `hit` before reading
// the distance.
PhysicsWorld::SweepHit PhysicsWorld::sweepCharacter(CharacterController& cc, Vector3 from,
                                                    Vector3 motion) {
    SweepHit result;
    const float length = motion.magnitude();
    ColliderProxy& p = *cc.proxy_;
    // Also refuses a NaN length, and protects the division by length below.
    if (!(length > 1e-7f) || !p.hasShape) return result;
    auto* shape = static_cast<const btConvexShape*>(p.shape.get());
    const btTransform start(btQuaternion::getIdentity(), toBt(from));
    const btTransform end(btQuaternion::getIdentity(), toBt(from + motion));
    btVector3 lo0, hi0, lo1, hi1;
    shape->getAabb(start, lo0, hi0);
    shape->getAabb(end, lo1, hi1);
    // Merges the start and end boxes into one that covers the whole path. A capsule of radius 0.5
    // moving from x = 0 to x = 5 gathers from about -0.5 to 5.5.
    lo0.setMin(lo1);
    hi0.setMax(hi1);
    sweepCandidates_.clear();
    gather(fromBt(lo0), fromBt(hi0), sweepCandidates_);

    SweepCallback callback;
    callback.direction = toBt(motion / length);
    // One callback serves every candidate, so its closest fraction carries over and only a nearer
    // surface can replace the current hit. The direct object query skips the callback's own
    // collision filter, which is why blocksCharacter is asked here.
    for (Collider* o : sweepCandidates_) {
        if (!blocksCharacter(cc, *o)) continue;
        const btCollisionObject& object = o->proxy_->object;
        btCollisionWorld::objectQuerySingle(
            shape, start, end, const_cast<btCollisionObject*>(&object), object.getCollisionShape(),
            object.getWorldTransform(), callback, 0.0f);
    }
    if (!callback.hit) return result;
    result.hit = true;
    result.distance = callback.fraction * length;
    result.normal = fromBt(callback.normal);
    result.point = fromBt(callback.point);
    result.collider = colliderOf(callback.object);
    return result;
}

// Each pass finds the deepest contact at the current centre and moves the capsule out along it.
// Resolving one contact can push it into another, as in a corner, so the search is repeated up to
// four times; the returned centre may still penetrate something after that.
Vector3 PhysicsWorld::depenetrateCharacter(CharacterController& cc, Vector3 center) {
    ColliderProxy& p = *cc.proxy_;
    if (!p.hasShape) return center;
    btCollisionObject& self = p.object;
    // The contact test uses the character's own collision object, which is moved to each trial
    // centre. Its placement is put back at the end, so applying the returned centre is left to the
    // caller.
    const btTransform saved = self.getWorldTransform();
    for (int iteration = 0; iteration < 4; ++iteration) {
        self.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
        btVector3 lo, hi;
        p.shape->getAabb(self.getWorldTransform(), lo, hi);
        sweepCandidates_.clear();
        gather(fromBt(lo), fromBt(hi), sweepCandidates_);
        PenetrationCallback callback;
        callback.self = &self;
        for (Collider* o : sweepCandidates_) {
            if (!blocksCharacter(cc, *o)) continue;
            backend_->world.contactPairTest(&self, &o->proxy_->object, callback);
        }
        // Penetration shallower than 1e-5 is accepted, which ends the loop early. A deepest
        // contact of -0.2 moves the centre by 0.20001; the small surplus leaves the surfaces just
        // apart so that the next pass can stop.
        if (callback.deepest > -1e-5f) break;
        center += fromBt(callback.push).normalized() * (-callback.deepest + 1e-5f);
    }
    self.setWorldTransform(saved);
    return center;
}

}  // namespace lurk::engine
