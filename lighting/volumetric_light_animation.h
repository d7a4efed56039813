#pragma once

// Lets animation clips drive a VolumetricLight. The light keeps its look in a settings profile,
// which clips cannot reach; this bridge mirrors every profile setting as a plain designer field
// of its own:
//
//   profile --(activation, the light's properties-changed event)--> fields   GetProperties
//   fields  --(after the animator wrote them: onAnimationApplied)--> profile SetProperties
//
// Its handler stays subscribed to the light's event from its activation until its destruction
// (deactivation alone keeps it), never twice. Pushing values into the profile mutes the handler
// around the material update request, so the bridge never reads back what it is writing; the
// subscription is kept, so an animated frame allocates nothing.

#include <string_view>

#include "engine/math/math.h"
#include "engine/packages/volumetric_light_profile.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"

namespace lurk::engine {
class VolumetricLight;
}

namespace lurk::lighting {

class VolumetricLightAnimation final : public engine::Component {
public:
    // Designer fields, each the profile setting of the same name; the defaults are a fresh
    // profile's, replaced at activation by the light's profile when it has one.
    engine::VolumetricBlendMode blendMode = engine::VolumetricBlendMode::Additive;
    int raymarchQuality = 8;
    float raymarchMinStep = 0.1f;
    float jittering = 0.5f;
    float dithering = 1.0f;
    float noiseStrength = 1.0f;
    float noiseScale = 5.0f;
    float noiseFinalMultiplier = 1.0f;
    float density = 0.2f;
    engine::Color mediumAlbedo = engine::Color::white();
    float brightness = 1.0f;
    float attenCoefConstant = 1.0f;
    float attenCoefLinear = 2.0f;
    float attenCoefQuadratic = 1.0f;
    float distanceFallOff = 1.0f;
    float diffusionIntensity = 0.0f;
    float border = 0.5f;
    float tipRadius = 0.0f;
    float frustumAngle = 0.0f;
    engine::Vector3 windDirection{0.03f, 0.02f, 0.0f};
    bool enableDustParticles = false;
    float dustBrightness = 0.6f;
    float dustMinSize = 0.01f;
    float dustMaxSize = 0.02f;
    float dustWindSpeed = 1.0f;
    bool enableShadows = false;
    float shadowIntensity = 0.7f;
    int shadowCullingMask = ~2;  // every layer but layer 1 (-3)

    std::string_view typeName() const override { return "VolumetricLightAnimation"; }
    void fields(engine::FieldVisitor& v) override;

    void onEnable() override;
    void onDestroy() override;
    void onAnimationApplied() override;

    // Copies every profile setting into the fields; nothing when the light has no profile.
    // Also the handler of the light's properties-changed event.
    void GetProperties(engine::VolumetricLight& vl);
    // Copies every field into the profile and asks the light to update its material.
    void SetProperties();

    // The light on this object found at the last activation, or null.
    engine::VolumetricLight* light() const;
    bool isSubscribed() const { return subscription_ != 0; }

private:
    void subscribe(engine::VolumetricLight& light);
    void unsubscribe();

    engine::Ref<engine::VolumetricLight> vl;
    int subscription_ = 0;  // the id on vl's event; 0 = none
    bool pushing_ = false;  // SetProperties is writing the profile: the event is not read
};

}  // namespace lurk::lighting
