// TempRenderTextureManager: the scene camera's image, rendered into a pool texture shown by a
// raw image, once per frame of the post-effects camera.

#include "projection/temp_render_texture_manager.h"

#include <algorithm>

#include "engine/render/quality_settings.h"
#include "engine/render/render_texture.h"
#include "engine/render/temporary_pool.h"
#include "engine/scene/game_object.h"

namespace lurk::projection {

using engine::Camera;
using engine::RenderTexture;

void TempRenderTextureManager::fields(engine::FieldVisitor& v) {
    v("sceneCamera", sceneCamera);
    v("renderRawImage", renderRawImage);
}

void TempRenderTextureManager::start() {
    Init();
}

void TempRenderTextureManager::onValidate() {
    Init();
}

void TempRenderTextureManager::onDestroy() {
    ReleaseTempTexture();
}

void TempRenderTextureManager::Init() {
    if (!isActiveAndEnabled() || !sceneCamera || !renderRawImage) return;
    orvix = sceneCamera->getComponent<Orvix>();
    postfxCamera = getComponent<Camera>();
}

bool TempRenderTextureManager::IsReadyToRender() const {
    return isActiveAndEnabled() && renderRawImage && orvix;
}

void TempRenderTextureManager::onPreCull() {
    if (!IsReadyToRender()) return;
    Camera* scene = sceneCamera.get();
    Orvix* projection = orvix.get();
    // The Orvix lives on the scene camera's object, so a missing camera means a destroyed one.
    if (!scene) return;

    const engine::Rect area = renderRawImage->pixelAdjustedRect();
    const int w = static_cast<int>(area.width);
    const int h = static_cast<int>(area.height);
    const engine::RenderTextureFormat format = scene->allowHDR
                                                   ? engine::RenderTextureFormat::DefaultHDR
                                                   : engine::RenderTextureFormat::Default;
    const engine::QualitySettings& quality = engine::QualitySettings::current();
    const int samples = scene->renderingPath == engine::RenderingPath::Deferred
                            ? 1
                            : std::max(quality.antiAliasing, 1);
    const int depthBits = static_cast<int>(projection->renderTextureDepthBits);
    const int depth = depthBits == 16 || depthBits == 32 ? depthBits : 24;
    const engine::RenderTextureReadWrite readWrite =
        quality.activeColorSpace == engine::ColorSpace::Gamma
            ? engine::RenderTextureReadWrite::sRGB
            : engine::RenderTextureReadWrite::Linear;

    ReleaseTempTexture();
    // A raw image with no area has nothing to show; the pool refuses empty sizes anyway.
    if (w < 1 || h < 1) return;

    tempRT = engine::TemporaryPool::shared().get(w, h, depth, format, readWrite, samples);
    if (!tempRT) return;
    tempRT->setFilterMode(engine::FilterMode::Point);
    renderRawImage->setTexture(tempRT);

    scene->setEnabled(true);
    if (projection->isActiveAndEnabled()) {
        projection->RenderToTexture(tempRT);
    } else {
        scene->targetTexture = tempRT;
        scene->render();
    }
    scene->setEnabled(false);
}

void TempRenderTextureManager::onPostRender() {
    if (!IsReadyToRender()) return;
    Orvix* projection = orvix.get();
    Camera* scene = sceneCamera.get();
    // The direct render left the texture as the scene camera's target.
    if (scene && !projection->isActiveAndEnabled()) scene->targetTexture = nullptr;
}

void TempRenderTextureManager::ReleaseTempTexture() {
    // A texture the device refused to create goes back too: the pool hands it out in use and
    // would otherwise keep it forever once the next pre-cull takes another.
    if (!tempRT) return;
    if (engine::RawImage* image = renderRawImage.get()) image->setTexture(nullptr);
    engine::TemporaryPool::shared().release(tempRT);
    tempRT = nullptr;
}

}  // namespace lurk::projection
