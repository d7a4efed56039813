/*
 * Lists the box's designer fields after the base collider's, and describes the box in local units,
 * without the object's scale.
 */
#include "engine/physics/box_collider.h"

#include "engine/scene/fields.h"

namespace lurk::engine {

void BoxCollider::fields(FieldVisitor& v) {
    Collider::fields(v);
    v("center", center);
    v("size", size);
}

ColliderShape BoxCollider::shape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    s.center = center;
    s.size = size;
    return s;
}

}  // namespace lurk::engine
