#pragma once

// The light-shaft switch on a camera. At activation it makes sure its camera carries the shaft
// post-process (BGPostProcessingBehavior, added when missing) and renders a depth texture for
// the shaft shader. Each frame tick it finds the registered main lights (BGMainLight) in view
// of its camera and hands them to the post-process, enabled, or disables it when none is.
//
// It also holds the shaft material and the quality settings. The post-process reads them from
// Instance(): the first BGVolumetricLighting activated while no live one existed, so every
// shaft camera draws with one look.

#include <memory>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/object.h"

namespace lurk::engine {
class Camera;
class Material;
}  // namespace lurk::engine

namespace lurk::lighting {

class BGMainLight;
class BGPostProcessingBehavior;

class BGVolumetricLighting final : public engine::Component {
public:
    // Designer fields.
    std::shared_ptr<engine::Material> volumetricLightingMaterial;  // the shaft shader's material
    int renderTextureSize = 512;  // side of the square shaft textures [Units: pixels] [Limit: >= 1]
    int sampleNum = 9;            // "_SampleNum": blur samples per pixel
    float sampleDensity = 0.25f;  // "_SampleDensity": how far toward the light the samples reach
    int blurNum = 3;              // blur passes per light; 0 or less: none
    bool supportHDR = true;       // shaft textures in the default HDR format, else the default

    std::string_view typeName() const override { return "BGVolumetricLighting"; }
    void fields(engine::FieldVisitor& v) override;

    void onEnable() override;
    void update() override;
    void onDisable() override;

    // Material, camera and post-process all present.
    bool ReadyToGo() const;

    // The instance whose settings every shaft camera uses; null when none is alive.
    static BGVolumetricLighting* Instance();

    engine::Camera* attachedCamera() const;
    BGPostProcessingBehavior* postProcessingBehavior() const;

private:
    engine::Ref<engine::Camera> m_AttachedCamera;
    engine::Ref<BGPostProcessingBehavior> m_PostProcessingBehavior;
    // Rebuilt every frame tick; kept so a frame allocates nothing once it has grown.
    std::vector<BGMainLight*> inView_;

    static engine::Ref<BGVolumetricLighting> instance_;
};

}  // namespace lurk::lighting
