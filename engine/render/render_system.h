#pragma once

// The renderer of a world: a WorldSystem that renders every enabled camera in depth order after
// the late frame ticks, presents the frame, and ages the temporary texture pool at the end of
// the frame. Add it to a world once a device exists:
//
//   auto made = createDevice(DeviceKind::Gles, {.screenWidth = 640, .screenHeight = 360});
//   world.addSystem(std::make_unique<RenderSystem>());
//
// With the null device everything runs (hooks, the pool, targets) but nothing is drawn.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/debug_draw.h"
#include "engine/render/shader.h"
#include "engine/scene/world.h"

namespace lurk::engine {

class Camera;
class Light;
class Material;
class MeshRenderer;
class RenderSettings;
class RenderTexture;

class RenderSystem final : public WorldSystem {
public:
    RenderSystem();
    ~RenderSystem() override;

    void render(World& world) override;
    void endFrame(World& world) override;
    // After every other system: cameras see the frame's final placements.
    int order() const override { return 1000; }
    // Opens its own profiler stages: each camera's scene and image effects, and presenting.
    std::string_view profileName() const override { return ""; }

    // Renders one camera now, with all its hooks, into its target.
    void renderCamera(Camera& camera);

    // Whether render() presents the frame to the screen after the cameras. Default: true.
    bool presentEachFrame = true;
    // Whether a camera that needs "_CameraDepthTexture" and draws into a single-sampled texture
    // with depth hands out that texture's depth instead of drawing the scene a second time in
    // a depth pass. Default: true; false draws the depth pass always (comparisons).
    bool shareDepthWithTarget = true;
    // Whether a renderer wholly hidden behind one drawn opaque box (a wall, a floor, a door) as
    // the camera sees it is left out of the camera's frame: it would change no pixel and no
    // depth. Default: true; false draws it all the same (comparisons).
    bool cullHiddenRenderers = true;
    // Whether a renderer is drawn through its shader's pass for its local lights (`@locallights`,
    // Shader::localLightPass), which does only the work they need, instead of pass 0: in the
    // scene of a camera whose viewport has at least localLightVariantMinPixels pixels (below
    // that the program switches cost more than the shading saved). Default: true; false draws
    // pass 0 always (comparisons).
    bool useLocalLightVariants = true;
    long long localLightVariantMinPixels = 512 * 288;
    // Whether an image hook may hand its last additive step (an image plus a texture) on to a
    // next hook that takes it, instead of drawing the sum (see image_chain.h). The picture
    // differs by filtering and rounding only. Default: true; false draws every sum where its
    // producer runs (comparisons).
    bool foldAdditiveLayers = true;
    // Ambient light of the simple lit shader, unless a RenderSettings component is active.
    Color ambientLight{0.25f, 0.25f, 0.28f, 1.0f};
    // Point and spot lights the lit shader takes per renderer: those whose range reaches the
    // renderer's world bounds, nearest the camera first (measured to the edge of their range).
    static constexpr int kMaxLocalLights = kMaxLocalLightSlots;

    const std::vector<Camera*>& cameras() const { return cameras_; }
    std::size_t framesRendered() const { return framesRendered_; }

private:
    friend class Camera;
    friend class MeshRenderer;
    friend class Light;
    friend class DebugDraw;
    friend class RenderSettings;

    void addCamera(Camera& c);
    void removeCamera(Camera& c);
    void addRenderer(MeshRenderer& r);
    void removeRenderer(MeshRenderer& r);
    void addLight(Light& l);
    void removeLight(Light& l);
    void addSettings(RenderSettings& s);
    void removeSettings(RenderSettings& s);

    // A renderer the camera draws in this camera frame.
    struct DrawItem {
        MeshRenderer* renderer = nullptr;
        Material* material = nullptr;  // its own, else the default lit one
        Matrix4x4 model;
        Bounds bounds;              // world space
        float distance = 0.0f;      // squared, from the camera to the nearest point of `bounds`
        std::uint32_t index = 0;    // place in renderers_
        bool opaque = false;        // writes and tests depth, blends nothing
    };

    // A drawn box that hides whatever lies wholly behind it as the camera sees it.
    struct Occluder {
        Matrix4x4 worldToLocal;
        Vector3 eye;     // the centre of projection, in the box's local space
        Vector3 lo, hi;  // the box in local space, a little inside the mesh's own
        const MeshRenderer* renderer = nullptr;
    };

    // Fills drawList_ with the renderers in the camera's mask and frustum that no box in front
    // of them hides: the opaque ones nearest first, then the others in the order they were
    // added.
    void collectDrawList(const Camera& camera, const Matrix4x4& viewProjection);
    // Leaves out of drawList_ every depth-tested renderer whose bounds lie wholly in the shadow
    // of one drawn opaque box as seen from the centre of projection: each of its pixels is
    // covered by that box's nearer face, so it changes neither colour nor depth.
    void cullHidden(const Matrix4x4& viewProjection);
    // Draws drawList_, each with its own material or all with `override`; with `lightVariants`
    // each renderer through its shader's pass for its local lights (Shader::localLightPass).
    void drawScene(const Matrix4x4& view, const Matrix4x4& projection, Material* override,
                   bool lightVariants);
    // Adds to the depth buffer, colour untouched, the listed renderers whose material writes
    // no depth.
    void drawDepthOfDepthlessRenderers(const Matrix4x4& view, const Matrix4x4& projection);
    void drawDebugLines(const Matrix4x4& view, const Matrix4x4& projection);
    void setLightGlobals(const Camera& camera);
    // Sets the local light globals to the lights that reach `bounds` (all of the camera's
    // nearest when null), nearest the camera first; returns how many, and in `spots` (when
    // given) whether any of them is a spot light.
    int setLocalLights(const Bounds* bounds, bool* spots = nullptr);
    // From now on the local light globals are written whole at the next setLocalLights.
    void forgetLocalLightSlots();

    std::vector<Camera*> cameras_;
    std::vector<Camera*> order_;  // scratch for sorting, kept to avoid a per-frame allocation
    std::vector<MeshRenderer*> renderers_;
    std::vector<Light*> lights_;
    // Per camera frame, kept to avoid per-frame allocations: what it draws, and its point and
    // spot lights ordered by their distance from the camera to the edge of their range.
    std::vector<DrawItem> drawList_;
    std::vector<Occluder> occluders_;
    // A point or spot light of the camera frame, with the globals the lit shader reads for it
    // worked out once per camera frame instead of once per renderer it reaches.
    struct LocalLight {
        float score = 0.0f;  // distance from the camera to the edge of its range
        Vector3 position;
        float reachSquared = 0.0f;  // of its range with the slack of the reach test
        Vector4 shaderPosition;     // "_LocalLightPosition<i>"
        Color color;                // "_LocalLightColor<i>"
        Vector4 spot;               // "_LocalLightSpot<i>"
        bool isSpot = false;
    };
    std::vector<LocalLight> localLights_;
    // What the local light globals hold while a scene is drawn: per slot, the place in
    // localLights_ of its light, kEmptySlot for zeros, kUnknownSlot when not known (then it is
    // written); and the count. Consecutive renderers share most of their lights, and a slot
    // that already holds the light is not written again.
    static constexpr int kEmptySlot = -1;
    static constexpr int kUnknownSlot = -2;
    std::array<int, kMaxLocalLights> slotLights_{};
    int slotCount_ = kUnknownSlot;
    std::vector<RenderSettings*> settings_;  // enabled ones; the last is in use
    std::vector<DebugLine> debugLines_;
    // Image hooks of the camera being rendered, one list per nesting level of renderCamera
    // (at most 9, see its depth check).
    std::array<std::vector<Component*>, 9> effectLists_;
    std::size_t framesRendered_ = 0;
    int depth_ = 0;  // nesting of renderCamera (a hook may render another camera)
};

}  // namespace lurk::engine
