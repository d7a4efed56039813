#include "gameplay/object_rotate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/math.h"
#include "engine/scene/world.h"

namespace lurk::gameplay {
namespace {

using namespace lurk::engine;

// Frames of 1/16 s: game time lands exactly on the swing's turning points.
constexpr float kFrame = 0.0625f;

TEST(ObjectRotate, SwingsWithTheGameTimeAndEases) {
    World world;
    GameObject& sign = world.createObject("Sign");
    auto& swing = sign.addComponent<ObjectRotate>();
    swing.endAngles = {0, 90, 0};
    // Game time 0.5 before the component starts: the phase follows the game time anyway.
    world.run(8, kFrame);
    struct Case {
        float time;
        float yaw;
    };
    // p = pingPong(t * 0.5, 1); yaw = 90 * (3p^2 - 2p^3).
    const Case cases[] = {{1.0f, 45.0f},
                          {2.0f, 90.0f},
                          {3.0f, 45.0f},
                          {4.0f, 0.0f},
                          {4.5f, 90.0f * (3 * 0.0625f - 2 * 0.015625f)}};
    for (const Case& c : cases) {
        while (world.time().time() < c.time - 1e-4f) world.step(kFrame);
        EXPECT_NEAR(sign.transform().eulerAngles().y, c.yaw, 1e-3f) << "t = " << c.time;
    }
    EXPECT_EQ(swing.startAngles(), Vector3{});
}

TEST(ObjectRotate, NonZeroAngleTriplesAreInterpolatedAlongTheArc) {
    World world;
    GameObject& sign = world.createObject("Sign");
    sign.transform().setEulerAngles({0, 80, 0});
    auto& swing = sign.addComponent<ObjectRotate>();
    swing.endAngles = {80, 0, 0};
    // At game time 1 the eased factor is 0.5: halfway along the arc from (0, 80, 0) to
    // (80, 0, 0) is (56.57, 56.57, 0), keeping the length 80; a straight lerp gives (40, 40, 0).
    while (world.time().time() < 1.0f - 1e-4f) world.step(kFrame);
    ASSERT_LT(distance(swing.startAngles(), Vector3{0, 80, 0}), 1e-3f);
    const float half = 80.0f / std::sqrt(2.0f);
    const Quaternion expected = Quaternion::euler(half, half, 0);
    EXPECT_NEAR(std::fabs(dot(sign.transform().rotation(), expected)), 1.0f, 1e-5f);
    EXPECT_LT(std::fabs(dot(sign.transform().rotation(), Quaternion::euler(40, 40, 0))), 0.999f);
}

TEST(ObjectRotate, ZeroEndAnglesSwingToZero) {
    World world;
    GameObject& sign = world.createObject("Sign");
    sign.transform().setEulerAngles({0, 40, 0});
    sign.addComponent<ObjectRotate>();
    while (world.time().time() < 2.0f - 1e-4f) world.step(kFrame);
    EXPECT_NEAR(sign.transform().eulerAngles().y, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace lurk::gameplay
