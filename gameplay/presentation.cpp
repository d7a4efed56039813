/*
 * Plays a fixed walk from update, one branch per frame, with three flags that each change once and
 * the world x choosing the phase.
 */
#include "gameplay/presentation.h"

#include "engine/math/vector3.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {

using namespace lurk::engine;

void Presentation::update() {
    if (transform().position().x < kTurnAboutX && left_) {
        step();
    } else if (!rotated_) {
        left_ = false;
        // The step moves along the object's own left, so after this half turn the same step walks
        // back.
        transform().rotate(Vector3::up(), 180.0f, Space::World);
        rotated_ = true;
    } else if (transform().position().x > kStopX) {
        step();
    } else if (!move_) {
        transform().rotate(Vector3::up(), -90.0f, Space::World);
        move_ = true;
    }
}

void Presentation::step() {
    transform().translate(Vector3::left() * (kSpeed * world().time().deltaTime()), Space::Self);
}

}  // namespace lurk::gameplay
