/*
 * Lists the capsule's fields after the base collider's and copies them into a shape unchanged,
 * leaving short heights and odd directions to the shape's reader.
 */
#include "engine/physics/capsule_collider.h"

#include "engine/scene/fields.h"

namespace lurk::engine {

void CapsuleCollider::fields(FieldVisitor& v) {
    Collider::fields(v);
    v("center", center);
    v("radius", radius);
    v("height", height);
    v("direction", direction);
}

ColliderShape CapsuleCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    s.center = center;
    s.radius = radius;
    s.height = height;
    s.direction = direction;
    return s;
}

}  // namespace lurk::engine
