#pragma once

#include "engine/physics/collider.h"

namespace lurk::engine {

// A sphere. Under a non-uniform scale the largest axis scale applies to the radius.
class SphereCollider final : public Collider {
public:
    // Designer fields (after isTrigger).
    Vector3 center;       // [Units: local units]
    float radius = 0.5f;  // [Units: local units] [Limit: >= 0]

    void fields(FieldVisitor& visitor) override;
    std::string_view typeName() const override { return "SphereCollider"; }
    ColliderShape shape() const override;
};

}  // namespace lurk::engine
