#pragma once

// Property identifiers of the light-shaft shader, resolved once, on first use, so the shaft
// effect sets its material by id every frame without hashing names.
//
//   const BGShaderIDs& ids = BGShaderIDs::get();
//   material.setFloat(ids.DepthThreshold, light.depthThreshold);
//
// The members drop the shader names' leading underscore: C++ reserves names that start with an
// underscore and a capital letter.

namespace lurk::lighting {

struct BGShaderIDs {
    int MainLightViewPosition = 0;  // "_MainLightViewPosition"
    int DepthThreshold = 0;         // "_DepthThreshold"
    int LightingRadius = 0;         // "_LightingRadius"
    int LightingSampleWeight = 0;   // "_LightingSampleWeight"
    int LightingDecay = 0;          // "_LightingDecay"
    int LightingIntensity = 0;      // "_LightingIntensity"
    int LightingColor = 0;          // "_LightingColor"
    int SampleNum = 0;              // "_SampleNum"
    int SampleDensity = 0;          // "_SampleDensity"
    int VolumetricLightingTex = 0;  // "_VolumetricLightingTex"

    // The table, resolved at the first call.
    static const BGShaderIDs& get();
};

}  // namespace lurk::lighting
