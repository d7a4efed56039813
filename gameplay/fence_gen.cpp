#include "gameplay/fence_gen.h"

#include "engine/packages/primitives_object.h"
#include "engine/scene/fields.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {

using namespace lurk::engine;

void FenceGen::fields(FieldVisitor& v) {
    v("count", count);
    v("delay", delay);
    v("step", step);
}

void FenceGen::start() {
    pos_ = transform().position();
}

void FenceGen::update() {
    const float now = world().time().time();
    if (now - last_ < delay) return;
    last_ = now;
    // The engine's cube: its mesh, a renderer and a collider of size 1, at the scene root.
    GameObject& cube = createPrimitive(world(), PrimitiveType::Cube);
    cube.transform().setPosition(pos_);
    pos_ += step;
    cube.transform().setLocalScale({1.0f, 4.0f, 1.0f});
    count -= 1;
    if (count < 0) gameObject().removeComponent(*this);
}

}  // namespace lurk::gameplay
