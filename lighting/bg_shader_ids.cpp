/*
 * Looks up the light-shaft shader's property ids by name and keeps them in one table for the life
 * of the program. The first get() runs resolve(); later calls return a reference to the same
 * constant object.
 */
#include "lighting/bg_shader_ids.h"

#include "engine/render/shader.h"

namespace lurk::lighting {

namespace {
BGShaderIDs resolve() {
    using engine::Shader;
    BGShaderIDs ids;
    ids.MainLightViewPosition = Shader::propertyToID("_MainLightViewPosition");
    ids.DepthThreshold = Shader::propertyToID("_DepthThreshold");
    ids.LightingRadius = Shader::propertyToID("_LightingRadius");
    ids.LightingSampleWeight = Shader::propertyToID("_LightingSampleWeight");
    ids.LightingDecay = Shader::propertyToID("_LightingDecay");
    ids.LightingIntensity = Shader::propertyToID("_LightingIntensity");
    ids.LightingColor = Shader::propertyToID("_LightingColor");
    ids.SampleNum = Shader::propertyToID("_SampleNum");
    ids.SampleDensity = Shader::propertyToID("_SampleDensity");
    ids.VolumetricLightingTex = Shader::propertyToID("_VolumetricLightingTex");
    return ids;
}
}  // namespace

const BGShaderIDs& BGShaderIDs::get() {
    // A function-local static is initialised exactly once, even when two threads make the first
    // call together.
    static const BGShaderIDs ids = resolve();
    return ids;
}

}  // namespace lurk::lighting
