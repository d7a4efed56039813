/*
 * Keeps a Bullet world in step with the scene's colliders and rigid bodies and writes simulated
 * motion back to their Transforms. A collider has its own Bullet object for queries and static
 * contacts, while a body collides through a compound made of its attached colliders' shapes.
 * Registration and layer changes set dirty flags; `fixedStep` then syncs colliders, syncs bodies,
 * simulates, writes back and updates triggers, in that order, and `ensureSynced` can do the
 * collider part earlier. Compounds only borrow shapes from the collider proxies, so a shape must
 * leave its compound before it is freed.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/bullet_backend.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lurk::engine {

using physics_detail::BodyState;
using physics_detail::ColliderProxy;
using physics_detail::fromBt;
using physics_detail::toBt;
using physics_detail::usable;

namespace {

// Below this a box's default collision margin would eat into its extents.
constexpr float kBoxMargin = 0.04f;
// Bullet treats mass 0 as immovable, so a dynamic body with a zero or negative mass gets this
// instead.
constexpr float kMinimumMass = 1e-7f;

// Mirrored objects get the same shape size as unmirrored ones: a scale of -2 counts as 2.
Vector3 absScale(Vector3 s) {
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

// The world placement of a collider's or body's object, or false when it is not finite (the
// caller keeps its last valid placement; the warning comes only while `warned` is unset).
bool finitePlacement(const Component& c, const char* what, bool& warned, Vector3& position,
                     Quaternion& rotation) {
    const Transform& t = c.transform();
    // Both outputs are written even when the result is false, so a caller must not use them then.
    position = t.position();
    rotation = t.rotation();
    if (usable(position) && usable(rotation)) return true;
    if (!warned) {
        Log::warning(std::string(what) + " on '" + printable(c.gameObject().name()) +
                     "' has a non-finite placement; it keeps its last valid one");
        warned = true;
    }
    return false;
}

// The capsule's axis as a unit vector in its own frame.
Vector3 capsuleAxis(int direction) {
    return direction == 0 ? Vector3::right() : direction == 2 ? Vector3::forward() : Vector3::up();
}

}  // namespace

PhysicsWorld::PhysicsWorld() : backend_(std::make_unique<physics_detail::Backend>()) {
    // At first every layer collides with every layer, itself included.
    layerMatrix_.fill(~std::uint32_t{0});
    backend_->world.setGravity(toBt(gravity_));
}

PhysicsWorld::~PhysicsWorld() {
    // Normally empty by now: the world disables its components before it drops its systems.
    for (Collider* c : colliders_) {
        if (c->proxy_->inWorld) backend_->world.removeCollisionObject(&c->proxy_->object);
        c->proxy_->inWorld = false;
        c->proxy_->attached = nullptr;
        // `~Collider` calls `removeCollider` whenever this pointer is set, so a collider that
        // outlives the physics world must lose it here.
        c->physics_ = nullptr;
    }
    for (Rigidbody* rb : bodies_) {
        BodyState& s = *rb->state_;
        if (s.inWorld) backend_->world.removeRigidBody(s.body.get());
        s.inWorld = false;
        rb->physics_ = nullptr;
    }
}

// A non-finite vector is refused and the old gravity stays. Bodies opt out of Bullet's world
// gravity, so they take the new value from `gravity_` in `syncBodies` at the next fixed step.
void PhysicsWorld::setGravity(Vector3 gravity) {
    if (!usable(gravity)) {
        Log::error("PhysicsWorld::setGravity: gravity must be finite");
        return;
    }
    gravity_ = gravity;
    backend_->world.setGravity(toBt(gravity));
}

void PhysicsWorld::setLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) {
        Log::error("PhysicsWorld::setLayerCollision: layers " + std::to_string(a) + " and " +
                   std::to_string(b) + " must be 0 to 31");
        return;
    }
    // The matrix is kept symmetric, so either row answers for the pair: for layers 3 and 5, bit 5
    // changes in row 3 and bit 3 in row 5.
    const std::uint32_t bitA = std::uint32_t{1} << a, bitB = std::uint32_t{1} << b;
    if (collide) {
        layerMatrix_[static_cast<size_t>(a)] |= bitB;
        layerMatrix_[static_cast<size_t>(b)] |= bitA;
    } else {
        layerMatrix_[static_cast<size_t>(a)] &= ~bitB;
        layerMatrix_[static_cast<size_t>(b)] &= ~bitA;
    }
    // Bullet holds copies of the masks. This flag forces a full collider sync before the next
    // query or step, which re-adds the colliders whose mask changed; bodies compare their masks in
    // `syncBodies`.
    filtersDirty_ = true;
}

bool PhysicsWorld::layersCollide(int a, int b) const {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return false;
    return (layerMatrix_[static_cast<size_t>(a)] & (std::uint32_t{1} << b)) != 0;
}

int PhysicsWorld::layerCollisionMask(int layer) const {
    if (layer < 0 || layer >= 32) return 0;
    return static_cast<int>(layerMatrix_[static_cast<size_t>(layer)]);
}

// --- Registration ---------------------------------------------------------------------------

void PhysicsWorld::addCollider(Collider& c) {
    // A second registration would list the collider twice, while its proxy can remember only one
    // index.
    if (c.physics_ == this) return;
    if (!c.proxy_) c.proxy_ = std::make_unique<ColliderProxy>();
    ColliderProxy& p = *c.proxy_;
    p.object.setUserPointer(&c);
    p.object.setUserIndex(physics_detail::kColliderTag);
    // The position in `colliders_` lets `removeCollider` work without a search.
    p.index = colliders_.size();
    p.attached = nullptr;
    p.parentSeen = nullptr;
    p.poseValid = false;
    p.inWorld = false;
    colliders_.push_back(&c);
    c.physics_ = this;
    // Learnt from the collider, so it is null until the first registration; the sync methods test
    // for that.
    world_ = &c.gameObject().world();
    c.transform().watch();
    resolveAttachment(c);
    collidersDirty_ = true;
}

// Takes the shape out of the body's compound and marks the body for a rebuild. `p.attached` is
// left as it was: `rebuildShape` wants the collider to stay attached, and the other callers
// overwrite the pointer themselves.
void PhysicsWorld::detachFromBody(Collider& c) {
    ColliderProxy& p = *c.proxy_;
    if (!p.attached) return;
    BodyState& s = *p.attached->state_;
    if (p.shape) s.compound.removeChildShape(p.shape.get());
    std::erase(s.colliders, &c);
    s.dirty = true;
}

void PhysicsWorld::removeCollider(Collider& c) {
    if (c.physics_ != this) return;
    ColliderProxy& p = *c.proxy_;
    if (p.inWorld) backend_->world.removeCollisionObject(&p.object);
    p.inWorld = false;
    // The body's compound must never outlive a child shape: take it out now.
    detachFromBody(c);
    p.attached = nullptr;
    // The last collider fills the gap, so removal takes constant time but changes the list order.
    // Removing index 1 of 4 moves the collider at index 3 to 1 and updates its stored index.
    // Removing the last one just writes it over itself.
    Collider* last = colliders_.back();
    colliders_[p.index] = last;
    last->proxy_->index = p.index;
    colliders_.pop_back();
    c.physics_ = nullptr;
    c.transform().unwatch();
    collidersDirty_ = true;
}

void PhysicsWorld::addBody(Rigidbody& rb) {
    if (rb.physics_ == this) return;
    if (!rb.state_) rb.state_ = std::make_unique<BodyState>();
    BodyState& s = *rb.state_;
    s.index = bodies_.size();
    s.dirty = true;
    s.placed = false;
    bodies_.push_back(&rb);
    rb.physics_ = this;
    // Gives the body its Bullet object at once, still without colliders. They find it when
    // attachments are next resolved, which marks it dirty, and `syncBodies` then rebuilds it with
    // their shapes.
    rebuildBody(rb);
    attachmentsDirty_ = true;
    collidersDirty_ = true;
}

void PhysicsWorld::removeBody(Rigidbody& rb) {
    if (rb.physics_ != this) return;
    BodyState& s = *rb.state_;
    if (s.body) {
        // Keeps the motion readable on the component once the Bullet body is out of the
        // simulation.
        rb.velocity_ = fromBt(s.body->getLinearVelocity());
        rb.angularVelocity_ = fromBt(s.body->getAngularVelocity());
    }
    if (s.inWorld) backend_->world.removeRigidBody(s.body.get());
    s.inWorld = false;
    // The colliders own these shapes and may free them once the body is gone, so the compound must
    // not keep pointers to them.
    while (s.compound.getNumChildShapes() > 0) {
        s.compound.removeChildShapeByIndex(s.compound.getNumChildShapes() - 1);
    }
    s.colliders.clear();
    s.childPoses.clear();
    for (Collider* c : colliders_) {
        // The compound is already empty, so clearing the pointer is enough here and
        // `detachFromBody` is not needed.
        if (c->proxy_->attached == &rb) c->proxy_->attached = nullptr;
    }
    Rigidbody* last = bodies_.back();
    bodies_[s.index] = last;
    last->state_->index = s.index;
    bodies_.pop_back();
    rb.physics_ = nullptr;
    // Colliders that belonged to this body may now belong to a body further up the hierarchy.
    attachmentsDirty_ = true;
    collidersDirty_ = true;
}

// --- Colliders ------------------------------------------------------------------------------

void PhysicsWorld::ensureSynced() {
    if (collidersDirty_ || filtersDirty_ || attachmentsDirty_) {
        syncColliders();
    } else if (world_ && world_->hasMovedTransforms()) {
        syncMoved();
    }
}

void PhysicsWorld::syncTransforms() {
    syncColliders();
}

void PhysicsWorld::syncColliders() {
    // Everything is read below: what moved meanwhile needs no second visit.
    if (world_) world_->takeMovedTransforms();
    // Attachments are settled before the colliders are visited, because `refreshFilter` derives a
    // collider's role from its attachment.
    if (attachmentsDirty_) {
        for (Collider* c : colliders_) resolveAttachment(*c);
        attachmentsDirty_ = false;
    }
    for (Collider* c : colliders_) syncCollider(*c);
    filtersDirty_ = false;
    collidersDirty_ = false;
}

void PhysicsWorld::syncMoved() {
    // Only the colliders whose Transform (or an ancestor) changed: what a frame costs follows
    // what moved, not how many colliders the scene has.
    for (Transform* t : world_->takeMovedTransforms()) {
        for (const auto& component : t->gameObject().components()) {
            auto* c = dynamic_cast<Collider*>(component.get());
            // An object can carry several colliders, and disabled ones have a null `physics_`, so
            // each component is tested.
            if (c && c->physics_ == this) syncCollider(*c);
        }
    }
}

// The order matters: the shape must exist before it can be placed, and `refreshFilter` puts the
// object into the world only when it has both a shape and a valid pose.
void PhysicsWorld::syncCollider(Collider& c) {
    ++collidersSynced_;
    ColliderProxy& p = *c.proxy_;
    if (c.transform().parent() != p.parentSeen) resolveAttachment(c);
    // A shape that could not be built is retried only when its description or scale changes.
    if (!p.builtOnce || c.shape() != p.built ||
        absScale(c.transform().lossyScale()) != p.builtScale) {
        rebuildShape(c);
    }
    updateColliderPose(c, false);
    refreshFilter(c);
}

// Looks for a body on the collider's own object first and then upwards, so the nearest one wins.
// Bodies that are disabled or being destroyed are passed over, and a character ends up with none.
void PhysicsWorld::resolveAttachment(Collider& c) {
    ColliderProxy& p = *c.proxy_;
    // Remembered so that `syncCollider` can tell when the object has been given another parent.
    p.parentSeen = c.transform().parent();
    Rigidbody* found = nullptr;
    if (!c.isCharacter()) {
        for (Transform* t = &c.transform(); t && !found; t = t->parent()) {
            for (const auto& component : t->gameObject().components()) {
                auto* rb = dynamic_cast<Rigidbody*>(component.get());
                if (rb && rb->physics_ == this && !rb->isDestroying()) {
                    found = rb;
                    break;
                }
            }
        }
    }
    // An unchanged result must not dirty the body, or each full resolve would rebuild all of them.
    if (found == p.attached) return;
    detachFromBody(c);
    p.attached = found;
    // The compound does not hold the shape yet; `rebuildBody` collects it in the next fixed step.
    if (found) found->state_->dirty = true;
}

void PhysicsWorld::rebuildShape(Collider& c) {
    ColliderProxy& p = *c.proxy_;
    const ColliderShape desc = c.shape();
    const Vector3 objectScale = absScale(c.transform().lossyScale());
    // Bullet's broadphase still refers to the object and its shape, so the object leaves the world
    // before the shape is freed. `refreshFilter` adds it again once a new shape and pose exist.
    if (p.inWorld) {
        backend_->world.removeCollisionObject(&p.object);
        p.inWorld = false;
    }
    detachFromBody(c);
    p.object.setCollisionShape(nullptr);
    // Freed from the outside in: the scaled shape points to the tree shape, which points to the
    // array, which points to the vertex and index buffers.
    p.shape.reset();
    p.meshShape.reset();
    p.meshArray.reset();
    p.meshVertices.clear();
    p.meshIndices.clear();
    // Recorded before the build is tried, so a failed build also counts as done for this
    // description.
    p.built = desc;
    p.builtScale = objectScale;
    p.builtOnce = true;
    p.hasShape = false;
    // Makes `updateColliderPose` run even if the object has not moved, since the world-space
    // centre and capsule ends depend on the new shape.
    p.poseValid = false;

    physics_detail::WorldShape& w = p.world;
    w = {};
    w.kind = desc.kind;
    // Shapes are rebuilt only when their description changes, so this reports each bad one once.
    auto failed = [&](const std::string& why) {
        Log::error("Collider on '" + printable(c.gameObject().name()) + "': " + why +
                   "; it stays inert until its shape changes");
    };
    auto finite = [](float v) { return std::isfinite(v); };

    switch (desc.kind) {
        case ColliderShape::Kind::None:
            return;
        case ColliderShape::Kind::Box: {
            Vector3 half = absScale(scale(desc.size, objectScale)) * 0.5f;
            if (!usable(half)) return failed("the box size is not a finite number");
            auto box = std::make_unique<btBoxShape>(toBt(half));
            // The margin lies inside the box. A plate 0.02 thick has a half extent of 0.01, so its
            // margin drops from 0.04 to 0.01.
            box->setMargin(std::min(kBoxMargin, std::min(half.x, std::min(half.y, half.z))));
            w.halfExtents = half;
            p.shape = std::move(box);
            break;
        }
        case ColliderShape::Kind::Sphere: {
            // A sphere cannot be stretched, so the largest axis scale wins: radius 0.5 under scale
            // (1, 3, 2) becomes 1.5.
            float s = std::max(objectScale.x, std::max(objectScale.y, objectScale.z));
            float r = std::fabs(desc.radius) * s;
            if (!finite(r) || !usable(r)) return failed("the radius is not a finite number");
            w.radius = r;
            p.shape = std::make_unique<btSphereShape>(r);
            break;
        }
        case ColliderShape::Kind::Capsule: {
            // An unknown direction falls back to the y axis.
            int dir = desc.direction >= 0 && desc.direction <= 2 ? desc.direction : 1;
            float axisScale = objectScale[dir];
            // The two axes across the capsule share one radius, so the larger of their scales
            // counts. For direction 1 these are z and x.
            float radialScale = std::max(objectScale[(dir + 1) % 3], objectScale[(dir + 2) % 3]);
            float r = std::max(desc.radius, 0.0f) * radialScale;
            float h = std::max(desc.height, 0.0f) * axisScale;
            if (!usable(r) || !usable(h)) return failed("the capsule size is not a finite number");
            // Bullet wants the length between the sphere centres, not the full height: height 2
            // and radius 0.5 give 1. A capsule shorter than its diameter becomes a sphere.
            float cylinder = std::max(h - 2.0f * r, 0.0f);
            w.radius = r;
            // Stored in halfExtents.y: half the distance between the two sphere centres.
            w.halfExtents = {0.0f, cylinder * 0.5f, 0.0f};
            if (dir == 0) {
                p.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
            } else if (dir == 2) {
                p.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
            } else {
                p.shape = std::make_unique<btCapsuleShape>(r, cylinder);
            }
            p.built.direction = dir;
            break;
        }
        case ColliderShape::Kind::Mesh:
        case ColliderShape::Kind::ConvexMesh: {
            if (!desc.mesh) return;  // not assigned yet: quietly inert
            std::string problem = desc.mesh->problem();
            if (!problem.empty()) return failed(problem);
            if (!usable(objectScale)) return failed("the object's scale is not a finite number");
            const TriangleMesh& mesh = *desc.mesh;
            if (desc.kind == ColliderShape::Kind::ConvexMesh) {
                if (mesh.vertices.empty()) return failed("its mesh has no vertices");
                auto hull = std::make_unique<btConvexHullShape>();
                // Passing false puts off the bounding box update, which is then done once after
                // all points are in.
                for (Vector3 v : mesh.vertices) hull->addPoint(toBt(v), false);
                hull->setLocalScaling(toBt(objectScale));
                hull->recalcLocalAabb();
                p.shape = std::move(hull);
            } else {
                if (mesh.indices.empty()) return failed("its mesh has no triangles");
                // Bullet's vertex array stores pointers and does not copy, so the proxy keeps its
                // own buffers alive for as long as the shape. They must not be resized after this.
                p.meshIndices = mesh.indices;
                p.meshVertices.reserve(mesh.vertices.size() * 3);
                for (Vector3 v : mesh.vertices) {
                    p.meshVertices.push_back(v.x);
                    p.meshVertices.push_back(v.y);
                    p.meshVertices.push_back(v.z);
                }
                p.meshArray = std::make_unique<btTriangleIndexVertexArray>(
                    static_cast<int>(p.meshIndices.size() / 3), p.meshIndices.data(),
                    static_cast<int>(3 * sizeof(int)), static_cast<int>(mesh.vertices.size()),
                    p.meshVertices.data(), static_cast<int>(3 * sizeof(btScalar)));
                // The tree is built from unscaled triangles, and the scaled wrapper applies the
                // object's scale on top. The wrapper only points to the tree, hence `p.meshShape`
                // holds it.
                auto bvh = std::make_unique<btBvhTriangleMeshShape>(p.meshArray.get(), true);
                p.shape =
                    std::make_unique<btScaledBvhTriangleMeshShape>(bvh.get(), toBt(objectScale));
                p.meshShape = std::move(bvh);
            }
            break;
        }
    }
    p.object.setCollisionShape(p.shape.get());
    p.hasShape = true;
}

// Moves the Bullet object and the world-space copy of the shape to the Transform's placement. A
// non-finite placement changes nothing. `force` skips the test for an unchanged placement.
void PhysicsWorld::updateColliderPose(Collider& c, bool force) {
    ColliderProxy& p = *c.proxy_;
    if (!p.hasShape) return;
    Vector3 position;
    Quaternion rotation;
    if (!finitePlacement(c, "Collider", p.warnedPlacement, position, rotation)) return;
    if (!force && p.poseValid && position == p.position && rotation == p.rotation) return;
    p.position = position;
    p.rotation = rotation;
    p.poseValid = true;
    // A new valid placement re-arms the warning for the next bad one.
    p.warnedPlacement = false;

    physics_detail::WorldShape& w = p.world;
    // A character's capsule stays upright whatever its object's rotation.
    const Quaternion shapeRotation = c.isCharacter() ? Quaternion::identity() : rotation;
    // The offset is scaled before it is rotated: a centre of (0, 1, 0) under scale 2 lies 2 units
    // along the object's own up axis. For a character the offset follows the object's rotation
    // too, although the capsule stays upright.
    w.center = position + rotation * scale(p.built.center, p.builtScale);
    w.rotation = shapeRotation;
    if (w.kind == ColliderShape::Kind::Capsule) {
        Vector3 axis = shapeRotation * capsuleAxis(p.built.direction);
        // `a` and `b` are the centres of the two end spheres. With a half distance of 0.5 and an
        // upright capsule centred at y = 1, they lie at y = 0.5 and y = 1.5.
        w.a = w.center - axis * w.halfExtents.y;
        w.b = w.center + axis * w.halfExtents.y;
    }
    p.object.setWorldTransform(toBt(w.center, shapeRotation));
    if (p.inWorld) backend_->world.updateSingleAabb(&p.object);
}

void PhysicsWorld::refreshFilter(Collider& c) {
    ColliderProxy& p = *c.proxy_;
    using Role = ColliderProxy::Role;
    // The first match wins: a character ignores `isTrigger`, and a trigger under a body counts as
    // a trigger, not as attached.
    Role role = c.isCharacter() ? Role::Character
                : c.isTrigger   ? Role::Trigger
                : p.attached    ? Role::Attached
                                : Role::Static;
    const int layer = c.gameObject().layer();
    const int group = layerMask(layer);
    // Only static and character colliders meet bodies in Bullet itself; triggers and colliders
    // that are part of a body's compound are there for queries and the trigger pass only.
    const int mask = role == Role::Static || role == Role::Character
                         ? static_cast<int>(layerMatrix_[static_cast<size_t>(layer)])
                         : 0;
    const bool wanted = p.hasShape && p.poseValid;
    if (p.inWorld && (!wanted || role != p.role || group != p.group || mask != p.mask)) {
        // Bullet keeps filters in its broadphase proxy: a change needs the object re-added.
        backend_->world.removeCollisionObject(&p.object);
        p.inWorld = false;
    }
    if (p.inWorld || !wanted) return;
    // The flags are cleared first because the role may differ from the one the object had when it
    // was last added.
    int flags = p.object.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (role == Role::Character) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    }
    if (role == Role::Trigger || role == Role::Attached) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    }
    p.object.setCollisionFlags(flags);
    backend_->world.addCollisionObject(&p.object, group, mask);
    ++insertions_;
    // Asleep, Bullet leaves the box alone; the physics world refreshes it when the collider moves.
    p.object.forceActivationState(ISLAND_SLEEPING);
    // Remembers what Bullet was given, so that the next call can tell whether anything changed.
    p.role = role;
    p.group = group;
    p.mask = mask;
    p.inWorld = true;
}

// --- Bodies ---------------------------------------------------------------------------------

void PhysicsWorld::rebuildBody(Rigidbody& rb) {
    BodyState& s = *rb.state_;
    Vector3 linear = rb.velocity_, angular = rb.angularVelocity_;
    if (s.body) {
        linear = fromBt(s.body->getLinearVelocity());
        angular = fromBt(s.body->getAngularVelocity());
        // The body leaves the world before its compound changes, so that Bullet holds no contacts
        // or bounds based on the old children.
        if (s.inWorld) backend_->world.removeRigidBody(s.body.get());
        s.inWorld = false;
    }
    while (s.compound.getNumChildShapes() > 0) {
        s.compound.removeChildShapeByIndex(s.compound.getNumChildShapes() - 1);
    }
    s.colliders.clear();
    s.childPoses.clear();

    Transform& t = rb.transform();
    const Vector3 position = t.position();
    const Quaternion rotation = t.rotation();
    const bool placed = usable(position) && usable(rotation);
    const Quaternion toLocal = rotation.inverse();

    // Children, with their placement relative to the body's object.
    Vector3 sum;
    bool concave = false;
    for (Collider* c : colliders_) {
        ColliderProxy& p = *c->proxy_;
        // Triggers block nothing, so they stay out of the body's shape.
        if (p.attached != &rb || c->isTrigger || !p.hasShape || !p.poseValid) continue;
        const btTransform& w = p.object.getWorldTransform();
        btTransform rel(toBt(toLocal) * w.getRotation(),
                        toBt(toLocal * (fromBt(w.getOrigin()) - position)));
        s.colliders.push_back(c);
        // Stored relative to the object, before the centre of mass is subtracted, because
        // `syncBodies` compares against poses computed the same way.
        s.childPoses.push_back(rel);
        sum += fromBt(rel.getOrigin());
        concave = concave || p.shape->isConcave();
    }
    // The centre of mass sits at the mean of the children's centres, so a single collider
    // rotates about its own centre.
    const Vector3 com =
        s.colliders.empty() ? Vector3::zero() : sum / static_cast<float>(s.colliders.size());
    for (size_t i = 0; i < s.colliders.size(); ++i) {
        btTransform child = s.childPoses[i];
        // Bullet's body origin is the centre of mass, so the children shift the other way. Two
        // colliders at x = 0 and x = 2 give a centre of 1 and sit at -1 and 1 in the compound.
        child.setOrigin(child.getOrigin() - toBt(com));
        s.compound.addChildShape(child, s.colliders[i]->proxy_->shape.get());
    }
    s.centerOfMass = com;

    const bool kinematic = rb.isKinematic;
    const float mass = kinematic ? 0.0f : std::max(rb.mass, kMinimumMass);
    btVector3 inertia(0, 0, 0);
    if (!kinematic) {
        const bool single =
            s.colliders.size() == 1 &&
            s.compound.getChildTransform(0).getRotation() == btQuaternion::getIdentity();
        // Bullet approximates a compound's inertia by its bounding box, so a lone unrotated shape
        // supplies its own, more exact value. Triangle meshes go through the compound because
        // Bullet does not support an inertia for moving concave shapes.
        if (single && !concave) {
            s.colliders[0]->proxy_->shape->calculateLocalInertia(mass, inertia);
        } else if (!s.colliders.empty()) {
            s.compound.calculateLocalInertia(mass, inertia);
        } else {
            // Without colliders there is no extent to compute from; a non-zero inertia still lets
            // torque turn the body.
            inertia.setValue(mass, mass, mass);
        }
    }
    if (!s.body) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &s.compound, inertia);
        s.body = std::make_unique<btRigidBody>(info);
        s.body->setUserPointer(&rb);
        s.body->setUserIndex(physics_detail::kBodyTag);
    } else {
        s.body->setMassProps(mass, inertia);
        s.body->updateInertiaTensor();
    }
    int flags = s.body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    s.body->setCollisionFlags(flags);
    // Otherwise `addRigidBody` would overwrite the body's gravity with the world's, and
    // `useGravity` would have no effect.
    s.body->setFlags(s.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    s.body->setGravity(rb.useGravity && !kinematic ? toBt(gravity_) : btVector3(0, 0, 0));
    s.builtKinematic = kinematic;
    // The raw field is stored, not the clamped mass. Otherwise a mass of 0 would differ from it at
    // each step and cause endless rebuilds.
    s.builtMass = rb.mass;
    s.dirty = false;
    // Without a finite placement the body stays out of the world; `syncBodies` tries again at each
    // step until it has one.
    if (!placed) {
        s.placed = false;
        return;
    }
    s.body->setCenterOfMassTransform(toBt(position + rotation * com, rotation));
    s.body->setLinearVelocity(kinematic ? btVector3(0, 0, 0) : toBt(linear));
    s.body->setAngularVelocity(kinematic ? btVector3(0, 0, 0) : toBt(angular));
    const int layer = rb.gameObject().layer();
    s.group = layerMask(layer);
    s.mask = static_cast<int>(layerMatrix_[static_cast<size_t>(layer)]);
    backend_->world.addRigidBody(s.body.get(), s.group, s.mask);
    ++insertions_;
    // Keeps the body from falling asleep, so that it responds to later Transform and gravity
    // changes. It follows the add because Bullet puts bodies of mass 0 to sleep when they are
    // added.
    s.body->forceActivationState(DISABLE_DEACTIVATION);
    s.inWorld = true;
    s.placed = true;
    s.lastPosition = position;
    s.lastRotation = rotation;
}

// Carries component changes into Bullet before the step: rebuilds what is out of date, then
// applies layers, placement, gravity and drag. The collider poses must have been synced first, or
// a moved body would look as if its children had shifted.
void PhysicsWorld::syncBodies(float dt) {
    for (size_t i = 0; i < bodies_.size(); ++i) {
        Rigidbody& rb = *bodies_[i];
        BodyState& s = *rb.state_;
        if (rb.isKinematic != s.builtKinematic || rb.mass != s.builtMass) s.dirty = true;
        if (!s.dirty) {
            // Children moved relative to the body (an animated child, a changed centre)?
            const Quaternion toLocal = rb.transform().rotation().inverse();
            const Vector3 origin = rb.transform().position();
            for (size_t k = 0; k < s.colliders.size() && !s.dirty; ++k) {
                const btTransform& w = s.colliders[k]->proxy_->object.getWorldTransform();
                btTransform rel(toBt(toLocal) * w.getRotation(),
                                toBt(toLocal * (fromBt(w.getOrigin()) - origin)));
                const btTransform& was = s.childPoses[k];
                // The limits absorb rounding: 1e-10 is a squared length, so a shift of up to
                // 0.00001 is ignored. The absolute value of the dot product makes q and -q count
                // as equal, as they are the same rotation.
                if ((rel.getOrigin() - was.getOrigin()).length2() > 1e-10f ||
                    std::fabs(std::fabs(rel.getRotation().dot(was.getRotation())) - 1.0f) > 1e-6f) {
                    s.dirty = true;
                }
            }
        }
        if (s.dirty || !s.placed) {
            rebuildBody(rb);
            if (!s.placed) continue;
        }
        btRigidBody& body = *s.body;
        const int layer = rb.gameObject().layer();
        const int group = layerMask(layer);
        const int mask = static_cast<int>(layerMatrix_[static_cast<size_t>(layer)]);
        if (group != s.group || mask != s.mask) {
            // Filters live in Bullet's broadphase, so a new layer or mask takes effect only when
            // the body is added again.
            backend_->world.removeRigidBody(&body);
            s.group = group;
            s.mask = mask;
            backend_->world.addRigidBody(&body, group, mask);
            body.forceActivationState(DISABLE_DEACTIVATION);
        }

        Vector3 position;
        Quaternion rotation;
        if (!finitePlacement(rb, "Rigidbody", s.warnedPlacement, position, rotation)) continue;
        const btTransform pose = toBt(position + rotation * s.centerOfMass, rotation);
        if (s.builtKinematic) {
            // Bullet derives the kinematic velocity from this move, so bodies are pushed smoothly.
            body.setWorldTransform(pose);
        } else if (position != s.lastPosition || rotation != s.lastRotation) {
            // The Transform differs from what was last written back, so other code moved the
            // object: this is a teleport, and the velocity is kept. Otherwise Bullet's own pose
            // stands.
            body.setCenterOfMassTransform(pose);
        }
        s.lastPosition = position;
        s.lastRotation = rotation;

        body.setGravity(rb.useGravity && !s.builtKinematic ? toBt(gravity_) : btVector3(0, 0, 0));
        // Drag as common engines define it: v *= 1 / (1 + drag dt) per step. Bullet damps by
        // (1 - d)^dt, so d = 1 - (1 / (1 + drag dt))^(1 / dt).
        auto damping = [dt](float drag) {
            // Written so that NaN also gives no damping.
            if (!(drag > 0.0f)) return 0.0f;
            float perStep = 1.0f / (1.0f + drag * dt);
            // With drag 2 and dt 0.02, `perStep` is 1 / 1.04 = 0.9615 and its 50th power 0.141, so
            // the damping is 0.859; Bullet's 0.141^0.02 gives 0.9615 again.
            return clamp(1.0f - std::pow(perStep, 1.0f / dt), 0.0f, 1.0f);
        };
        body.setDamping(damping(rb.drag), damping(rb.angularDrag));
    }
}

// Copies the simulated poses to the Transforms. Kinematic bodies are left out, since for them the
// Transform leads and Bullet follows.
void PhysicsWorld::writeBackBodies() {
    bool moved = false;
    for (Rigidbody* rb : bodies_) {
        BodyState& s = *rb->state_;
        if (!s.body || !s.inWorld || s.builtKinematic) continue;
        const btTransform& w = s.body->getWorldTransform();
        const Quaternion rotation = fromBt(w.getRotation());
        // Undoes the centre of mass offset: an unrotated body at y = 5 whose centre lies 1 above
        // its object puts the object at y = 4.
        const Vector3 position = fromBt(w.getOrigin()) - rotation * s.centerOfMass;
        if (!usable(position) || !usable(rotation)) {
            // The simulation blew up (a huge force, say): put the body back where it was.
            Log::warning("Rigidbody on '" + printable(rb->gameObject().name()) +
                         "' left the valid range; it is reset to its last placement");
            s.body->setCenterOfMassTransform(
                toBt(s.lastPosition + s.lastRotation * s.centerOfMass, s.lastRotation));
            s.body->setLinearVelocity(btVector3(0, 0, 0));
            s.body->setAngularVelocity(btVector3(0, 0, 0));
            continue;
        }
        Transform& t = rb->transform();
        t.setPositionAndRotation(position, rotation);
        // Read back what the Transform holds, so that rounding through a parent is not taken for
        // a teleport at the next step.
        s.lastPosition = t.position();
        s.lastRotation = t.rotation();
        moved = true;
    }
    if (!moved) return;
    // Attached colliders have their own Bullet objects for queries, which the simulation does not
    // move, so they follow their body here. Triggers on a body follow it as well.
    for (Collider* c : colliders_) {
        Rigidbody* rb = c->proxy_->attached;
        if (rb && !rb->state_->builtKinematic) updateColliderPose(*c, false);
    }
}

// --- The step -------------------------------------------------------------------------------

void PhysicsWorld::rebalanceBroadphase() {
    // Bullet's tree grows by insertion, which leaves it lopsided after a scene's worth of colliders
    // arrives at once, and queries walk it. After many insertions, rebuild it top-down, once the
    // broadphase has moved the new leaves into its tree of still objects (two steps later).
    btDbvtBroadphase& bp = backend_->broadphase;
    ++stepCount_;
    const int leaves = bp.m_sets[0].m_leaves + bp.m_sets[1].m_leaves;
    // The threshold grows with the scene: 80 leaves need 32 insertions, 800 need 100. A value of 0
    // in `rebalanceAtStep_` means that no rebuild is planned, and a planned one is not put off by
    // further insertions.
    if (rebalanceAtStep_ == 0 && insertions_ >= std::max(32, leaves / 8)) {
        rebalanceAtStep_ = stepCount_ + 2;
    }
    if (rebalanceAtStep_ != 0 && stepCount_ >= rebalanceAtStep_) {
        bp.optimize();
        insertions_ = 0;
        rebalanceAtStep_ = 0;
    }
}

void PhysicsWorld::fixedStep(World& world, float fixedDeltaTime) {
    (void)world;
    // Refuses zero, negative, NaN and infinite steps; `syncBodies` divides by this value.
    if (!(fixedDeltaTime > 0.0f) || !std::isfinite(fixedDeltaTime)) return;
    // Colliders go first because `syncBodies` builds compounds from their shapes and compares
    // their world poses.
    syncColliders();
    syncBodies(fixedDeltaTime);
    // With 0 substeps Bullet advances once by exactly the given time, without collecting leftover
    // time or interpolating.
    backend_->world.stepSimulation(fixedDeltaTime, 0, fixedDeltaTime);
    rebalanceBroadphase();
    writeBackBodies();
    // Runs after the write-back, so that overlaps are judged by where the bodies ended up in this
    // step.
    updateTriggers();
}

}  // namespace lurk::engine
