/*
 * Connects the projection module to the engine by name: component types go into a registry, and
 * shaders are looked up for the fields of an Orvix that lack one. The two functions share no state
 * and do not call each other.
 */
#include "projection/projection_components.h"

#include "engine/render/shader.h"
#include "engine/scene/component_registry.h"
#include "projection/auto_oversampling_script.h"
#include "projection/camera_picking_test.h"
#include "projection/orvix.h"
#include "projection/orvix_frustum_updater.h"
#include "projection/temp_render_texture_manager.h"

namespace lurk::projection {

void registerProjectionComponents(engine::ComponentRegistry& registry) {
    registry.add<Orvix>("Orvix");
    registry.add<OrvixFrustumUpdater>("OrvixFrustumUpdater");
    registry.add<TempRenderTextureManager>("TempRenderTextureManager");
    registry.add<AutoOversamplingScript>("AutoOversamplingScript");
    registry.add<CameraPickingTest>("CameraPickingTest");
}

void assignDefaultShaders(Orvix& orvix) {
    // The test comes before the lookup, so a shader chosen by the content is kept, and a repeated
    // call searches again only for fields still empty.
    if (!orvix.shaderOverSampling) {
        orvix.shaderOverSampling = engine::Shader::find(kOverSamplingShaderName);
    }
    if (!orvix.shaderStereoShapeProj) {
        orvix.shaderStereoShapeProj = engine::Shader::find(kStereoShapeProjShaderName);
    }
    if (!orvix.shaderVorlaneFishEye) {
        orvix.shaderVorlaneFishEye = engine::Shader::find(kVorlaneFishEyeShaderName);
    }
}

}  // namespace lurk::projection
