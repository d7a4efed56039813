// Orvix: the multi-camera fix.
//
// Every Orvix camera whose late frame tick runs in a frame gets a slightly wider viewport: the
// k-th one in late-tick order 1 + 2k / W of its final width W, so its size step measures W + 2k
// pixels and it takes a temporary texture of its own width. Every unlock of the temporary
// texture undoes the fix and sets the shared counter back to 0.

#include "engine/render/camera.h"
#include "projection/orvix.h"

namespace lurk::projection {

void Orvix::MultipleCameraQuickFixReset() {
    if (engine::Camera* c = cam.get()) c->rect = multipleCameraQuickFixOldViewport;
    multipleCameraQuickFixEnable = false;
    multipleCameraQuickFixId = 0;
}

void Orvix::MultipleCameraQuickFixRefresh() {
    if (multipleCameraQuickFixEnable) MultipleCameraQuickFixReset();
    if (const engine::Camera* c = cam.get()) multipleCameraQuickFixOldViewport = c->rect;
    ComputeFinalViewportSize(lastCamPixelW, lastCamPixelH);
}

void Orvix::MultipleCameraQuickFix() {
    if (multipleCameraQuickFixEnable) MultipleCameraQuickFixReset();
    engine::Camera* c = cam.get();
    if (!c) return;
    // The wider viewport must not change what the camera sees: its projection is kept.
    const engine::Matrix4x4 projection = c->projectionMatrix();
    multipleCameraQuickFixEnable = true;
    ComputeFinalViewportSize(lastCamPixelW, lastCamPixelH);
    const float width = lastCamPixelW >= 2
                            ? 1.0f + static_cast<float>(2 * multipleCameraQuickFixId) /
                                         static_cast<float>(lastCamPixelW)
                            : 1.0f;
    multipleCameraQuickFixId += 1;
    if (multipleCameraQuickFixId > multipleCameraQuickFixMaxCameras) multipleCameraQuickFixId = 0;
    multipleCameraQuickFixOldViewport = {0.0f, 0.0f, 1.0f, 1.0f};
    c->rect = {0.0f, 0.0f, width, 1.0f};
    c->setProjectionMatrix(projection);
}

}  // namespace lurk::projection
