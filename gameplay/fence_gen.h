#pragma once

// FenceGen: builds a row of tall cubes (the engine's unit cube with its collider, scaled to
// 1 x 4 x 1), one per `delay` seconds and at most one per frame, starting at the object's
// position and spaced by `step`; after count + 1 cubes it removes itself. The cubes stay, at
// the scene root.
//
//   auto& fence = post.addComponent<FenceGen>();
//   fence.count = 9;               // ten cubes
//   fence.step = {0, 0, -2};

#include <string_view>

#include "engine/math/vector3.h"
#include "engine/scene/component.h"

namespace lurk::gameplay {

class FenceGen final : public engine::Component {
public:
    // Designer fields.
    int count = 0;                            // cubes to make after the first
    float delay = 0.1f;                       // between two cubes [Units: s of game time]
    engine::Vector3 step{0.0f, 0.0f, -2.0f};  // from one cube to the next [Units: world units]

    std::string_view typeName() const override { return "FenceGen"; }
    void fields(engine::FieldVisitor& v) override;

    void start() override;
    void update() override;

    // Game time of the last cube, and where the next one goes.
    float last() const { return last_; }
    engine::Vector3 pos() const { return pos_; }

private:
    float last_ = 0.0f;
    engine::Vector3 pos_;
};

}  // namespace lurk::gameplay
