/*
 * Checks that a light tied to a directional light takes over its intensity, colour and direction
 * within a single world step, and does nothing while no directional light is set.
 */
#include "lighting/volumetric_light_directional_sync.h"

#include <gtest/gtest.h>

#include "engine/render/light.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::lighting {
namespace {

using engine::Light;
using engine::Vector3;

TEST(VolumetricLightDirectionalSyncTest, FollowsTheDirectionalLightInTheSameFrame) {
    engine::World world;
    auto& sun = world.createObject("Sun").addComponent<Light>();
    auto& beamObject = world.createObject("Beam");
    auto& fake = beamObject.addComponent<Light>();
    fake.type = engine::LightType::Spot;
    // The sync picks up the Light on its own object as it is added, so that light has to exist
    // first.
    auto& sync = beamObject.addComponent<VolumetricLightDirectionalSync>();
    EXPECT_EQ(sync.fakeLight.get(), &fake);

    world.step(1.0f / 60.0f);  // unset: nothing follows
    EXPECT_FLOAT_EQ(fake.intensity, 1.0f);

    sync.directionalLight = &sun;
    sun.intensity = 0.4f;
    sun.color = {1.0f, 0.9f, 0.8f, 1.0f};
    // Normalised because forward() is compared with it component by component; the tolerance below
    // absorbs the rounding of going through a rotation.
    const Vector3 direction = Vector3{0.3f, -0.8f, 0.5f}.normalized();
    sun.transform().setForward(direction);
    world.step(1.0f / 60.0f);

    EXPECT_FLOAT_EQ(fake.intensity, 0.4f);
    EXPECT_EQ(fake.color, sun.color);
    const Vector3 forward = beamObject.transform().forward();
    EXPECT_NEAR(forward.x, direction.x, 1e-5f);
    EXPECT_NEAR(forward.y, direction.y, 1e-5f);
    EXPECT_NEAR(forward.z, direction.z, 1e-5f);
}

}  // namespace
}  // namespace lurk::lighting
