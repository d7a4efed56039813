/*
 * Exercises the component that mirrors a volumetric light's profile in fields of its own, so that
 * an animation clip can drive them. Values travel both ways: activation and the light's change
 * announcements copy the profile into the fields, while SetProperties() and onAnimationApplied()
 * write the fields into the profile and request a material update. The bridge drops its
 * subscription around that request so that its own push does not come back to it. The fixture
 * gives the light its profile before any bridge is added, because activation reads it immediately.
 */
#include "lighting/volumetric_light_animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/animation/animation.h"
#include "engine/animation/animation_system.h"
#include "engine/core/log.h"
#include "engine/packages/volumetric_light.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::lighting {
namespace {

using engine::LogLevel;
using engine::VolumetricBlendMode;
using engine::VolumetricLight;
using engine::VolumetricLightProfile;

// Looked up in the captured log, so it has to change together with the message the component
// reports.
constexpr const char* kMissingLight =
    "VolumetricLightAnimation requires a VolumetricLight component on the same scene object.";

class VolumetricLightAnimationTest : public ::testing::Test {
protected:
    engine::World world;
    engine::GameObject& lamp = world.createObject("Lamp");
    VolumetricLight& light = lamp.addComponent<VolumetricLight>();
    // The fixture keeps its own reference, so a test can point the light at another profile and
    // still read this one.
    std::shared_ptr<VolumetricLightProfile> profile = std::make_shared<VolumetricLightProfile>();

    void SetUp() override { light.profile = profile; }
};

TEST_F(VolumetricLightAnimationTest, ActivationCopiesEveryProfileSetting) {
    // Every setting away from its default, so a setting left out of the copy shows.
    VolumetricLightProfile& p = *profile;
    p.blendMode = VolumetricBlendMode::PreMultiply;
    p.raymarchQuality = 12;
    p.raymarchMinStep = 0.3f;
    p.jittering = 0.1f;
    p.dithering = 0.2f;
    p.noiseStrength = 0.3f;
    p.noiseScale = 2.0f;
    p.noiseFinalMultiplier = 0.4f;
    p.density = 0.5f;
    p.mediumAlbedo = {0.1f, 0.2f, 0.3f, 0.4f};
    p.brightness = 2.5f;
    p.attenCoefConstant = 0.5f;
    p.attenCoefLinear = 3.0f;
    p.attenCoefQuadratic = 4.0f;
    p.distanceFallOff = 0.6f;
    p.diffusionIntensity = 0.7f;
    p.border = 0.8f;
    p.tipRadius = 0.9f;
    p.frustumAngle = 10.0f;
    p.windDirection = {1.0f, 2.0f, 3.0f};
    p.enableDustParticles = true;
    p.dustBrightness = 0.11f;
    p.dustMinSize = 0.12f;
    p.dustMaxSize = 0.13f;
    p.dustWindSpeed = 0.14f;
    p.enableShadows = true;
    p.shadowIntensity = 0.15f;
    p.shadowCullingMask = 5;

    // Activation happens inside addComponent, so the profile has to be filled in before this line.
    auto& bridge = lamp.addComponent<VolumetricLightAnimation>();
    EXPECT_EQ(bridge.blendMode, VolumetricBlendMode::PreMultiply);
    EXPECT_EQ(bridge.raymarchQuality, 12);
    EXPECT_FLOAT_EQ(bridge.raymarchMinStep, 0.3f);
    EXPECT_FLOAT_EQ(bridge.jittering, 0.1f);
    EXPECT_FLOAT_EQ(bridge.dithering, 0.2f);
    EXPECT_FLOAT_EQ(bridge.noiseStrength, 0.3f);
    EXPECT_FLOAT_EQ(bridge.noiseScale, 2.0f);
    EXPECT_FLOAT_EQ(bridge.noiseFinalMultiplier, 0.4f);
    EXPECT_FLOAT_EQ(bridge.density, 0.5f);
    EXPECT_EQ(bridge.mediumAlbedo, (engine::Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_FLOAT_EQ(bridge.brightness, 2.5f);
    EXPECT_FLOAT_EQ(bridge.attenCoefConstant, 0.5f);
    EXPECT_FLOAT_EQ(bridge.attenCoefLinear, 3.0f);
    EXPECT_FLOAT_EQ(bridge.attenCoefQuadratic, 4.0f);
    EXPECT_FLOAT_EQ(bridge.distanceFallOff, 0.6f);
    EXPECT_FLOAT_EQ(bridge.diffusionIntensity, 0.7f);
    EXPECT_FLOAT_EQ(bridge.border, 0.8f);
    EXPECT_FLOAT_EQ(bridge.tipRadius, 0.9f);
    EXPECT_FLOAT_EQ(bridge.frustumAngle, 10.0f);
    EXPECT_EQ(bridge.windDirection, (engine::Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(bridge.enableDustParticles);
    EXPECT_FLOAT_EQ(bridge.dustBrightness, 0.11f);
    EXPECT_FLOAT_EQ(bridge.dustMinSize, 0.12f);
    EXPECT_FLOAT_EQ(bridge.dustMaxSize, 0.13f);
    EXPECT_FLOAT_EQ(bridge.dustWindSpeed, 0.14f);
    EXPECT_TRUE(bridge.enableShadows);
    EXPECT_FLOAT_EQ(bridge.shadowIntensity, 0.15f);
    EXPECT_EQ(bridge.shadowCullingMask, 5);

    // And back: the fields written into a fresh profile give the same record.
    auto copy = std::make_shared<VolumetricLightProfile>();
    // The bridge still holds the values read from the first profile, and these are what
    // SetProperties() writes into the fresh one.
    light.profile = copy;
    bridge.SetProperties();
    // The way back is sampled with one enum, one integer, one float, one colour and one vector. A
    // setting added to the profile needs its own line in the lists above to be covered.
    EXPECT_EQ(copy->blendMode, p.blendMode);
    EXPECT_EQ(copy->shadowCullingMask, 5);
    EXPECT_FLOAT_EQ(copy->dustWindSpeed, 0.14f);
    EXPECT_EQ(copy->mediumAlbedo, p.mediumAlbedo);
    EXPECT_EQ(copy->windDirection, p.windDirection);
}

TEST_F(VolumetricLightAnimationTest, StaysSubscribedFromActivationUntilDestruction) {
    // Counts are compared with this starting value, so the test does not assume that the light
    // begins without subscribers.
    const std::size_t before = light.subscriberCount();
    auto& bridge = lamp.addComponent<VolumetricLightAnimation>();
    EXPECT_EQ(light.subscriberCount(), before + 1);

    bridge.setEnabled(false);  // deactivation keeps the handler
    EXPECT_EQ(light.subscriberCount(), before + 1);
    // The disabled bridge takes over the new density, which proves that its handler still runs and
    // is not merely counted.
    profile->density = 0.7f;
    light.notifyPropertiesChanged();
    EXPECT_FLOAT_EQ(bridge.density, 0.7f);

    bridge.setEnabled(true);  // a new activation does not subscribe twice
    EXPECT_EQ(light.subscriberCount(), before + 1);

    bridge.SetProperties();  // off and on again around the update request
    EXPECT_EQ(light.subscriberCount(), before + 1);
    // An unchanged count could also hide a dead handler, so a second announcement checks that the
    // renewed subscription delivers.
    profile->brightness = 4.0f;
    light.notifyPropertiesChanged();
    EXPECT_FLOAT_EQ(bridge.brightness, 4.0f);

    // Destroyed without waiting for a step, so the count can be checked right away. The bridge
    // reference dangles from here on and must not be used again.
    world.destroyImmediate(bridge);
    EXPECT_EQ(light.subscriberCount(), before);
    light.notifyPropertiesChanged();  // nothing reaches the destroyed bridge
}

TEST_F(VolumetricLightAnimationTest, AnimatedValuesReachTheProfileAfterTheyAreApplied) {
    world.addSystem(std::make_unique<engine::AnimationSystem>());
    auto& bridge = lamp.addComponent<VolumetricLightAnimation>();
    std::vector<engine::CurveBinding> curves(2);
    // The binding finds its target by these strings, so renaming the component or the field means
    // changing them as well.
    curves[0].component = "VolumetricLightAnimation";
    curves[0].property = "brightness";
    // A curve with a single key has the same value at any time, so the expected 3 does not depend
    // on how far the clip has run.
    curves[0].curve = engine::AnimationCurve({{0.0f, 3.0f}});
    curves[1].component = "VolumetricLightAnimation";
    // The suffix addresses one channel; the other channels keep what the bridge read from the
    // profile on activation, which is why red is still 1 below.
    curves[1].property = "mediumAlbedo.g";
    curves[1].curve = engine::AnimationCurve({{0.0f, 0.25f}});
    auto& animation = lamp.addComponent<engine::Animation>();
    animation.setClip(std::make_shared<engine::AnimationClip>("glow", 1.0f, true, std::move(curves)));

    world.step(1.0f / 60.0f);  // the light's own first refresh clears its first request
    const int updates = light.materialUpdateCount();
    EXPECT_FLOAT_EQ(bridge.brightness, 3.0f);
    EXPECT_FLOAT_EQ(profile->brightness, 3.0f);
    EXPECT_FLOAT_EQ(profile->mediumAlbedo.g, 0.25f);
    EXPECT_FLOAT_EQ(profile->mediumAlbedo.r, 1.0f);

    world.step(1.0f / 60.0f);
    // The curves are constant, so the extra update shows that the request follows each application
    // and not a change of value.
    EXPECT_EQ(light.materialUpdateCount(), updates + 1);  // asked again after each application
}

TEST_F(VolumetricLightAnimationTest, PushingValuesDoesNotReadBackWhatTheLightAnnouncesMeanwhile) {
    // Another listener of the light, heard before the bridge, that answers every change by
    // capping the profile's brightness at 2.
    int heard = 0;
    light.subscribe([&](VolumetricLight& l) {
        ++heard;
        l.profile->brightness = std::min(l.profile->brightness, 2.0f);
    });
    auto& bridge = lamp.addComponent<VolumetricLightAnimation>();
    // Taken once both the listener and the bridge are subscribed, so an equal count at the end
    // means the bridge came back exactly once.
    const std::size_t subscribers = light.subscriberCount();

    bridge.brightness = 3.0f;  // as the animator writes it
    // The push writes 3 into the profile, and the listener lowers it to 2 during the update
    // request. A bridge still subscribed at that moment would copy the 2 over its own 3, and the
    // animated value would be lost.
    bridge.onAnimationApplied();
    EXPECT_EQ(heard, 1);  // the light announced the change inside the update request
    EXPECT_FLOAT_EQ(profile->brightness, 2.0f);
    EXPECT_FLOAT_EQ(bridge.brightness, 3.0f);  // the bridge did not listen meanwhile
    EXPECT_TRUE(light.materialUpdatePending());
    EXPECT_EQ(light.subscriberCount(), subscribers);

    light.notifyPropertiesChanged();  // and listens again afterwards
    EXPECT_FLOAT_EQ(bridge.brightness, 2.0f);
}

TEST_F(VolumetricLightAnimationTest, WithoutAProfileNothingIsCopied) {
    light.profile.reset();
    auto& bridge = lamp.addComponent<VolumetricLightAnimation>();
    // With nothing to copy, the fields keep their own defaults, 0.2 and -3.
    EXPECT_FLOAT_EQ(bridge.density, 0.2f);
    EXPECT_EQ(bridge.shadowCullingMask, -3);
    bridge.brightness = 3.0f;
    // Pushing without a profile has to return quietly and must not create one for the light.
    bridge.SetProperties();
    EXPECT_EQ(light.profile, nullptr);
}

// Stands outside the fixture, which would add the very light that has to be absent. The suite
// needs another name because googletest does not let TEST and TEST_F share one.
TEST(VolumetricLightAnimationAloneTest, MissingLightIsReportedOncePerActivation) {
    // Capturing has to start before the bridge is added, since the error is logged during its
    // activation.
    engine::LogCapture log;
    engine::World world;
    auto& bridge = world.createObject("Bare").addComponent<VolumetricLightAnimation>();
    EXPECT_EQ(log.count(LogLevel::Error, kMissingLight), 1u);
    bridge.onAnimationApplied();  // does nothing
    world.step(1.0f / 60.0f);
    EXPECT_EQ(log.count(LogLevel::Error, kMissingLight), 1u);
    bridge.setEnabled(false);
    // Each activation looks for the light again and reports again, while the step and the applied
    // animation in between added nothing to the count.
    bridge.setEnabled(true);
    EXPECT_EQ(log.count(LogLevel::Error, kMissingLight), 2u);
    EXPECT_EQ(bridge.light(), nullptr);
    EXPECT_FALSE(bridge.isSubscribed());
}

}  // namespace
}  // namespace lurk::lighting
