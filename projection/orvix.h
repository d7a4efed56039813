#pragma once

// Orvix: the projection camera. It sits on a camera's scene object and, each camera frame, makes
// the camera render the scene into an oversized temporary render texture with a perspective
// chosen for the projection type, then redraws that image onto its own target (targetTexture,
// or the screen) through the projection: a plain resampling, the built-in fisheye, a Pannini or
// adaptive Pannini cylinder, a stereographic sphere, or an oblique or pseudo-orthographic view.
//
//   auto& orvix = cameraObject.addComponent<Orvix>();   // after the Camera
//   assignDefaultShaders(orvix);                        // projection/projection_components.h
//   orvix.projectionType = OrvixType::Pannini;
//   world.validate(orvix);                              // a designer edit: re-select the shader
//
// One camera frame, in the engine's order:
//   lateUpdate    viewport-size watch and the multi-camera fix (orvix_multi_camera.cpp);
//   onPreCull     RefreshViewport: resource check, size step (orvix_sizing.cpp), camera set-up
//                 (orvix.cpp), lock of a pool texture as the camera's target;
//   onPreRender   the pseudo-orthographic near-plane shift;
//   (the camera renders the scene into the temporary texture)
//   onRenderImage the composition (orvix_composition.cpp), then the camera gets its own
//                 settings back and the texture goes back to the pool.
// The mappings that follow the projection (picking) are in orvix_mapping.cpp, the projection
// meshes in orvix_meshes.cpp.
//
// The component reports only through the engine log with fixed texts, and throws only the
// not-implemented failure of the mappings for types that have none. It owns its material and
// mesh (hidden, never saved); the temporary texture belongs to the engine's pool and is held
// for one camera frame at most. The steady-state frame allocates nothing on the heap besides
// the pool's textures.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "engine/core/time.h"
#include "engine/math/math.h"
#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/fields.h"
#include "projection/mesh_viewport_coverage.h"
#include "projection/orvix_enums.h"

namespace lurk::engine {
class Material;
class Mesh;
class RenderTexture;
class Shader;
}  // namespace lurk::engine

namespace lurk::projection {

class OrvixFrustumUpdater;

class Orvix : public engine::Component {
public:
    // --- Constants -----------------------------------------------------------------------
    static constexpr int MaxRenderTextureSize = 16384;  // longest side of the temporary texture
    // Bounds offered to whoever edits the settings; the component enforces only the size clamp
    // of the temporary texture and the cap of the automatic factor.
    static constexpr float MinRenderSizeFactor = 0.1f;
    static constexpr float MaxRenderSizeFactor = 12.0f;
    static constexpr int MinProjectionPrecision = 4;
    static constexpr int MaxProjectionPrecision = 250;
    static constexpr float observerFarClipPlane = 64.0f;
    static constexpr int multipleCameraQuickFixMaxCameras = 128;

    // --- Designer settings, in the order a designer meets them ------------------------------
    OrvixType projectionType = OrvixType::SimpleOversampling;
    // Field of view of the source render along `fieldOfViewSetting`; not used by
    // PseudoOrthographic. [Units: degrees] [Limit: 0 < fov < 180]
    float fieldOfView = 80.0f;
    FOVSettingType fieldOfViewSetting = FOVSettingType::Vertical;
    // Strength of the projection: the observer's distance behind the surface's centre, in
    // surface radii. [Limit: 0 = no projection, up to 1 for a full Pannini]
    float intensity = 1.0f;
    bool isAdaptiveAutomatic = false;  // curve of the adaptive intensity factor
    float adaptivePower = 3.8f;        // exponent of the non-automatic adaptive curve
    float adaptiveTolerance = 0.76f;   // [Limit: 0 to 1]
    engine::Vector3 adaptiveReferenceUp{0.0f, 1.0f, 0.0f};  // stored; no operation reads it
    // ObliqueOrthographic: shear per unit of depth, and the depth at which it is zero.
    engine::Vector2 obliqueBias{0.0f, 0.0f};
    float obliqueZeroDistance = 0.0f;  // [Units: world units]
    // PseudoOrthographic: how far the perspective eye moves back behind the camera, and the
    // half-height of the view at the middle of the clip range (0 switches the set-up off).
    float perspectiveOffset = 2000.0f;  // [Units: world units]
    float orthographicSize = 100.0f;    // [Units: world units]
    // Linear oversampling factor of the temporary texture. [Limit: 0.1 to 12 offered]
    float renderSizeFactor = 1.0f;
    // Cells along each side of the projection mesh. [Limit: 4 to 250 offered]
    int projectionPrecision = 32;
    // Final destination of the composed image; none means the screen. Not owned.
    engine::RenderTexture* targetTexture = nullptr;
    // Part of the final target that receives the image, normalised.
    engine::Rect viewportRect{0.0f, 0.0f, 1.0f, 1.0f};
    OrvixFilterMode filterMode = OrvixFilterMode::SimpleBilinear;
    float filterSharpen = 1.414f;  // its reciprocal is the sub-sample distance
    RenderTextureDepthBitCount renderTextureDepthBits = RenderTextureDepthBitCount::DepthStencil24;
    bool projectionWireframe = false;
    // Offscreen screenshots.
    float screenshotRenderSizeFactor = 1.0f;
    ScreenshotPassCount screenshotPassCount = ScreenshotPassCount::Normal;
    bool screenshotPassImproveSSAA = true;
    int screenshotWidth = 1920;   // [Units: pixels]
    int screenshotHeight = 1080;  // [Units: pixels]
    // The projection shaders, referenced (the shader cache owns them): "Hidden/Orvix/OverSampling"
    // for SimpleOversampling, ObliqueOrthographic and PseudoOrthographic,
    // "Hidden/Orvix/StereoShapeProj" for the mesh types, "Hidden/Orvix/VorlaneFishEye" for the
    // fisheye. Scene files name them ("shaderStereoShapeProj": "Hidden/Orvix/StereoShapeProj");
    // code uses assignDefaultShaders().
    engine::Shader* shaderOverSampling = nullptr;
    engine::Shader* shaderStereoShapeProj = nullptr;
    engine::Shader* shaderVorlaneFishEye = nullptr;

    // The counter of the multi-camera fix, shared by every Orvix: fixes applied since the last
    // reset. [Limit: 0 to 128]
    static inline int multipleCameraQuickFixId = 0;

    Orvix();
    ~Orvix() override;

    std::string_view typeName() const override { return "Orvix"; }
    // Every designer setting above but targetTexture, which scene files cannot name.
    void fields(engine::FieldVisitor& v) override;

    // --- Hooks, in frame order -----------------------------------------------------------
    void onEnable() override;
    void start() override;
    void onValidate() override;
    void lateUpdate() override;
    void onPreCull() override;
    void onPreRender() override;
    // Composes `source` onto targetTexture or the screen; `destination` is not written.
    void onRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;
    // True where the composition draws the projection mesh with the plain sampling pass (point
    // or bilinear): it then adds a pending additive layer at the painter uv where it samples
    // the source, in the same draw.
    bool takesAdditiveLayer() const override;
    void onDisable() override;
    void onDestroy() override;

    // --- Settings, state and lifecycle (orvix.cpp) ---------------------------------------
    // Re-reads the camera and the frustum updater and re-selects the shader.
    void RefreshEffect();
    // Selects the shader for projectionType, then runs the resource check.
    bool RefreshShader();
    engine::Shader* GetShader(OrvixType type);
    void RefreshMSAA();
    // The resource check; sets isSupported.
    bool CheckResources();
    // The refresh of each camera frame: resource check, viewport check, texture lock.
    void RefreshViewport();
    // Sets fieldOfViewY from the settings. [aspect: width / height]
    void ComputeFieldOfViewY(float aspect);
    // 1 for every type but AdaptivePannini, whose projection fades out as the camera pitches.
    float GetIntensityFactor(OrvixType type) const;
    // Returns the camera to its own clip planes and automatic matrices.
    void ResetCameraSettings();

    // --- Render target sizing and temporary textures (orvix_sizing.cpp) ---------------------
    // Size in pixels of the final target. [Units: pixels]
    void ComputeFinalViewportSize(int& w, int& h) const;
    // The size step, then the camera set-up.
    void CheckViewportSize();
    // Takes a pool texture of rtW x rtH and makes it the camera's target.
    void LockTemporary();
    // Gives the locked texture back and clears the camera's target; true when one was locked.
    bool UnlockTemporary();
    // Sets renderSizeFactor to the centre scaling raised to `beautify_power`.
    void AutoRenderSizeFactor(float beautify_power);
    void AutoOversamplingFactor() { AutoRenderSizeFactor(1.0f); }
    void AutoProjectionPrecision();

    // --- Projection meshes (orvix_meshes.cpp) -----------------------------------------------
    // Recomputes widthAperture and rebuilds the mesh for the mesh types.
    void UpdateProjectionMeshes();
    // The projection's magnification at the image centre relative to the painter camera. The
    // argument is not used.
    float GetStereoProjectionCenterScaling(float _intensity = 1.0f);

    // --- Screen composition (orvix_composition.cpp) -----------------------------------------
    // Draws the composition with material pass `pass` into the target and viewport set;
    // `withLayer`: the mesh path's pass 0 adding the additive layer bound on the material.
    void DrawScreen(int pass, bool withLayer = false);
    // Refreshes the viewport, then renders the camera once with all its hooks.
    void Render();

    // --- Offscreen rendering and screenshots (orvix_screenshot.cpp) ---------------------------
    // Renders the camera through the projection into `tex` (not owned), `pass_count` times,
    // with the temporary texture at `render_size_factor` times tex's size; with
    // `passes_call_update` the object's "FixedUpdate", "Update" and "LateUpdate" handlers run
    // before each render. The component's settings and the camera's viewport come back as they
    // were, the camera without a target; when a texture was locked before the call, the refresh
    // runs again so the camera stays locked for the rest of its frame.
    void RenderToTexture(engine::RenderTexture* tex, float render_size_factor, int pass_count,
                         bool passes_call_update);
    // The current renderSizeFactor, one pass, no tick handlers.
    void RenderToTexture(engine::RenderTexture* tex);
    // Renders a screenshotWidth x screenshotHeight image (jittered and averaged when
    // screenshotPassImproveSSAA and screenshotPassCount ask for it) and writes it as a 24-bit
    // RGB PNG at `path`, replacing a file there. Returns the file error, or an error when the
    // render texture of that size cannot be created (logged; no file then). Leaves
    // ProjectionBias at (0, 0).
    std::error_code OffsreenScreenshot(const std::filesystem::path& path);
    // The jitter of pass `sample_idx` for screenshotPassCount; (0, 0) for Normal, for a value
    // without a pattern and (with an error logged) for an index outside the pattern.
    engine::Vector2 GetScreenshotMultipassBiasPattern(int sample_idx) const;

    // --- Ray and point mapping (orvix_mapping.cpp) ------------------------------------------
    // A viewport point ((0, 0) lower left of the component's viewport) to the world ray that
    // the projection shows there. Throws engine::NotImplementedError for the types without a
    // mapping while the component is active and enabled.
    engine::Ray ViewportPointToRay(engine::Vector2 vp_pos);
    engine::Ray ViewportPointToRay(engine::Vector2 vp_pos, OrvixType proj_type);
    // A world point to (viewport x, viewport y, depth in the camera's frame).
    engine::Vector3 WorldToViewportPoint(engine::Vector3 w_pos);
    engine::Vector3 WorldToViewportPoint(engine::Vector3 w_pos, OrvixType proj_type);
    // A pixel of the final target to the world ray shown there. [Units: pixels]
    engine::Ray ScreenPointToRay(engine::Vector2 screen_position);

    // --- Multi-camera fix (orvix_multi_camera.cpp) ------------------------------------------
    void MultipleCameraQuickFixRefresh();
    void MultipleCameraQuickFix();
    void MultipleCameraQuickFixReset();

    // --- Properties ----------------------------------------------------------------------
    float oversamplingFactor() const { return renderSizeFactor; }
    void setOversamplingFactor(float factor) { renderSizeFactor = factor; }
    bool IsResolutionSupported() const { return isResolutionSupported; }
    bool IsInit() const;
    float IntensityFactor() const { return GetIntensityFactor(projectionType); }
    int RenderTargetWidth() const { return rtW; }
    int RenderTargetHeight() const { return rtH; }
    int RenderTargetMSAA() const { return rtMSAA; }
    // viewportRect scaled by the final viewport size. [Units: pixels]
    engine::Rect PixelRect() const;
    bool IsNonLinearProjection() const;
    bool IsOrthographicProjection() const;
    float FieldOfViewY() const { return fieldOfViewY; }  // [Units: degrees]
    float Aspect() const;
    float ObserverFOV() const { return observerFOV; }  // [Units: degrees]
    // Source samples per final pixel at the screen centre.
    float ProjectionMaxPixelScaling();
    float MinPixelSampleCount();
    void SetMinPixelSampleCount(float count);
    float ScreenshotMinPixelSampleCount();
    void SetScreenshotMinPixelSampleCount(float count);
    float RenderingTimeStep() const { return renderingTimeStep; }  // [Units: s]
    engine::Vector2 ProjectionBias() const { return projectionBias; }
    void SetProjectionBias(engine::Vector2 bias) { projectionBias = bias; }
    bool CamSettingsLocked() const { return prelockNearPlane != 0.0f; }
    // The camera's pitch: arc sine of the y of its normalised forward. [Units: radians]
    float AdaptivePanniniAngle() const;
    // Whether a composition is needed (false: a plain copy does).
    bool IsDestinationRenderTexture() const;

    // --- Read-only views of the private state, for tools and tests ----------------------------
    bool IsSupported() const { return isSupported; }
    engine::Camera* GetCamera() const { return cam.get(); }
    engine::Shader* OrvixShader() const { return orvixShader; }
    engine::Material* OrvixMaterial() const { return orvixMaterial.get(); }
    engine::RenderTexture* OrvixTexture() const { return orvixTex; }
    engine::Mesh* ProjectionMesh() const { return projMesh.get(); }
    float WidthAperture() const { return widthAperture; }  // [Units: radians]
    int RenderBaseWidth() const { return rtBaseW; }
    int RenderBaseHeight() const { return rtBaseH; }
    int LastCamPixelWidth() const { return lastCamPixelW; }
    int LastCamPixelHeight() const { return lastCamPixelH; }
    engine::Rect MultipleCameraQuickFixOldViewport() const {
        return multipleCameraQuickFixOldViewport;
    }
    bool MultipleCameraQuickFixEnabled() const { return multipleCameraQuickFixEnable; }
    OrvixFrustumUpdater* FrustumUpdater() const;

    // Jitter patterns of multi-pass screenshots: unit directions halved for x2 and x4, stored
    // as they are for x8 and x16.
    // clang-format off
    static constexpr std::array<engine::Vector2, 2> screenshotSamplesX2{{
        {0.25f, 0.4330127f}, {-0.25f, -0.4330127f}}};
    static constexpr std::array<engine::Vector2, 4> screenshotSamplesX4{{
        {0.152405f, 0.476206f}, {-0.152405f, -0.476206f}, {-0.476206f, 0.152405f},
        {0.476206f, -0.152405f}}};
    static constexpr std::array<engine::Vector2, 8> screenshotSamplesX8{{
        {-0.067f, 0.01f}, {-0.555f, 0.53f}, {0.955f, -0.96f}, {0.695f, 0.32f}, {0.19f, 0.77f},
        {0.43f, -0.5f}, {-0.333f, -0.71f}, {-0.79f, -0.24f}}};
    static constexpr std::array<engine::Vector2, 16> screenshotSamplesX16{{
        {0.5f, 0.58f}, {0.365f, 0.08f}, {0.035f, 0.8f}, {-0.1f, 0.32f}, {0.09f, -0.725f},
        {-0.055f, -0.26f}, {0.5f, -0.37f}, {0.866f, -0.06f}, {0.985f, -0.56f},
        {0.617f, -0.962f}, {-0.47f, 0.65f}, {-0.855f, 0.95f}, {-0.935f, 0.455f},
        {-0.582f, 0.13f}, {-0.515f, -0.36f}, {-0.37f, -0.894f}}};
    // clang-format on

private:
    // The material pass and source filtering of filterMode at sample ratio `sampleRatio`.
    struct FilterChoice {
        int pass = 0;
        bool setFilter = false;  // false: the source keeps its filtering
        bool bilinear = false;
    };
    FilterChoice ChooseFilter(float sampleRatio) const;
    // Source texels per final pixel along x for the composition.
    float CompositionSampleRatio() const;
    // Whether the composition draws with the projection material (else it blits its source).
    bool ComposesThroughMaterial() const;
    // The size step of CheckViewportSize; true when the sizes changed.
    bool ResizeRenderTarget();
    // The camera set-up of CheckViewportSize, after the size step.
    void SetUpCamera(bool sizesChanged);
    // Observer and painter matrices of a mesh type, as the composition and the mappings share
    // them. Writes observerFOV.
    struct ObserverSetUp {
        engine::Matrix4x4 view;         // V: the observer's view of the surface frame
        engine::Matrix4x4 painterView;  // LookAtRH() or the adaptive tilt T
        float distance = 0.0f;          // d: the observer stands at (0, 0, -d)
    };
    ObserverSetUp SetUpObserver(OrvixType type, float aspect);
    engine::Ray CameraViewportRay(engine::Vector2 vp_pos) const;
    float MappingAspect() const;
    // The painter's direction through a viewport point, in the camera's frame.
    engine::Vector3 PainterViewportDirection(engine::Vector2 vp_pos) const;
    [[noreturn]] void ThrowNotImplemented() const;

    // --- Private state -----------------------------------------------------------------------
    bool isSupported = false;
    engine::Shader* orvixShader = nullptr;
    std::unique_ptr<engine::Material> orvixMaterial;
    engine::RenderTexture* orvixTex = nullptr;  // a pool texture, between lock and unlock
    engine::Ref<engine::Camera> cam;
    int rtBaseW = 0;
    int rtBaseH = 0;
    int rtW = 0;
    int rtH = 0;
    int rtMSAA = 0;
    int lastCamPixelW = 1;
    int lastCamPixelH = 1;
    float widthAperture = 0.0f;  // [Units: radians]
    float fieldOfViewY = 90.0f;  // [Units: degrees]
    float observerFOV = 1.0f;    // [Units: degrees]
    bool isResolutionSupported = true;
    engine::WallTime lastPreCull{};
    float renderingTimeStep = 0.0f;  // [Units: s]
    engine::Vector2 projectionBias{0.0f, 0.0f};
    // The camera's own clip planes while the pseudo-orthographic set-up holds it; 0 = not held.
    float prelockNearPlane = 0.0f;
    float prelockFarPlane = 0.0f;
    std::unique_ptr<engine::Mesh> projMesh;
    // Whether projMesh, as the observer sees it, writes every pixel of the viewport (then the
    // composition clears the depth alone); derived from the mesh and the matrices each frame.
    MeshViewportCoverage meshCoverage_;
    engine::Ref<OrvixFrustumUpdater> frustumUpdater;
    engine::Rect multipleCameraQuickFixOldViewport{0.0f, 0.0f, 1.0f, 1.0f};
    bool multipleCameraQuickFixEnable = false;

    // Scratch kept between frames so that naming the texture allocates nothing once warm.
    std::string textureName_;
};

}  // namespace lurk::projection
