/*
 * Decides on each tick whether the camera's light-shaft post-process runs, and with which lights.
 * onEnable must come first, since it fills the camera and post-process references that update
 * tests and uses. Both the early return in update and its last line set the enabled state, so a
 * tick with a live post-process leaves it definitely on or off.
 */
#include "lighting/bg_volumetric_lighting.h"

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/scene/fields.h"
#include "engine/scene/game_object.h"
#include "lighting/bg_main_light.h"
#include "lighting/bg_post_processing_behavior.h"

namespace lurk::lighting {

engine::Ref<BGVolumetricLighting> BGVolumetricLighting::instance_;

void BGVolumetricLighting::fields(engine::FieldVisitor& v) {
    v("volumetricLightingMaterial", volumetricLightingMaterial);
    v("renderTextureSize", renderTextureSize);
    v("sampleNum", sampleNum);
    v("sampleDensity", sampleDensity);
    v("blurNum", blurNum);
    v("supportHDR", supportHDR);
}

BGVolumetricLighting* BGVolumetricLighting::Instance() {
    BGVolumetricLighting* instance = instance_.get();
    // An instance marked for destruction is gone for the next one to take over.
    return instance && !instance->isDestroying() ? instance : nullptr;
}

void BGVolumetricLighting::onEnable() {
    // Claimed only here: a live holder keeps its place, and after it is gone Instance() returns
    // null until some component is enabled again.
    if (!Instance()) instance_ = this;
    m_AttachedCamera = getComponent<engine::Camera>();
    BGPostProcessingBehavior* post = getComponent<BGPostProcessingBehavior>();
    if (!post) {
        post = &gameObject().addComponent<BGPostProcessingBehavior>();
        // Only the frame tick switches it on, with the lights it found.
        post->setEnabled(false);
    }
    m_PostProcessingBehavior = post;
    if (engine::Camera* camera = m_AttachedCamera.get()) {
        // Combined with the existing flags so that depth modes requested elsewhere on this camera
        // survive.
        camera->depthTextureMode = camera->depthTextureMode | engine::DepthTextureMode::Depth;
    }
}

engine::Camera* BGVolumetricLighting::attachedCamera() const { return m_AttachedCamera.get(); }

BGPostProcessingBehavior* BGVolumetricLighting::postProcessingBehavior() const {
    return m_PostProcessingBehavior.get();
}

bool BGVolumetricLighting::ReadyToGo() const {
    return volumetricLightingMaterial && m_AttachedCamera && m_PostProcessingBehavior;
}

void BGVolumetricLighting::update() {
    if (ReadyToGo()) {
        inView_.clear();
        const engine::Camera& camera = *m_AttachedCamera;
        for (BGMainLight* light : BGMainLight::GetAllLights()) {
            if (light->UpdateViewPosition(camera)) inView_.push_back(light);
        }
        if (!inView_.empty()) {
            BGPostProcessingBehavior& post = *m_PostProcessingBehavior;
            post.SetInViewLights(inView_);
            post.setEnabled(true);
            return;
        }
    }
    // Reached when a part is missing or no light is in view. The reference is tested again because
    // the post-process may itself be the missing part.
    if (BGPostProcessingBehavior* post = m_PostProcessingBehavior.get()) post->setEnabled(false);
}

void BGVolumetricLighting::onDisable() {
    if (BGPostProcessingBehavior* post = m_PostProcessingBehavior.get()) post->setEnabled(false);
}

}  // namespace lurk::lighting
