#pragma once

// A scene object's placement: local position, rotation and scale relative to its parent, and
// the world placement derived from them.
//
// The world matrix, rotation and scale are cached behind a dirty flag. A change of the local
// placement or the parent marks the transform and its descendants dirty (stopping at any that
// already are: a dirty transform's descendants are always dirty too), and the next read
// recomputes only the dirty part of the chain above it, bit for bit as a walk from the root
// would. So a read costs nothing when nothing moved, and a change costs what it invalidates.
//
// Watched transforms (a system calls watch(), e.g. physics for colliders) are also listed in
// their world's moved list when they become dirty, so that the system can sync exactly what
// moved (World::takeMovedTransforms) instead of everything after any change.

#include <string_view>
#include <cstdint>
#include <vector>

#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace lurk::engine {

class GameObject;

enum class Space { World, Self };

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *owner_; }

    // Local placement, relative to the parent.
    Vector3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vector3 p) {
        localPosition_ = p;
        moved();
    }
    Quaternion localRotation() const { return localRotation_; }
    void setLocalRotation(const Quaternion& q) {
        localRotation_ = q.normalized();
        moved();
    }
    Vector3 localScale() const { return localScale_; }
    void setLocalScale(Vector3 s) {
        localScale_ = s;
        moved();
    }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(Vector3 degrees) { setLocalRotation(Quaternion::euler(degrees)); }

    // World placement.
    Vector3 position() const;
    void setPosition(Vector3 p);
    Quaternion rotation() const;
    void setRotation(const Quaternion& q);
    // Euler angles of the world rotation in degrees, each in [0, 360).
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vector3 degrees) { setRotation(Quaternion::euler(degrees)); }
    // The world scale, exact for hierarchies without skew.
    Vector3 lossyScale() const;
    // Sets position and rotation together.
    void setPositionAndRotation(Vector3 p, const Quaternion& q);

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    // Turns the object so that its forward points along `direction`.
    void setForward(Vector3 direction) { setRotation(Quaternion::lookRotation(direction)); }

    Matrix4x4 localToWorldMatrix() const {
        refresh();
        return world_;
    }
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

    // Conversions between this object's local frame and the world.
    Vector3 transformPoint(Vector3 p) const { return localToWorldMatrix().multiplyPoint3x4(p); }
    Vector3 inverseTransformPoint(Vector3 p) const;
    // Directions are rotated only, vectors rotated and scaled.
    Vector3 transformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 inverseTransformDirection(Vector3 d) const { return rotation().inverse() * d; }
    Vector3 transformVector(Vector3 v) const { return localToWorldMatrix().multiplyVector(v); }
    Vector3 inverseTransformVector(Vector3 v) const;

    // Moves by `translation`, given in this object's frame (Self) or in the world.
    void translate(Vector3 translation, Space relativeTo = Space::Self);
    // Rotates by `degrees` about `axis`, the axis given in this object's frame or the world.
    void rotate(Vector3 axis, float degrees, Space relativeTo = Space::Self);
    // Rotates by Euler angles (roll, then pitch, then yaw), in this object's frame or the world.
    void rotate(Vector3 eulerDegrees, Space relativeTo = Space::Self);
    // Rotates about a world axis through a world point.
    void rotateAround(Vector3 point, Vector3 axis, float degrees);
    // Turns forward toward `target`, up as close to `worldUp` as possible.
    void lookAt(Vector3 target, Vector3 worldUp = Vector3::up());

    // Hierarchy. A parent change keeps the world placement by default.
    Transform* parent() const { return parent_; }
    void setParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int index) const { return children_[static_cast<size_t>(index)]; }
    const std::vector<Transform*>& children() const { return children_; }
    Transform& root();
    bool isChildOf(const Transform& other) const;
    // The direct child of that name, or nullptr.
    Transform* find(std::string_view name) const;

    // Counts changes of any transform's local placement or parent, process-wide (main thread).
    // Systems that mirror transforms, such as physics, compare it with the value they last saw to
    // skip a sync when nothing has moved.
    static std::uint64_t changeCount() { return changeCount_; }
    // Counts world placements computed, process-wide: what reading the world placement cost.
    static std::uint64_t recomputeCount() { return recomputeCount_; }

    // Watching: while watched (counted, so several watchers may share a transform), the
    // transform is put in its world's moved list whenever its world placement changes.
    void watch();
    void unwatch();

private:
    friend class GameObject;
    friend class World;
    void detachChild(Transform* child);
    // The local placement or the parent changed: counts the change and invalidates the world
    // placement of this transform and its descendants.
    void moved();
    // Recomputes the cached world placement of this transform and its dirty ancestors.
    void refresh() const {
        if (dirty_) recompute();
    }
    void recompute() const;
    void list();  // into the world's moved list (once)

    GameObject* owner_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::one();
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    // The cache: valid when !dirty_.
    mutable Matrix4x4 world_;
    mutable Quaternion worldRotation_;
    mutable Vector3 worldScale_;
    mutable bool dirty_ = true;
    bool listed_ = false;  // in the world's moved list
    int watchers_ = 0;
    inline static std::uint64_t changeCount_ = 0;
    inline static std::uint64_t recomputeCount_ = 0;
};

}  // namespace lurk::engine
