/*
 * Turns the object about its own up axis by rate times frame time: 60 degrees per second over 0.02
 * s is 1.2 degrees.
 */
#include "gameplay/auto_rotation.h"

#include "engine/math/vector3.h"
#include "engine/scene/fields.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {

using namespace lurk::engine;

void AutoRotation::fields(FieldVisitor& v) {
    v("yAngleSpeed", yAngleSpeed);
}

void AutoRotation::update() {
    transform().rotate(Vector3::up(), yAngleSpeed * world().time().deltaTime(), Space::Self);
}

}  // namespace lurk::gameplay
