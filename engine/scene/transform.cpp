#include "engine/scene/transform.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/game_object.h"

namespace lurk::engine {

namespace {
Vector3 safeDivide(Vector3 a, Vector3 b) {
    auto d = [](float x, float y) { return y != 0.0f ? x / y : 0.0f; };
    return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}
}  // namespace

Vector3 Transform::position() const {
    return parent_ ? parent_->localToWorldMatrix().multiplyPoint3x4(localPosition_)
                   : localPosition_;
}

void Transform::setPosition(Vector3 p) {
    localPosition_ = parent_ ? parent_->inverseTransformPoint(p) : p;
    ++changeCount_;
}

Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::setRotation(const Quaternion& q) {
    localRotation_ = (parent_ ? parent_->rotation().inverse() * q : q).normalized();
    ++changeCount_;
}

Vector3 Transform::lossyScale() const {
    return parent_ ? scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::setPositionAndRotation(Vector3 p, const Quaternion& q) {
    setPosition(p);
    setRotation(q);
}

Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::trs(localPosition_, localRotation_, localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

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
    if (direction.normalized() == Vector3::zero()) return;
    setRotation(Quaternion::lookRotation(direction, worldUp));
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    for (Transform* p = parent; p; p = p->parent_) {
        if (p == this) {
            Log::error("Transform::setParent: cannot parent '" + owner_->name() +
                       "' under its own descendant");
            return;
        }
    }
    Vector3 worldPosition = position();
    Quaternion worldRotation = rotation();
    Vector3 worldScale = lossyScale();
    if (parent_) parent_->detachChild(this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        localRotation_ = (parent_ ? parent_->rotation().inverse() * worldRotation : worldRotation)
                             .normalized();
        localScale_ = parent_ ? safeDivide(worldScale, parent_->lossyScale()) : worldScale;
        localPosition_ = parent_ ? parent_->inverseTransformPoint(worldPosition) : worldPosition;
    }
    ++changeCount_;
    owner_->parentChanged();
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* p = this; p; p = p->parent_) {
        if (p == &other) return true;
    }
    return false;
}

Transform* Transform::find(std::string_view name) const {
    for (Transform* c : children_) {
        if (c->owner_->name() == name) return c;
    }
    return nullptr;
}

void Transform::detachChild(Transform* child) { std::erase(children_, child); }

}  // namespace lurk::engine
