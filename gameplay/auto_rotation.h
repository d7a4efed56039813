#pragma once

// AutoRotation: spins an object about its own vertical axis at a constant rate.

#include <string_view>

#include "engine/scene/component.h"

namespace lurk::gameplay {

class AutoRotation final : public engine::Component {
public:
    // Designer field.
    float yAngleSpeed = 60.0f;  // [Units: degrees per second of game time]

    std::string_view typeName() const override { return "AutoRotation"; }
    void fields(engine::FieldVisitor& v) override;

    void update() override;
};

}  // namespace lurk::gameplay
