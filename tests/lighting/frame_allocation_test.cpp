// A steady light-shaft frame allocates nothing: the switch's frame tick and the effect's image
// hook, once the lists have grown and the pool holds the temporaries. Nor does an animated
// volumetric light: the animation bridge pushing its fields into the light's profile.

#include <gtest/gtest.h>

#include <memory>

#include "engine/animation/animation.h"
#include "engine/animation/animation_system.h"
#include "engine/packages/volumetric_light.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "lighting/bg_main_light.h"
#include "lighting/bg_post_processing_behavior.h"
#include "lighting/bg_volumetric_lighting.h"
#include "lighting/volumetric_light_animation.h"
#include "tests/render/render_test_support.h"
#include "tests/support/allocation_counter.h"

namespace lurk::lighting {
namespace {

class LightingFrameAllocationTest : public engine::test::NullTest {};

TEST_F(LightingFrameAllocationTest, ASteadyFrameAllocatesNothing) {
    engine::RenderTexture source(64, 48, 0);
    engine::RenderTexture destination(64, 48, 0);
    {
        engine::World world;
        auto& cameraObject = world.createObject("Main Camera");
        cameraObject.addComponent<engine::Camera>().setAspect(1.0f);
        auto& lighting = cameraObject.addComponent<BGVolumetricLighting>();
        engine::Shader* shader = engine::Shader::find("Hidden/BGVolumetricLighting");
        ASSERT_NE(shader, nullptr);
        lighting.volumetricLightingMaterial = std::make_shared<engine::Material>(shader);
        for (int i = 0; i < 3; ++i) {
            auto& light = world.createObject("Sun").addComponent<BGMainLight>();
            light.transform().setForward({0.1f * static_cast<float>(i), 0.0f, -1.0f});
        }
        BGPostProcessingBehavior& post = *lighting.postProcessingBehavior();
        auto frame = [&] {
            world.step(1.0f / 60.0f);  // the switch hands over the lights in view
            post.onRenderImage(&source, &destination);
        };
        frame();  // warm up
        ASSERT_EQ(post.inViewLights().size(), 3u);
        const auto before = lurk::testing::heapAllocations();
        frame();
        EXPECT_EQ(lurk::testing::heapAllocations() - before, 0);
    }
}

TEST_F(LightingFrameAllocationTest, AnAnimatedVolumetricLightAllocatesNothing) {
    engine::World world;
    world.addSystem(std::make_unique<engine::AnimationSystem>());
    auto& lamp = world.createObject("Lamp");
    auto& light = lamp.addComponent<engine::VolumetricLight>();
    light.profile = std::make_shared<engine::VolumetricLightProfile>();
    auto& bridge = lamp.addComponent<VolumetricLightAnimation>();
    std::vector<engine::CurveBinding> curves(1);
    curves[0].component = "VolumetricLightAnimation";
    curves[0].property = "brightness";
    curves[0].curve = engine::AnimationCurve({{0.0f, 1.0f}, {1.0f, 3.0f}});
    lamp.addComponent<engine::Animation>().setClip(
        std::make_shared<engine::AnimationClip>("glow", 1.0f, true, std::move(curves)));
    world.run(3, 1.0f / 60.0f);  // warm up
    const int updates = light.materialUpdateCount();
    const auto before = lurk::testing::heapAllocations();
    world.step(1.0f / 60.0f);
    EXPECT_EQ(lurk::testing::heapAllocations() - before, 0);
    // The frame did animate the light: the bridge pushed a new brightness and asked for an update.
    EXPECT_EQ(light.materialUpdateCount(), updates + 1);
    EXPECT_GT(light.profile->brightness, 1.0f);
    EXPECT_TRUE(bridge.isSubscribed());
}

}  // namespace
}  // namespace lurk::lighting
