// Orvix: the mappings between the projected image and the world (picking).
//
// Once the image goes through a Pannini, adaptive Pannini or stereospherical projection, the
// camera's own mappings no longer match what is seen. These use the composition's geometry: a
// surface of unit radius centred on the camera (a vertical cylinder, or a sphere), seen by the
// observer from the projection distance d behind its centre through the same matrices.
//
// The toolkit's look-at matrix mirrors x, and so do the painter and observer matrices of the
// composition: a surface point (x, y, z) shows the world direction (-x, y, z) of the camera's
// frame. The mappings undo that mirror, so what they report is what is drawn.

#include <cmath>

#include "engine/core/errors.h"
#include "engine/render/render_texture.h"
#include "engine/render/screen.h"
#include "engine/scene/game_object.h"
#include "projection/matrix2x2.h"
#include "projection/orvix.h"
#include "projection/orvix_toolkit.h"

namespace lurk::projection {

using engine::Camera;
using engine::Matrix4x4;
using engine::Ray;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr float kObserverNearPlane = 0.0625f;

bool isMeshType(OrvixType type) {
    return type == OrvixType::Pannini || type == OrvixType::AdaptivePannini ||
           type == OrvixType::Stereospherical;
}

Matrix4x4 observerProjection(float fovDegrees, float aspect) {
    return Matrix4x4::perspective(fovDegrees, aspect, kObserverNearPlane,
                                  Orvix::observerFarClipPlane);
}

}  // namespace

float Orvix::MappingAspect() const {
    // The aspect the composition drew with (the camera's own is the full target's once the
    // frame has returned it, which differs for a partial viewportRect).
    if (rtW >= 1 && rtH >= 1) return static_cast<float>(rtW) / static_cast<float>(rtH);
    return Aspect();
}

Ray Orvix::CameraViewportRay(Vector2 vp_pos) const {
    if (const Camera* c = cam.get()) return c->viewportPointToRay({vp_pos.x, vp_pos.y, 0.0f});
    return Ray(transform().position(), transform().forward());
}

void Orvix::ThrowNotImplemented() const {
    throw engine::NotImplementedError("Orvix picking in '" + nameOf(projectionType) +
                                      "' isn't implemented.");
}

Ray Orvix::ViewportPointToRay(Vector2 vp_pos) {
    return ViewportPointToRay(vp_pos, projectionType);
}

Ray Orvix::ViewportPointToRay(Vector2 vp_pos, OrvixType proj_type) {
    const OrvixType t = isActiveAndEnabled() ? proj_type : OrvixType::SimpleOversampling;
    if (t == OrvixType::SimpleOversampling) return CameraViewportRay(vp_pos);
    if (!isMeshType(t)) ThrowNotImplemented();
    const float aspect = MappingAspect();
    if (!(GetIntensityFactor(t) * intensity > 0.0f)) return CameraViewportRay(vp_pos);

    const ObserverSetUp s = SetUpObserver(t, aspect);
    const float d = s.distance;
    // The point of the observer's far plane under the viewport point, in the surface's frame
    // (centre at the origin, observer at (0, 0, -d)).
    const Vector3 q = (observerProjection(observerFOV, aspect) * s.view)
                          .inverse()
                          .multiplyPoint({2.0f * vp_pos.x - 1.0f, 2.0f * vp_pos.y - 1.0f, 1.0f});
    Vector3 r;
    if (t == OrvixType::Stereospherical) {
        const Vector3 n = Vector3{q.x, q.y, d + q.z}.normalized();
        // Where the observer's ray meets the unit sphere.
        const float s2 =
            d == 1.0f ? 2.0f * n.z
                      : std::sqrt(1.0f - (d * n.x) * (d * n.x) - (d * n.y) * (d * n.y)) + d * n.z;
        const Vector3 m = n * s2;
        r = {-m.x, m.y, m.z - d};
    } else {
        // Where the observer's ray meets the unit cylinder, then up the ray's slope.
        const Vector2 n = Vector2{q.x, d + q.z}.normalized();
        const float s2 = d * n.y + std::sqrt(1.0f - (d * n.x) * (d * n.x));
        const Vector2 m = n * s2;
        r = {m.x, q.y * m.y / (d + q.z), m.y - d};
        if (t == OrvixType::AdaptivePannini) {
            // Into the pitched camera's frame; the tilt's first row mirrors x.
            r = s.painterView.multiplyPoint(r);
            r.z = std::fabs(r.z);
        } else {
            r.x = -r.x;
        }
    }
    const engine::Transform& tr = transform();
    return Ray(tr.position(), (tr.rotation() * r).normalized());
}

Vector3 Orvix::WorldToViewportPoint(Vector3 w_pos) {
    return WorldToViewportPoint(w_pos, projectionType);
}

Vector3 Orvix::WorldToViewportPoint(Vector3 w_pos, OrvixType proj_type) {
    const OrvixType t = isActiveAndEnabled() ? proj_type : OrvixType::SimpleOversampling;
    const Camera* c = cam.get();
    auto own = [&] { return c ? c->worldToViewportPoint(w_pos) : Vector3{0.5f, 0.5f, 0.0f}; };
    if (t == OrvixType::SimpleOversampling) return own();
    if (!isMeshType(t)) ThrowNotImplemented();
    const float d = GetIntensityFactor(t) * intensity;
    if (!(d > 0.0f)) return own();

    const float aspect = MappingAspect();
    const Vector3 forward = Vector3::forward();
    const Vector3 up = Vector3::up();
    Vector3 l = transform().inverseTransformPoint(w_pos);
    Matrix4x4 view;
    Vector3 u;
    if (t == OrvixType::Stereospherical) {
        view = OrvixToolkit::LookAtRH({0.0f, 0.0f, -d}, forward, up);
        observerFOV = OrvixToolkit::ComputeStereosphericalProjFOV(
                          widthAperture, fieldOfViewY * OrvixToolkit::kDeg2Rad, aspect, -d) *
                      OrvixToolkit::kRad2Deg;
        u = l.normalized();
    } else {
        if (projectionType == OrvixType::AdaptivePannini) {
            const float a = AdaptivePanniniAngle();
            const float centerScaling = GetStereoProjectionCenterScaling();
            // Turned into the level frame of the pitched camera.
            l = Matrix2x2(-a).MultiplyZY(l);
            const float h =
                std::fabs(a) < OrvixToolkit::kHalfPi ? std::tan(a) : engine::sign(a) * 16384.0f;
            view = OrvixToolkit::LookAtRH({0.0f, 0.0f, -d}, {0.0f, h, 1.0f}, up);
            observerFOV = OrvixToolkit::ComputeAdaptivePaniniProjFOV(
                              widthAperture, aspect, -d, GetIntensityFactor(t), centerScaling) *
                          OrvixToolkit::kRad2Deg;
        } else {
            view = OrvixToolkit::LookAtRH({0.0f, 0.0f, -d}, forward, up);
            observerFOV = OrvixToolkit::ComputePaniniProjFOV(widthAperture, aspect, -d) *
                          OrvixToolkit::kRad2Deg;
        }
        // Carried along its horizontal direction onto the unit cylinder.
        const float g = std::sqrt(l.x * l.x + l.z * l.z);
        u = l / g;
    }
    const Vector3 v = (observerProjection(observerFOV, aspect) * view).multiplyPoint(u);
    return {0.5f - 0.5f * v.x, 0.5f + 0.5f * v.y, l.z};
}

Ray Orvix::ScreenPointToRay(Vector2 screen_position) {
    if (projectionType == OrvixType::SimpleOversampling) {
        if (const Camera* c = cam.get()) {
            return c->screenPointToRay({screen_position.x, screen_position.y, 0.0f});
        }
        return CameraViewportRay({0.5f, 0.5f});
    }
    if (!isMeshType(projectionType)) ThrowNotImplemented();
    // The pixel within the rectangle that the composition draws into: viewportRect on the
    // component's target (targetTexture or the screen).
    const float targetW =
        static_cast<float>(targetTexture ? targetTexture->width() : engine::Screen::width());
    const float targetH =
        static_cast<float>(targetTexture ? targetTexture->height() : engine::Screen::height());
    const float x0 = viewportRect.x * targetW;
    const float y0 = viewportRect.y * targetH;
    const float w = viewportRect.width * targetW;
    const float h = viewportRect.height * targetH;
    const Vector2 vp{w > 0.0f ? (screen_position.x - x0) / w : 0.5f,
                     h > 0.0f ? (screen_position.y - y0) / h : 0.5f};
    return ViewportPointToRay(vp, projectionType);
}

}  // namespace lurk::projection
