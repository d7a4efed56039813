#pragma once

// ObjectRotate: swings an object's Euler angles back and forth between the angles it starts
// with and `endAngles`, easing at both ends. The phase follows the game time, not the time
// since the component started, so objects that share a speed swing together.
//
//   auto& swing = sign.addComponent<ObjectRotate>();
//   swing.endAngles = {0, 0, 25};
//   swing.speed = 0.5f;          // there and back in 4 s
//
// The angle triples are interpolated as plain vectors (spherically, as directions with their
// lengths), not as rotations.

#include <string_view>

#include "engine/math/vector3.h"
#include "engine/scene/component.h"

namespace lurk::gameplay {

class ObjectRotate final : public engine::Component {
public:
    // Designer fields.
    engine::Vector3 endAngles;  // [Units: degrees]
    float speed = 0.5f;         // swings per 2 s of game time [Limit: >= 0]

    std::string_view typeName() const override { return "ObjectRotate"; }
    void fields(engine::FieldVisitor& v) override;

    void start() override;
    void update() override;

    // The object's Euler angles at start. [Units: degrees]
    engine::Vector3 startAngles() const { return startAngles_; }

private:
    engine::Vector3 startAngles_;
};

}  // namespace lurk::gameplay
