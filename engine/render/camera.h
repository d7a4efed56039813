#pragma once

// Cameras. A Camera is a component on a scene object; it looks along its object's forward (+z)
// with +y up. Its matrices follow the engine's conventions:
//
//   worldToCameraMatrix  camera space looks down -z (OpenGL style): it is the inverse of the
//                        object's position and rotation, with z negated;
//   projectionMatrix     perspective(fieldOfView, aspect, near, far) or an orthographic box,
//                        clip z from -1 to 1;
//   cullingMatrix        projection x worldToCamera.
//
// Each of aspect, worldToCameraMatrix, projectionMatrix and cullingMatrix is automatic until set,
// and returns to automatic with its reset call. While the projection is set, changes of the
// field of view, clip planes or aspect do not affect it (as in common engines).
//
// Rendering a camera (its render system each frame, or render() on demand) runs, in order: the
// pre-cull hooks, the pre-render hooks, the scene draw into the target (targetTexture or the
// screen, inside the pixel rectangle), the post-render hooks, then the image hooks in component
// order, each reading the previous one's output, the last writing the camera's target.

#include <cstdint>

#include "engine/math/math.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"

namespace lurk::engine {

class RenderTexture;

enum class RenderingPath { Forward = 0, Deferred = 1 };
enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// Bit flags of the textures a camera renders for its shaders.
enum class DepthTextureMode : std::uint32_t { None = 0, Depth = 1, DepthNormals = 2, MotionVectors = 4 };
constexpr DepthTextureMode operator|(DepthTextureMode a, DepthTextureMode b) {
    return static_cast<DepthTextureMode>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr DepthTextureMode operator&(DepthTextureMode a, DepthTextureMode b) {
    return static_cast<DepthTextureMode>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr bool any(DepthTextureMode m) { return static_cast<std::uint32_t>(m) != 0; }

class Camera : public Component {
public:
    // Designer fields.
    float nearClipPlane = 0.3f;   // [Units: world units] [Limit: > 0]
    float farClipPlane = 1000.0f;  // [Units: world units] [Limit: > nearClipPlane]
    float fieldOfView = 60.0f;    // vertical [Units: degrees] [Limit: 0 < fov < 180]
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height [Units: world units]
    Rect rect{0, 0, 1, 1};        // normalised viewport within the target
    float depth = 0.0f;           // render order: lower first
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    int cullingMask = ~0;         // bit i = layer i is drawn
    bool allowHDR = false;
    bool allowMSAA = true;
    RenderingPath renderingPath = RenderingPath::Forward;
    DepthTextureMode depthTextureMode = DepthTextureMode::None;
    // The target; none means the screen. Not owned.
    RenderTexture* targetTexture = nullptr;

    std::string_view typeName() const override { return "Camera"; }
    void fields(FieldVisitor& v) override;

    // Aspect: width over height of the pixel rectangle unless set.
    float aspect() const;
    void setAspect(float aspect);
    void resetAspect() { customAspect_ = false; }

    Matrix4x4 projectionMatrix() const;
    void setProjectionMatrix(const Matrix4x4& m);
    void resetProjectionMatrix() { customProjection_ = false; }
    bool hasCustomProjection() const { return customProjection_; }

    Matrix4x4 worldToCameraMatrix() const;
    void setWorldToCameraMatrix(const Matrix4x4& m);
    void resetWorldToCameraMatrix() { customWorldToCamera_ = false; }
    Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }

    Matrix4x4 cullingMatrix() const;
    void setCullingMatrix(const Matrix4x4& m);
    void resetCullingMatrix() { customCulling_ = false; }

    // The target's size: targetTexture's, or the screen's. [Units: pixels]
    int targetWidth() const;
    int targetHeight() const;
    // rect scaled to the target, rounded to whole pixels.
    Rect pixelRect() const;
    void setPixelRect(Rect pixels);
    int pixelWidth() const { return static_cast<int>(pixelRect().width); }
    int pixelHeight() const { return static_cast<int>(pixelRect().height); }

    // Mappings. Viewport coordinates run 0..1 across the camera's rect, (0, 0) bottom left;
    // screen coordinates are pixels of the target.
    // The ray through a viewport point, from the near plane.
    Ray viewportPointToRay(Vector3 viewport) const;
    Ray screenPointToRay(Vector3 screen) const;
    // x, y in viewport units; z the distance in front of the camera along its view axis.
    Vector3 worldToViewportPoint(Vector3 world) const;
    Vector3 worldToScreenPoint(Vector3 world) const;
    // The world point at viewport (x, y) and z world units in front of the camera.
    Vector3 viewportToWorldPoint(Vector3 viewport) const;
    Vector3 screenToWorldPoint(Vector3 screen) const;
    Vector3 screenToViewportPoint(Vector3 screen) const;
    Vector3 viewportToScreenPoint(Vector3 viewport) const;

    // Renders this camera now, with all its hooks, into its target.
    void render();

    void onEnable() override;
    void onDisable() override;

private:
    float customAspectValue_ = 1.0f;
    bool customAspect_ = false;
    Matrix4x4 customProjectionValue_;
    bool customProjection_ = false;
    Matrix4x4 customWorldToCameraValue_;
    bool customWorldToCamera_ = false;
    Matrix4x4 customCullingValue_;
    bool customCulling_ = false;
};

}  // namespace lurk::engine
