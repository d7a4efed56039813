/*
 * Turns a camera's fields into matrices and uses them to map points between world, viewport and
 * screen space. pixelRect gives the area drawn, aspect derives from it and the projection from the
 * aspect; the mappings read these through their getters, so a value set by hand carries into what
 * is computed from it. Nothing automatic is cached: each call works from the current fields,
 * transform and target size. Enabling and disabling tell the world's RenderSystem about the
 * camera, and that system does the drawing.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/render_system.h"
#include "engine/render/render_texture.h"
#include "engine/render/screen.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lurk::engine {

// The strings are the names a visitor sees. targetTexture and the values given to the set calls
// are not visited.
void Camera::fields(FieldVisitor& v) {
    v("nearClipPlane", nearClipPlane);
    v("farClipPlane", farClipPlane);
    v("fieldOfView", fieldOfView);
    v("orthographic", orthographic);
    v("orthographicSize", orthographicSize);
    v("rect", rect);
    v("depth", depth);
    v("clearFlags", clearFlags);
    v("backgroundColor", backgroundColor);
    v("cullingMask", cullingMask);
    v("allowHDR", allowHDR);
    v("allowMSAA", allowMSAA);
    v("renderingPath", renderingPath);
    v("depthTextureMode", depthTextureMode);
}

float Camera::aspect() const {
    if (customAspect_) return customAspectValue_;
    Rect r = pixelRect();
    return r.height > 0.0f ? r.width / r.height : 1.0f;
}

void Camera::setAspect(float aspect) {
    customAspectValue_ = aspect;
    customAspect_ = true;
}

Matrix4x4 Camera::projectionMatrix() const {
    if (customProjection_) return customProjectionValue_;
    float a = aspect();
    // With orthographicSize 5 and aspect 1.6 the box spans -8 to 8 across and -5 to 5 up.
    if (orthographic) {
        float h = orthographicSize;
        return Matrix4x4::ortho(-h * a, h * a, -h, h, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

void Camera::setProjectionMatrix(const Matrix4x4& m) {
    customProjectionValue_ = m;
    customProjection_ = true;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    if (customWorldToCamera_) return customWorldToCameraValue_;
    // Inverse of the unscaled placement, then z negated so that the camera looks down -z.
    const Transform& t = transform();
    // Leaving scale out keeps a scaled object from stretching the view. The flip stands on the
    // left and so acts last: a point 5 units ahead has z = 5 after the inverse and -5 after the
    // flip.
    Matrix4x4 placement = Matrix4x4::trs(t.position(), t.rotation(), Vector3::one());
    return Matrix4x4::scale({1, 1, -1}) * placement.inverse();
}

void Camera::setWorldToCameraMatrix(const Matrix4x4& m) {
    customWorldToCameraValue_ = m;
    customWorldToCamera_ = true;
}

Matrix4x4 Camera::cullingMatrix() const {
    if (customCulling_) return customCullingValue_;
    // Goes through the getters, so a projection or view set by hand changes culling too.
    return projectionMatrix() * worldToCameraMatrix();
}

void Camera::setCullingMatrix(const Matrix4x4& m) {
    customCullingValue_ = m;
    customCulling_ = true;
}

int Camera::targetWidth() const {
    return targetTexture ? targetTexture->width() : Screen::width();
}

int Camera::targetHeight() const {
    return targetTexture ? targetTexture->height() : Screen::height();
}

Rect Camera::pixelRect() const {
    const float w = static_cast<float>(targetWidth());
    const float h = static_cast<float>(targetHeight());
    // The rect starts inside the target; its far edges may reach past the target's (drawing
    // there is cut), so a viewport wider than 1 gives a pixel width wider than the target, as
    // the projection camera's multi-camera fix relies on.
    float x0 = std::round(clamp01(rect.x) * w);
    float y0 = std::round(clamp01(rect.y) * h);
    // Edges are rounded, not sizes, so neighbouring viewports meet: on a target 101 pixels wide
    // two halves cover 0 to 51 and 51 to 101.
    float x1 = std::round(std::max(rect.x + rect.width, 0.0f) * w);
    float y1 = std::round(std::max(rect.y + rect.height, 0.0f) * h);
    // The negated comparisons also turn a NaN edge into an empty rectangle.
    if (!(x1 > x0) || !(y1 > y0)) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

void Camera::setPixelRect(Rect pixels) {
    const float w = static_cast<float>(targetWidth());
    const float h = static_cast<float>(targetHeight());
    // With no target size to divide by, the old rect stays.
    if (w <= 0 || h <= 0) return;
    rect = {pixels.x / w, pixels.y / h, pixels.width / w, pixels.height / h};
}

Ray Camera::viewportPointToRay(Vector3 viewport) const {
    Matrix4x4 inverseViewProjection = (projectionMatrix() * worldToCameraMatrix()).inverse();
    // Viewport 0..1 becomes clip -1..1, so 0.5 is the centre. viewport.z plays no part.
    float x = viewport.x * 2.0f - 1.0f;
    float y = viewport.y * 2.0f - 1.0f;
    Vector3 nearPoint = inverseViewProjection.multiplyPoint({x, y, -1.0f});
    Vector3 farPoint = inverseViewProjection.multiplyPoint({x, y, 1.0f});
    return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::screenPointToRay(Vector3 screen) const {
    return viewportPointToRay(screenToViewportPoint(screen));
}

Vector3 Camera::worldToViewportPoint(Vector3 world) const {
    Matrix4x4 view = worldToCameraMatrix();
    Vector4 viewPoint = view * Vector4{world, 1.0f};
    Vector4 clip = projectionMatrix() * viewPoint;
    float inverseW = 1.0f / clip.w;
    // Depth is taken from the camera-space point, not from clip z, and negated so that points in
    // front come out positive.
    return {(clip.x * inverseW + 1.0f) * 0.5f, (clip.y * inverseW + 1.0f) * 0.5f, -viewPoint.z};
}

Vector3 Camera::worldToScreenPoint(Vector3 world) const {
    return viewportToScreenPoint(worldToViewportPoint(world));
}

Vector3 Camera::viewportToWorldPoint(Vector3 viewport) const {
    Matrix4x4 inverseProjection = projectionMatrix().inverse();
    Vector3 nearView =
        inverseProjection.multiplyPoint({viewport.x * 2.0f - 1.0f, viewport.y * 2.0f - 1.0f, -1.0f});
    Vector3 viewPoint;
    // Orthographic rays are parallel, so x and y hold at any depth. In perspective they grow with
    // it: with the near plane at 0.3 and z = 3, the near point is scaled by 10.
    if (orthographic && !customProjection_) {
        viewPoint = {nearView.x, nearView.y, -viewport.z};
    } else {
        // Along the ray through the near-plane point, to the depth z in front of the camera.
        viewPoint = nearView * (viewport.z / -nearView.z);
    }
    return cameraToWorldMatrix().multiplyPoint(viewPoint);
}

Vector3 Camera::screenToWorldPoint(Vector3 screen) const {
    return viewportToWorldPoint(screenToViewportPoint(screen));
}

Vector3 Camera::screenToViewportPoint(Vector3 screen) const {
    Rect r = pixelRect();
    // An empty rectangle divides by 1 instead of 0. With r.x and width both 640, pixel 960 maps to
    // 0.5.
    float w = r.width > 0 ? r.width : 1.0f;
    float h = r.height > 0 ? r.height : 1.0f;
    return {(screen.x - r.x) / w, (screen.y - r.y) / h, screen.z};
}

Vector3 Camera::viewportToScreenPoint(Vector3 viewport) const {
    Rect r = pixelRect();
    return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

void Camera::render() {
    RenderSystem* system = world().getSystem<RenderSystem>();
    if (!system) {
        Log::warning("Camera::render: '" + gameObject().name() +
                     "' cannot render: its world has no render system");
        return;
    }
    system->renderCamera(*this);
}

void Camera::onEnable() {
    if (RenderSystem* system = world().getSystem<RenderSystem>()) system->addCamera(*this);
}

void Camera::onDisable() {
    if (RenderSystem* system = world().getSystem<RenderSystem>()) system->removeCamera(*this);
}

}  // namespace lurk::engine
