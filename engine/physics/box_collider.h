#pragma once

#include "engine/physics/collider.h"

namespace lurk::engine {

// A box, centred on `center` in the object's local frame.
class BoxCollider final : public Collider {
public:
    // Designer fields (after isTrigger).
    Vector3 center;                 // [Units: local units]
    Vector3 size = Vector3::one();  // full edge lengths [Units: local units] [Limit: >= 0]

    void fields(FieldVisitor& visitor) override;
    std::string_view typeName() const override { return "BoxCollider"; }
    ColliderShape shape() const override;
};

}  // namespace lurk::engine
