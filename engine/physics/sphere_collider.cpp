/*
 * Reports a sphere's centre and radius in local units, with no scale applied, and lists both after
 * the base collider's fields.
 */
#include "engine/physics/sphere_collider.h"

#include "engine/scene/fields.h"

namespace lurk::engine {

void SphereCollider::fields(FieldVisitor& v) {
    Collider::fields(v);
    v("center", center);
    v("radius", radius);
}

ColliderShape SphereCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.center = center;
    s.radius = radius;
    return s;
}

}  // namespace lurk::engine
