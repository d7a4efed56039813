/*
 * Placement setters write local values relative to the parent and end in moved(), which marks the
 * subtree dirty and puts watched transforms on the world's moved list. Reads of world rotation,
 * scale and matrix go through refresh(), which rebuilds dirty links from the top down. Position
 * and point conversions work from local values and the parent instead, leaving this transform's
 * own cache alone. The two walks share static scratch vectors, so they must stay on one thread and
 * never nest.
 */
#include "engine/scene/transform.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::engine {

namespace {
// Divides per axis, giving 0 for a zero divisor instead of infinity or NaN: (6,4,5) by (2,0,5)
// gives (3,0,1).
Vector3 safeDivide(Vector3 a, Vector3 b) {
    auto d = [](float x, float y) { return y != 0.0f ? x / y : 0.0f; };
    return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}
}  // namespace

Transform::~Transform() {
    // The moved list holds raw pointers, so a listed transform must leave it before its memory
    // goes.
    if (listed_) owner_->world().forgetMoved(*this);
}

void Transform::moved() {
    ++changeCount_;
    // Depth first without recursion: deep chains are ordinary content. The stack is reused.
    static std::vector<Transform*> pending;
    pending.clear();
    pending.push_back(this);
    while (!pending.empty()) {
        Transform* t = pending.back();
        pending.pop_back();
        // Tested before the dirty check, so a watched transform that is already dirty still gets
        // listed.
        if (t->watchers_ > 0 && !t->listed_) t->list();
        // A dirty transform's descendants are dirty already, and listed when watched.
        if (t->dirty_) continue;
        t->dirty_ = true;
        for (Transform* c : t->children_) pending.push_back(c);
    }
}

void Transform::recompute() const {
    // The dirty ancestors, nearest first; their parent chains above are clean.
    static std::vector<const Transform*> chain;
    chain.clear();
    for (const Transform* t = this; t && t->dirty_; t = t->parent_) chain.push_back(t);
    // Walks from the topmost dirty ancestor down, since each step reads its parent's finished
    // cache. With a clean root and dirty A above dirty B, reading B computes A, then B.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Transform& t = **it;
        const Matrix4x4 local = Matrix4x4::trs(t.localPosition_, t.localRotation_, t.localScale_);
        if (const Transform* p = t.parent_) {
            t.world_ = p->world_ * local;
            t.worldRotation_ = p->worldRotation_ * t.localRotation_;
            t.worldScale_ = scale(p->worldScale_, t.localScale_);
        } else {
            t.world_ = local;
            t.worldRotation_ = t.localRotation_;
            t.worldScale_ = t.localScale_;
        }
        t.dirty_ = false;
        ++recomputeCount_;
    }
}

void Transform::watch() {
    // A transform already dirty at the first watch is listed now, so the watcher also learns of a
    // change made before it began.
    if (++watchers_ == 1 && dirty_ && !listed_) list();
}

void Transform::unwatch() {
    // An entry already on the moved list stays there until taken.
    if (watchers_ > 0) --watchers_;
}

void Transform::list() {
    listed_ = true;
    owner_->world().noteMoved(*this);
}

Vector3 Transform::position() const {
    return parent_ ? parent_->localToWorldMatrix().multiplyPoint3x4(localPosition_)
                   : localPosition_;
}

void Transform::setPosition(Vector3 p) {
    localPosition_ = parent_ ? parent_->inverseTransformPoint(p) : p;
    moved();
}

Quaternion Transform::rotation() const {
    refresh();
    return worldRotation_;
}

void Transform::setRotation(const Quaternion& q) {
    // Removes the parent's turn: under a parent yawed 90 degrees, a world yaw of 120 is stored as
    // 30.
    localRotation_ = (parent_ ? parent_->rotation().inverse() * q : q).normalized();
    moved();
}

Vector3 Transform::lossyScale() const {
    refresh();
    return worldScale_;
}

void Transform::setPositionAndRotation(Vector3 p, const Quaternion& q) {
    setPosition(p);
    // The second moved() stops at this transform, still dirty from the first, so the subtree is
    // walked only once.
    setRotation(q);
}

// Recursion reaches the root first, then undoes one level per return. With a root at x = 10 and
// scale 2, x = 14 becomes (14 - 10) / 2 = 2.
Vector3 Transform::inverseTransformPoint(Vector3 p) const {
    // Undo translation, rotation and scale in turn; avoids a general 4x4 inverse.
    Vector3 local = localRotation_.inverse() * ((parent_ ? parent_->inverseTransformPoint(p) : p) -
                                                localPosition_);
    return safeDivide(local, localScale_);
}

Vector3 Transform::inverseTransformVector(Vector3 v) const {
    return safeDivide(rotation().inverse() * v, lossyScale());
}

void Transform::translate(Vector3 translation, Space relativeTo) {
    // Self applies rotation but not scale, so a move of 1 covers one world unit at any scale.
    setPosition(position() +
                (relativeTo == Space::Self ? transformDirection(translation) : translation));
}

void Transform::rotate(Vector3 axis, float degrees, Space relativeTo) {
    if (relativeTo == Space::Self) {
        setLocalRotation(localRotation_ * Quaternion::angleAxis(degrees, axis));
    } else {
        setRotation(Quaternion::angleAxis(degrees, axis) * rotation());
    }
}

void Transform::rotate(Vector3 eulerDegrees, Space relativeTo) {
    Quaternion q = Quaternion::euler(eulerDegrees);
    if (relativeTo == Space::Self) {
        setLocalRotation(localRotation_ * q);
    } else {
        Quaternion r = rotation();
        // The bracket expresses the world turn in this object's frame; the product equals q * r.
        setRotation(r * (r.inverse() * q * r));
    }
}

void Transform::rotateAround(Vector3 point, Vector3 axis, float degrees) {
    Quaternion q = Quaternion::angleAxis(degrees, axis);
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::lookAt(Vector3 target, Vector3 worldUp) {
    Vector3 direction = target - position();
    // With no usable direction, the rotation stays as it is.
    if (direction.normalized() == Vector3::zero()) return;
    setRotation(Quaternion::lookRotation(direction, worldUp));
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // The walk starts at the new parent itself, so parenting a transform to itself is refused too;
    // a null parent skips it.
    for (Transform* p = parent; p; p = p->parent_) {
        if (p == this) {
            Log::error("Transform::setParent: cannot parent '" + owner_->name() +
                       "' under its own descendant");
            return;
        }
    }
    // Read before relinking, because position() goes through parent_ and would otherwise answer
    // for the new parent.
    Vector3 worldPosition = position();
    Quaternion worldRotation = rotation();
    Vector3 worldScale = lossyScale();
    if (parent_) parent_->detachChild(this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        localRotation_ = (parent_ ? parent_->rotation().inverse() * worldRotation : worldRotation)
                             .normalized();
        // A world scale of 6 under a parent scale of 2 becomes 3; an axis the parent flattens to 0
        // becomes 0.
        localScale_ = parent_ ? safeDivide(worldScale, parent_->lossyScale()) : worldScale;
        localPosition_ = parent_ ? parent_->inverseTransformPoint(worldPosition) : worldPosition;
    }
    moved();
    // Comes last, so the owner sees the new link and placement.
    owner_->parentChanged();
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

bool Transform::isChildOf(const Transform& other) const {
    // Starts at this transform, so it counts as a child of itself.
    for (const Transform* p = this; p; p = p->parent_) {
        if (p == &other) return true;
    }
    return false;
}

Transform* Transform::find(std::string_view name) const {
    // Among equal names the earliest attached wins, and inactive children are found too.
    for (Transform* c : children_) {
        if (c->owner_->name() == name) return c;
    }
    return nullptr;
}

// Leaves the child's parent_ untouched; the caller must reset it.
void Transform::detachChild(Transform* child) { std::erase(children_, child); }

}  // namespace lurk::engine
