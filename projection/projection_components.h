#pragma once

// Set-up helpers of the projection module: registration of its components for scene files, and
// the engine's shaders for the projection camera.
//
//   registerProjectionComponents(ComponentRegistry::global());   // once, at start-up
//
//   auto& orvix = cameraObject.addComponent<Orvix>();            // after the Camera
//   assignDefaultShaders(orvix);
//   orvix.projectionType = OrvixType::Stereospherical;
//   world.validate(orvix);                                       // re-select the shader

#include <string_view>

namespace lurk::engine {
class ComponentRegistry;
}

namespace lurk::projection {

class Orvix;

// Names of the three projection shaders in content/shaders/.
inline constexpr std::string_view kOverSamplingShaderName = "Hidden/Orvix/OverSampling";
inline constexpr std::string_view kStereoShapeProjShaderName = "Hidden/Orvix/StereoShapeProj";
inline constexpr std::string_view kVorlaneFishEyeShaderName = "Hidden/Orvix/VorlaneFishEye";

// Registers "Orvix", "OrvixFrustumUpdater", "TempRenderTextureManager",
// "AutoOversamplingScript" and "CameraPickingTest".
void registerProjectionComponents(engine::ComponentRegistry& registry);

// Fills each of the three shader fields that is empty with the engine's shader of that role
// (looked up by name; a field stays empty when the shader is missing, which the component then
// reports at its next refresh). Fields already set are kept.
void assignDefaultShaders(Orvix& orvix);

}  // namespace lurk::projection
