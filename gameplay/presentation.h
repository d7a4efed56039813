#pragma once

// Presentation: walks an object along a fixed path for a showcase. It walks to its left at
// 0.75 units per second until its world x reaches 35.5, turns about, walks back until x is 20
// or less, makes a quarter turn and stays there. The four phases (first leg, about-turn,
// second leg, final quarter turn) never repeat.

#include <string_view>

#include "engine/scene/component.h"

namespace lurk::gameplay {

class Presentation final : public engine::Component {
public:
    static constexpr float kSpeed = 0.75f;       // [Units: world units/s]
    static constexpr float kTurnAboutX = 35.5f;  // first leg ends here [Units: world x]
    static constexpr float kStopX = 20.0f;       // second leg ends here [Units: world x]

    std::string_view typeName() const override { return "Presentation"; }

    void update() override;

    // The phase flags: the first leg is still running / the about-turn was made / the final
    // quarter turn was made.
    bool left() const { return left_; }
    bool rotated() const { return rotated_; }
    bool moved() const { return move_; }

private:
    void step();

    bool left_ = true;
    bool rotated_ = false;
    bool move_ = false;
};

}  // namespace lurk::gameplay
