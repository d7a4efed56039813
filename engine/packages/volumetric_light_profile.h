#pragma once

// The settings profile of a VolumetricLight: a record of named settings that decides the
// light's look. Lights hold their profile by shared pointer, so several lights may share one,
// and a light may have none. Profiles can be content: content/volumetric/<name>.json holds the
// settings by name (any subset; the others keep their defaults), loaded through the
// AssetRegistry (registerPackageAssets).
//
// The defaults below are those of a fresh profile.

#include <memory>

#include "engine/math/math.h"
#include "engine/scene/fields.h"

namespace lurk::engine {

class AssetRegistry;

enum class VolumetricBlendMode { Additive = 0, Blend = 1, PreMultiply = 2 };

struct VolumetricLightProfile {
    VolumetricBlendMode blendMode = VolumetricBlendMode::Additive;
    int raymarchQuality = 8;       // ray-march steps [Limit: >= 1]
    float raymarchMinStep = 0.1f;  // [Units: world units]
    float jittering = 0.5f;
    float dithering = 1.0f;
    float noiseStrength = 1.0f;
    float noiseScale = 5.0f;
    float noiseFinalMultiplier = 1.0f;
    float density = 0.2f;
    Color mediumAlbedo = Color::white();
    float brightness = 1.0f;
    float attenCoefConstant = 1.0f;
    float attenCoefLinear = 2.0f;
    float attenCoefQuadratic = 1.0f;
    float distanceFallOff = 1.0f;  // how fast the beam fades along its length
    float diffusionIntensity = 0.0f;
    float border = 0.5f;        // softness of the beam's edges
    float tipRadius = 0.0f;     // radius of the beam at the light [Units: world units]
    float frustumAngle = 0.0f;  // [Units: degrees]
    Vector3 windDirection{0.03f, 0.02f, 0.0f};
    bool enableDustParticles = false;
    float dustBrightness = 0.6f;
    float dustMinSize = 0.01f;
    float dustMaxSize = 0.02f;
    float dustWindSpeed = 1.0f;
    bool enableShadows = false;
    float shadowIntensity = 0.7f;
    int shadowCullingMask = ~2;  // every layer but layer 1 (-3)

    void fields(FieldVisitor& v);
};

// Registers the profile loader ("volumetricLightProfile", content/volumetric/*.json).
void registerVolumetricProfileAssets(AssetRegistry& assets);

// The settings of a profile, in their one order, for anything that carries the same members:
// the profile's own fields() and the components that mirror its settings as designer fields.
template <class Settings>
void visitVolumetricSettings(Settings& s, FieldVisitor& v) {
    v("blendMode", s.blendMode);
    v("raymarchQuality", s.raymarchQuality);
    v("raymarchMinStep", s.raymarchMinStep);
    v("jittering", s.jittering);
    v("dithering", s.dithering);
    v("noiseStrength", s.noiseStrength);
    v("noiseScale", s.noiseScale);
    v("noiseFinalMultiplier", s.noiseFinalMultiplier);
    v("density", s.density);
    v("mediumAlbedo", s.mediumAlbedo);
    v("brightness", s.brightness);
    v("attenCoefConstant", s.attenCoefConstant);
    v("attenCoefLinear", s.attenCoefLinear);
    v("attenCoefQuadratic", s.attenCoefQuadratic);
    v("distanceFallOff", s.distanceFallOff);
    v("diffusionIntensity", s.diffusionIntensity);
    v("border", s.border);
    v("tipRadius", s.tipRadius);
    v("frustumAngle", s.frustumAngle);
    v("windDirection", s.windDirection);
    v("enableDustParticles", s.enableDustParticles);
    v("dustBrightness", s.dustBrightness);
    v("dustMinSize", s.dustMinSize);
    v("dustMaxSize", s.dustMaxSize);
    v("dustWindSpeed", s.dustWindSpeed);
    v("enableShadows", s.enableShadows);
    v("shadowIntensity", s.shadowIntensity);
    v("shadowCullingMask", s.shadowCullingMask);
}

}  // namespace lurk::engine
