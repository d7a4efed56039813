#include "gameplay/object_rotate.h"

#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"
#include "engine/scene/fields.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {

using namespace lurk::engine;

void ObjectRotate::fields(FieldVisitor& v) {
    v("endAngles", endAngles);
    v("speed", speed);
}

void ObjectRotate::start() {
    startAngles_ = transform().eulerAngles();
}

void ObjectRotate::update() {
    const float p = pingPong(world().time().time() * speed, 1.0f);
    const float a = smoothStep(0.0f, 1.0f, p);
    // With a zero triple (the default endAngles) the engine's vector slerp falls back to a
    // straight lerp, which is what a designer expects of "swing to zero".
    transform().setEulerAngles(slerp(startAngles_, endAngles, a));
}

}  // namespace lurk::gameplay
