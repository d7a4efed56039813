#include "gameplay/auto_rotation.h"

#include <gtest/gtest.h>

#include "engine/math/math.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {
namespace {

using namespace lurk::engine;

TEST(AutoRotation, SpinsAboutItsOwnUpAxis) {
    World world;
    GameObject& fan = world.createObject("Fan");
    fan.transform().setEulerAngles({0, 0, 30});  // tilted: its own up is not the world's
    const Vector3 up = fan.transform().up();
    const Vector3 forward = fan.transform().forward();
    fan.addComponent<AutoRotation>();
    world.run(50, 0.02f);  // 1 s at 60 degrees per second
    EXPECT_NEAR(distance(fan.transform().up(), up), 0.0f, 1e-5f);
    EXPECT_NEAR(angle(fan.transform().forward(), forward), 60.0f, 0.01f);
}

}  // namespace
}  // namespace lurk::gameplay
