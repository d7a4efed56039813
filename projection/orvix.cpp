// Orvix: settings, shader choice and resource checks, lifecycle, and the per-frame camera set-up.

#include "projection/orvix.h"

#include <cmath>
#include <memory>

#include "engine/core/log.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/quality_settings.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "projection/orvix_frustum_updater.h"
#include "projection/orvix_toolkit.h"

namespace lurk::projection {

using engine::Camera;
using engine::Log;
using engine::Matrix4x4;
using engine::Vector3;

namespace {
constexpr float kDefaultTimeStep = 0.016666668f;  // 1/60 s, until two refreshes were measured
}  // namespace

Orvix::Orvix() {
    textureName_.reserve(96);
}
Orvix::~Orvix() = default;

void Orvix::fields(engine::FieldVisitor& v) {
    v("projectionType", projectionType);
    v("fieldOfView", fieldOfView);
    v("fieldOfViewSetting", fieldOfViewSetting);
    v("intensity", intensity);
    v("isAdaptiveAutomatic", isAdaptiveAutomatic);
    v("adaptivePower", adaptivePower);
    v("adaptiveTolerance", adaptiveTolerance);
    v("adaptiveReferenceUp", adaptiveReferenceUp);
    v("obliqueBias", obliqueBias);
    v("obliqueZeroDistance", obliqueZeroDistance);
    v("perspectiveOffset", perspectiveOffset);
    v("orthographicSize", orthographicSize);
    v("renderSizeFactor", renderSizeFactor);
    v("projectionPrecision", projectionPrecision);
    v("viewportRect", viewportRect);
    v("filterMode", filterMode);
    v("filterSharpen", filterSharpen);
    v("renderTextureDepthBits", renderTextureDepthBits);
    v("projectionWireframe", projectionWireframe);
    v("screenshotRenderSizeFactor", screenshotRenderSizeFactor);
    v("screenshotPassCount", screenshotPassCount);
    v("screenshotPassImproveSSAA", screenshotPassImproveSSAA);
    v("screenshotWidth", screenshotWidth);
    v("screenshotHeight", screenshotHeight);
    // The shaders by the names their files declare; the shader cache owns them, so the
    // handles visited here own nothing.
    const auto shaderField = [&v](std::string_view name, engine::Shader*& shader) {
        // The aliasing constructor with an empty owner gives a handle that points at the shader
        // but counts no reference, so its destruction frees nothing. A visitor may replace the
        // handle; only the raw pointer is kept, so the shader must be kept alive elsewhere.
        std::shared_ptr<engine::Shader> handle(std::shared_ptr<void>(), shader);
        v(name, handle);
        shader = handle.get();
    };
    shaderField("shaderOverSampling", shaderOverSampling);
    shaderField("shaderStereoShapeProj", shaderStereoShapeProj);
    shaderField("shaderVorlaneFishEye", shaderVorlaneFishEye);
}

// --- Hooks -------------------------------------------------------------------------------------

void Orvix::onEnable() {
    lastPreCull = world().clock().now();
    renderingTimeStep = kDefaultTimeStep;
    // The order matters: this finds the camera that the calls below work on, and zeroes rtW and
    // rtH through RefreshShader. ResetCameraSettings then clears what an earlier projection type
    // left on the camera, such as moved clip planes, before RefreshViewport sets it up afresh.
    RefreshEffect();
    MultipleCameraQuickFixRefresh();
    MultipleCameraQuickFix();
    ResetCameraSettings();
    RefreshViewport();
}

void Orvix::start() {
    lastPreCull = world().clock().now();
    renderingTimeStep = kDefaultTimeStep;
    projectionBias = {0.0f, 0.0f};
    // The camera may have been added after this component: look for it again.
    RefreshEffect();
    MultipleCameraQuickFixRefresh();
}

void Orvix::onValidate() {
    if (isActiveAndEnabled()) {
        onEnable();
    } else {
        RefreshEffect();
        RefreshViewport();
    }
}

void Orvix::lateUpdate() {
    const int oldW = lastCamPixelW;
    const int oldH = lastCamPixelH;
    ComputeFinalViewportSize(lastCamPixelW, lastCamPixelH);
    if (lastCamPixelW != oldW || lastCamPixelH != oldH) MultipleCameraQuickFixRefresh();
    MultipleCameraQuickFix();
}

void Orvix::onPreCull() {
    if (!isActiveAndEnabled()) return;
    // With an active frustum updater the refresh runs from the updater's own pre-cull hook.
    if (OrvixFrustumUpdater* updater = frustumUpdater.get();
        updater && updater->isActiveAndEnabled() && !updater->canCallPrecull) {
        return;
    }
    const engine::WallTime now = world().clock().now();
    // The step runs from one refresh to the next; when an early return above is taken, neither
    // renderingTimeStep nor lastPreCull changes.
    renderingTimeStep = static_cast<float>(engine::secondsBetween(lastPreCull, now));
    lastPreCull = now;
    RefreshViewport();
}

void Orvix::onPreRender() {
    Camera* c = cam.get();
    if (!c || projectionType != OrvixType::PseudoOrthographic || prelockNearPlane == 0.0f) return;
    // The eye moved back by perspectiveOffset, so the near plane moves out by as much.
    c->nearClipPlane += perspectiveOffset;
    c->setProjectionMatrix(Matrix4x4::perspective(fieldOfViewY,
                                                  static_cast<float>(rtW) / static_cast<float>(rtH),
                                                  c->nearClipPlane, c->farClipPlane));
}

void Orvix::onDisable() {
    ResetCameraSettings();
    // A texture locked in this camera frame would otherwise stay the camera's target, and the
    // camera would go on drawing into it while nothing composes it; a pending multi-camera fix
    // would leave the camera's viewport widened.
    if (orvixTex) {
        UnlockTemporary();
    } else if (multipleCameraQuickFixEnable) {
        MultipleCameraQuickFixReset();
    }
}

void Orvix::onDestroy() {
    if (orvixTex) UnlockTemporary();
    orvixMaterial.reset();
    projMesh.reset();
}

// --- Shader choice and resource checks ---------------------------------------------------------

void Orvix::RefreshEffect() {
    cam = getComponent<Camera>();
    frustumUpdater = getComponent<OrvixFrustumUpdater>();
    if (OrvixFrustumUpdater* updater = frustumUpdater.get()) {
        updater->orvix = this;
        updater->canCallPrecull = false;
    }
    if (RefreshShader()) RefreshMSAA();
}

bool Orvix::RefreshShader() {
    // Forces the next viewport check to recompute the sizes and rebuild the mesh.
    rtW = 0;
    rtH = 0;
    if (projMesh) projMesh->clear();
    orvixShader = GetShader(projectionType);
    if (!orvixShader) {
        Log::error("Orvix Shader not found or not recognized for " + nameOf(projectionType) +
                   " projection.");
        return false;
    }
    return CheckResources();
}

engine::Shader* Orvix::GetShader(OrvixType type) {
    switch (type) {
        case OrvixType::Pannini:
        case OrvixType::AdaptivePannini:
        case OrvixType::Stereospherical:
            return shaderStereoShapeProj;
        case OrvixType::SimpleOversampling:
        case OrvixType::ObliqueOrthographic:
        case OrvixType::PseudoOrthographic:
            return shaderOverSampling;
        case OrvixType::VorlaneBuiltinFisheye:
            return shaderVorlaneFishEye;
    }
    Log::info("Unknown Orvix Projection Type");
    return nullptr;
}

bool Orvix::CheckResources() {
    // A raw value of 0 switches the projection off without a message, whereas the failures below
    // log at each call, and RefreshViewport calls this at each refresh.
    if (static_cast<std::int32_t>(projectionType) == 0) {
        isSupported = false;
        return false;
    }
    isSupported = true;
    if (!engine::Graphics::supportsImageEffects()) {
        Log::error("Orvix : current system doesn't supports ImageEffects.");
        isSupported = false;
    } else if (!orvixShader) {
        Log::error("Missing Orvix shader");
        isSupported = false;
    } else if (!orvixShader->isSupported()) {
        Log::error("Orvix shader isn't supported on this platform.");
        isSupported = false;
    } else {
        if (!orvixMaterial) {
            orvixMaterial = std::make_unique<engine::Material>(orvixShader);
            orvixMaterial->hideFlags = engine::HideFlags::HideAndDontSave;
        } else {
            // The material is kept and given the current shader, so a pointer from OrvixMaterial()
            // stays valid across a change of projection type.
            orvixMaterial->setShader(orvixShader);
        }
        return true;
    }
    // The component stays enabled: the projection is off and the image is copied through.
    Log::warning("Orvix has been disabled as it's not supported on the current platform.");
    return false;
}

void Orvix::RefreshMSAA() {
    if (cam && targetTexture) {
        rtMSAA = targetTexture->antiAliasing();
    } else {
        const int samples = engine::QualitySettings::current().antiAliasing;
        rtMSAA = samples >= 2 ? samples : 1;
    }
}

// --- The refresh of each camera frame ---------------------------------------------------------

void Orvix::RefreshViewport() {
    if (!CheckResources()) return;
    // A disabled component has no image hook to give the camera back: it sets nothing up (a
    // validation while disabled would otherwise leave the camera held). Its activation refreshes
    // the sizes again.
    if (!isActiveAndEnabled()) return;
    CheckViewportSize();
    Camera* c = cam.get();
    if (c && c->isActiveAndEnabled() && c->rect.width > 0.0f && c->rect.height > 0.0f) {
        LockTemporary();
    }
}

void Orvix::SetUpCamera(bool sizesChanged) {
    Camera* c = cam.get();
    if (!c) return;
    const float f0 = fieldOfViewY;
    // The camera always renders the whole temporary texture.
    c->rect = {0.0f, 0.0f, 1.0f, 1.0f};
    const float aspect = static_cast<float>(rtW) / static_cast<float>(rtH);
    ComputeFieldOfViewY(aspect);
    c->fieldOfView = fieldOfViewY;

    // A perspective matrix needs non-empty sides, a near plane above 0 and a far plane beyond it.
    // Otherwise the camera keeps the matrices it has, though its rect and fieldOfView are already
    // set and the mesh check below still runs.
    if (rtW >= 1 && rtH >= 1 && c->nearClipPlane > 0.0f && c->farClipPlane > c->nearClipPlane) {
        switch (projectionType) {
            case OrvixType::PseudoOrthographic: {
                if (orthographicSize == 0.0f) break;
                // The planes are saved once per hold: a second refresh before the reset would
                // otherwise save the widened far plane as the camera's own. With a far plane of
                // 1000 and an offset of 2000 the new one is 3000 * 4/3 = 4000.
                if (prelockNearPlane == 0.0f) {
                    prelockFarPlane = c->farClipPlane;
                    prelockNearPlane = c->nearClipPlane;
                    c->farClipPlane = (perspectiveOffset + prelockFarPlane) * 1.3333334f;
                }
                const engine::Transform& t = c->transform();
                const Vector3 eye =
                    t.position() - transform().forward().normalized() * perspectiveOffset;
                c->setWorldToCameraMatrix(
                    Matrix4x4::trs(eye, t.rotation(), Vector3{1.0f, 1.0f, -1.0f}).inverse());
                c->setProjectionMatrix(Matrix4x4::perspective(
                    fieldOfViewY, static_cast<float>(rtW) / static_cast<float>(rtH),
                    c->nearClipPlane, c->farClipPlane));
                // Culling gets a matrix from the moved eye, taken before onPreRender shifts the
                // near plane, so with a positive perspectiveOffset its volume starts nearer the
                // eye than the drawn one.
                c->setCullingMatrix(c->projectionMatrix() * c->worldToCameraMatrix());
                break;
            }
            case OrvixType::ObliqueOrthographic: {
                const float o = c->orthographicSize;
                if (o == 0.0f) break;
                Matrix4x4 p = c->projectionMatrix();
                const float a = c->aspect();
                // The shear is zero at obliqueZeroDistance in front of the camera.
                p.m(0, 2) = obliqueBias.x / (o * a);
                p.m(1, 2) = obliqueBias.y / o;
                // The shear entries are assigned, not added, so they do not build up over
                // refreshes. With obliqueBias.x 1, o 5 and a 2 the shear is 0.1 per unit of depth,
                // and an obliqueZeroDistance of 10 makes this offset 1. A point 10 units ahead has
                // view z -10 and moves by -1 + 1 = 0; one 20 units ahead moves by -1.
                p.m(0, 3) = p.m(0, 2) * obliqueZeroDistance;
                p.m(1, 3) = p.m(1, 2) * obliqueZeroDistance;
                c->setProjectionMatrix(p);
                break;
            }
            default:
                c->setProjectionMatrix(Matrix4x4::perspective(fieldOfViewY, aspect,
                                                              c->nearClipPlane, c->farClipPlane));
                c->setAspect(aspect);
                break;
        }
        if (projectionBias.x != 0.0f || projectionBias.y != 0.0f) {
            // A sub-pixel turn of the whole projection (the screenshot jitter).
            const Matrix4x4 p = c->projectionMatrix();
            // A bias of 1 stands for half a pixel, a pixel's angle being the field divided by the
            // pixel count. For the pitch below, a bias of 0.5 with 60 degrees over 1080 rows gives
            // 0.5 * 0.5 / 1080 * 60 = 0.0139 degrees, a quarter of a row.
            const float yaw =
                OrvixToolkit::GetFovX(*c) * projectionBias.x * (0.5f / static_cast<float>(rtW));
            const float pitch = projectionBias.y * (0.5f / static_cast<float>(rtH)) *
                                (c->fieldOfView * OrvixToolkit::kDeg2Rad);
            const Matrix4x4 r = Matrix4x4::lookAt(
                Vector3::zero(), OrvixToolkit::SpherePoint(pitch, yaw), Vector3::up());
            c->setProjectionMatrix(r * p);
        }
    }
    // The mesh depends on the field and the sizes, so an unchanged frame skips the rebuild. After
    // RefreshShader has zeroed rtW and rtH the size step reports a change, which rebuilds the mesh
    // even when the field is the same.
    if (fieldOfViewY != f0 || sizesChanged) UpdateProjectionMeshes();
}

void Orvix::ComputeFieldOfViewY(float aspect) {
    if (projectionType == OrvixType::PseudoOrthographic) {
        Camera* c = cam.get();
        float d = 0.0f;
        // While the camera is held its live far plane is the widened one, so the middle of the
        // clip range comes from the saved planes; otherwise the field would narrow at the second
        // refresh.
        if (prelockNearPlane != 0.0f) {
            d = prelockNearPlane + prelockFarPlane;
        } else if (c) {
            d = c->nearClipPlane + c->farClipPlane;
        }
        // The field is the one that shows a half-height of orthographicSize at the middle of the
        // clip range, seen from the moved eye. With size 100, offset 2000 and planes 0.3 and 1000
        // it is 2 * atan(100 / 2500.15), about 4.58 degrees.
        fieldOfViewY = std::atan(orthographicSize / (perspectiveOffset + d * 0.5f)) *
                       OrvixToolkit::kRad2Deg * 2.0f;
        return;
    }
    // An empty texture size has no aspect (0 or infinite), from which a horizontal or diagonal
    // field would come out at 180 or 0 degrees: the field stays as it was.
    if (fieldOfViewSetting != FOVSettingType::Vertical && !(aspect > 0.0f && std::isfinite(aspect))) {
        return;
    }
    float fovY = fieldOfViewY;
    switch (fieldOfViewSetting) {
        case FOVSettingType::Vertical:
            fovY = fieldOfView;
            break;
        case FOVSettingType::Horizontal:
            // This is tan(fovY / 2) = tan(fovX / 2) / aspect, written with cotangents. A
            // horizontal 90 degrees at 16:9 gives 2 * atan(0.5625), about 58.7 degrees vertically.
            fovY = 2.0f *
                   OrvixToolkit::ACotan(
                       OrvixToolkit::Cotan(fieldOfView * OrvixToolkit::kDeg2Rad * 0.5f) * aspect) *
                   OrvixToolkit::kRad2Deg;
            break;
        case FOVSettingType::Diagonal:
            fovY =
                OrvixToolkit::GetFovYFromDiagAspect(fieldOfView * OrvixToolkit::kDeg2Rad, aspect) *
                OrvixToolkit::kRad2Deg;
            break;
    }
    // A NaN would spread into the projection matrix and, as it compares unequal to everything,
    // force a mesh rebuild at each refresh. The previous field is kept instead.
    if (!std::isnan(fovY)) fieldOfViewY = fovY;
}

float Orvix::GetIntensityFactor(OrvixType type) const {
    if (type != OrvixType::AdaptivePannini) return 1.0f;
    // The projection fades out as the camera pitches away from the horizon.
    const float b = (1.0f - adaptiveTolerance) * std::cos((180.0f - fieldOfViewY) * 0.008726646f);
    // 0.008726646 is pi / 360, so b equals (1 - adaptiveTolerance) * sin(fieldOfViewY / 2): 0.24 *
    // 0.5 = 0.12 for a tolerance of 0.76 and 60 degrees. A level camera has up.y 1 and gets a = 1;
    // up.y 0.56 gives 0.44 / 0.88 = 0.5. The absolute value makes an upside-down camera count the
    // same.
    const float a = (std::fabs(transform().up().y) - b) / (1.0f - b);
    // This also keeps a negative base from pow, which gives NaN for a fractional exponent.
    if (a <= 0.0f) return 0.0f;
    // As cos(2x) = 1 - 2 sin(x)^2, this curve is a squared: a = 0.5 gives 0.25, where the other
    // branch with a power of 3.8 gives about 0.07.
    if (isAdaptiveAutomatic) return 0.5f - std::cos(2.0f * std::asin(a)) * 0.5f;
    return std::pow(a, adaptivePower);
}

void Orvix::ResetCameraSettings() {
    Camera* c = cam.get();
    if (!c) return;
    // prelockNearPlane doubles as the flag for held planes, which works because SetUpCamera saves
    // only a near plane above 0. Clearing it makes a second call leave the planes alone and lets
    // the next set-up save them again.
    if (prelockNearPlane != 0.0f) {
        c->nearClipPlane = prelockNearPlane;
        c->farClipPlane = prelockFarPlane;
        prelockNearPlane = 0.0f;
        prelockFarPlane = 0.0f;
    }
    // These calls drop the overrides made by SetUpCamera. The rect and fieldOfView written there
    // are not restored here.
    c->resetAspect();
    c->resetWorldToCameraMatrix();
    c->resetProjectionMatrix();
    c->resetCullingMatrix();
}

// --- Properties --------------------------------------------------------------------------------

bool Orvix::IsInit() const {
    return cam.get() != nullptr;
}

engine::Rect Orvix::PixelRect() const {
    int w = 0;
    int h = 0;
    ComputeFinalViewportSize(w, h);
    const auto fw = static_cast<float>(w);
    const auto fh = static_cast<float>(h);
    return {viewportRect.x * fw, viewportRect.y * fh, viewportRect.width * fw,
            viewportRect.height * fh};
}

bool Orvix::IsNonLinearProjection() const {
    return projectionType == OrvixType::VorlaneBuiltinFisheye ||
           projectionType == OrvixType::Pannini || projectionType == OrvixType::AdaptivePannini ||
           projectionType == OrvixType::Stereospherical;
}

bool Orvix::IsOrthographicProjection() const {
    return projectionType == OrvixType::ObliqueOrthographic ||
           projectionType == OrvixType::PseudoOrthographic;
}

float Orvix::Aspect() const {
    const Camera* c = cam.get();
    return c ? c->aspect() : 1.0f;
}

float Orvix::AdaptivePanniniAngle() const {
    const Camera* c = cam.get();
    const engine::Transform& t = c ? c->transform() : transform();
    return std::asin(t.forward().normalized().y);
}

bool Orvix::IsDestinationRenderTexture() const {
    // The size ratio counts only while a texture is locked. A base width of 1920 rendered at 3840
    // gives 2 and needs resampling; a ratio of 1 with SimpleOversampling and a viewport at the
    // origin does with a copy.
    return (orvixTex && static_cast<float>(rtW) / static_cast<float>(rtBaseW) != 1.0f) ||
           projectionType != OrvixType::SimpleOversampling || viewportRect.x != 0.0f ||
           viewportRect.y != 0.0f;
}

OrvixFrustumUpdater* Orvix::FrustumUpdater() const {
    return frustumUpdater.get();
}

}  // namespace lurk::projection
