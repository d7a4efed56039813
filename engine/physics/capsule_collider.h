#pragma once

#include "engine/physics/collider.h"

namespace lurk::engine {

// A capsule along one local axis: a cylinder with hemispherical ends. `height` is the full
// length, end to end; a height below 2 x radius gives a sphere. Under a non-uniform scale the
// axis scale applies to the height and the larger of the other two to the radius.
class CapsuleCollider final : public Collider {
public:
    // Designer fields (after isTrigger).
    Vector3 center;       // [Units: local units]
    float radius = 0.5f;  // [Units: local units] [Limit: >= 0]
    float height = 2.0f;  // [Units: local units] [Limit: >= 0]
    int direction = 1;    // axis: 0 x, 1 y, 2 z [Limit: 0 to 2; others count as y]

    void fields(FieldVisitor& visitor) override;
    std::string_view typeName() const override { return "CapsuleCollider"; }
    ColliderShape shape() const override;
};

}  // namespace lurk::engine
