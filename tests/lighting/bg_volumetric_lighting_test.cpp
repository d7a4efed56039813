/*
 * Exercises the switch that, on each world step, collects the main lights in front of its camera
 * and hands them to the post-process on the same object, or disables that post-process when no
 * light is in view or something it needs is absent. The fixture holds a world with one camera; the
 * tests add the switch and lights, step the world and read the post-process's enabled flag and
 * light list. Changes to lights or material show up only after a step, while disabling the switch
 * acts at once.
 */
#include "lighting/bg_volumetric_lighting.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "lighting/bg_main_light.h"
#include "lighting/bg_post_processing_behavior.h"

namespace lurk::lighting {
namespace {

using engine::Camera;
using engine::DepthTextureMode;
using engine::GameObject;
using engine::Vector3;

constexpr float kFrame = 1.0f / 60.0f;

class BGVolumetricLightingTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so the world has to come before the references
    // taken from it.
    engine::World world;
    GameObject& cameraObject = world.createObject("Main Camera");
    Camera& camera = cameraObject.addComponent<Camera>();

    void SetUp() override { camera.setAspect(1.0f); }

    BGVolumetricLighting& addSwitch(GameObject& object) {
        auto& lighting = object.addComponent<BGVolumetricLighting>();
        // addComponent has already activated the switch, so activation runs without a material. A
        // material with a null shader is enough for ReadyToGo().
        lighting.volumetricLightingMaterial = std::make_shared<engine::Material>(nullptr);
        return lighting;
    }
    // A main light shining toward the camera (in view) or away from it (behind).
    BGMainLight& addLight(bool inView) {
        auto& light = world.createObject("Sun").addComponent<BGMainLight>();
        // The sun stands opposite to its forward vector: (0.1, 0, -1) puts it ahead of the camera,
        // slightly off centre, and (0, 0, 1) puts it behind, at negative view z.
        light.transform().setForward(inView ? Vector3{0.1f, 0.0f, -1.0f} : Vector3{0, 0, 1});
        return light;
    }
};

TEST_F(BGVolumetricLightingTest, ActivationAddsTheDisabledPostProcessAndTheDepthTexture) {
    // A flag set beforehand shows that activation adds Depth to the mode instead of overwriting
    // it.
    camera.depthTextureMode = DepthTextureMode::MotionVectors;
    auto& lighting = addSwitch(cameraObject);

    auto* post = cameraObject.getComponent<BGPostProcessingBehavior>();
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(lighting.postProcessingBehavior(), post);
    EXPECT_EQ(lighting.attachedCamera(), &camera);
    EXPECT_FALSE(post->enabled());
    EXPECT_EQ(camera.depthTextureMode, DepthTextureMode::MotionVectors | DepthTextureMode::Depth);
    EXPECT_TRUE(lighting.ReadyToGo());

    // Activated again, it keeps the post-process it has.
    lighting.setEnabled(false);
    lighting.setEnabled(true);
    EXPECT_EQ(cameraObject.getComponents<BGPostProcessingBehavior>().size(), 1u);
}

TEST_F(BGVolumetricLightingTest, HandsTheLightsInViewToThePostProcessOrDisablesIt) {
    auto& lighting = addSwitch(cameraObject);
    auto& post = *lighting.postProcessingBehavior();
    BGMainLight& behind = addLight(false);
    BGMainLight& ahead = addLight(true);
    BGMainLight& ahead2 = addLight(true);

    world.step(kFrame);
    EXPECT_TRUE(post.enabled());
    // The comparison covers order too: the lights come in the order they were created, with the
    // first one filtered out.
    EXPECT_EQ(post.inViewLights(), (std::vector<BGMainLight*>{&ahead, &ahead2}));
    EXPECT_LT(behind.GetViewPosition().z, 0.0f);  // evaluated, though not in view

    // One light leaves by being disabled, the other by turning away, so both causes together empty
    // the list.
    ahead.setEnabled(false);
    ahead2.transform().setForward({0, 0, 1});
    world.step(kFrame);
    EXPECT_FALSE(post.enabled());  // none in view this frame

    ahead.setEnabled(true);
    world.step(kFrame);
    EXPECT_TRUE(post.enabled());
    EXPECT_EQ(post.inViewLights(), (std::vector<BGMainLight*>{&ahead}));

    lighting.setEnabled(false);  // deactivation switches the shafts off
    EXPECT_FALSE(post.enabled());
    EXPECT_EQ(BGVolumetricLighting::Instance(), &lighting);  // and keeps the instance
}

TEST_F(BGVolumetricLightingTest, NotReadyKeepsThePostProcessDisabled) {
    auto& lighting = addSwitch(cameraObject);
    addLight(true);
    // A light is in view, so only the absent material can keep the post-process off.
    lighting.volumetricLightingMaterial.reset();
    world.step(kFrame);
    EXPECT_FALSE(lighting.ReadyToGo());
    EXPECT_FALSE(lighting.postProcessingBehavior()->enabled());

    // Without a camera there is nothing to test the lights against.
    GameObject& bare = world.createObject("No Camera");
    // This switch does have its material, which leaves the absent camera as the only reason not to
    // be ready. The post-process is added even here.
    auto& cameraless = addSwitch(bare);
    world.step(kFrame);
    EXPECT_FALSE(cameraless.ReadyToGo());
    EXPECT_FALSE(cameraless.postProcessingBehavior()->enabled());
}

TEST_F(BGVolumetricLightingTest, InstanceIsTheFirstLiveOneUntilItsObjectIsDestroyed) {
    auto& first = addSwitch(cameraObject);
    GameObject& secondObject = world.createObject("Second Camera");
    secondObject.addComponent<Camera>();
    auto& second = addSwitch(secondObject);
    EXPECT_EQ(BGVolumetricLighting::Instance(), &first);

    first.setEnabled(false);
    second.setEnabled(false);
    // A new activation is the moment at which the second switch could claim the instance.
    second.setEnabled(true);
    EXPECT_EQ(BGVolumetricLighting::Instance(), &first);  // disabled is still alive

    cameraObject.destroy();
    // The second switch is alive and enabled but does not move up; the place stays empty until
    // another switch activates.
    EXPECT_EQ(BGVolumetricLighting::Instance(), nullptr);  // going: no longer the instance
    world.step(kFrame);
    // This object gets no Camera, which shows that becoming the instance does not depend on one.
    GameObject& third = world.createObject("Third Camera");
    auto& next = addSwitch(third);
    EXPECT_EQ(BGVolumetricLighting::Instance(), &next);
    (void)second;
}

}  // namespace
}  // namespace lurk::lighting
