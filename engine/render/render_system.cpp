#include "engine/render/render_system.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/frame_profiler.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/graphics.h"
#include "engine/render/image_chain.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/quality_settings.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_texture.h"
#include "engine/render/screen.h"
#include "engine/render/shader.h"
#include "engine/render/temporary_pool.h"
#include "engine/scene/game_object.h"

namespace lurk::engine {

namespace {

// Calls `hook` on the camera object's active and enabled components that implement it, in
// component order. Walks by index: a hook may add components.
template <class Fn>
void forEachWithHook(GameObject& object, Hook hook, Fn&& fn) {
    const auto& components = object.components();
    for (std::size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (c->implements(hook) && c->isActiveAndEnabled()) fn(*c);
    }
}

Material* lineMaterial() {
    static std::unique_ptr<Material> material = [] {
        Shader* shader = Shader::find("Hidden/Internal/DebugLines");
        return shader ? std::make_unique<Material>(shader) : nullptr;
    }();
    return material.get();
}

Material* depthMaterial() {
    static std::unique_ptr<Material> material = [] {
        Shader* shader = Shader::find("Hidden/Internal/CameraDepth");
        return shader ? std::make_unique<Material>(shader) : nullptr;
    }();
    return material.get();
}

// The most precise single-channel float format the device can render into, else plain 8-bit.
RenderTextureFormat depthTextureFormat() {
    Device* device = Device::current();
    if (!device) return RenderTextureFormat::RFloat;
    for (auto f : {RenderTextureFormat::RFloat, RenderTextureFormat::RHalf}) {
        if (device->supportsRenderTextureFormat(f)) return f;
    }
    return RenderTextureFormat::ARGB32;
}

// Whether the camera's pixel rectangle is its whole target: then what it renders there is
// exactly its image.
bool coversWhole(const Camera& camera) {
    const Rect r = camera.pixelRect();
    return r.x == 0.0f && r.y == 0.0f && r.width == static_cast<float>(camera.targetWidth()) &&
           r.height == static_cast<float>(camera.targetHeight());
}

Material* defaultMaterial() {
    static std::unique_ptr<Material> material = [] {
        Shader* shader = Shader::find("Lurk/SimpleLit");
        return shader ? std::make_unique<Material>(shader) : nullptr;
    }();
    return material.get();
}

}  // namespace

RenderSystem::RenderSystem() = default;
RenderSystem::~RenderSystem() = default;

void RenderSystem::addCamera(Camera& c) {
    if (std::find(cameras_.begin(), cameras_.end(), &c) == cameras_.end()) cameras_.push_back(&c);
}
void RenderSystem::removeCamera(Camera& c) { std::erase(cameras_, &c); }
void RenderSystem::addRenderer(MeshRenderer& r) { renderers_.push_back(&r); }
void RenderSystem::removeRenderer(MeshRenderer& r) { std::erase(renderers_, &r); }
void RenderSystem::addLight(Light& l) { lights_.push_back(&l); }
void RenderSystem::removeLight(Light& l) { std::erase(lights_, &l); }
void RenderSystem::addSettings(RenderSettings& s) { settings_.push_back(&s); }
void RenderSystem::removeSettings(RenderSettings& s) { std::erase(settings_, &s); }

void RenderSystem::render(World& world) {
    // Shaders that animate read the game time as "_Time": (t / 20, t, 2t, 3t).
    const float t = world.time().time();
    Shader::setGlobalVector("_Time", Vector4{t / 20.0f, t, t * 2.0f, t * 3.0f});
    order_.assign(cameras_.begin(), cameras_.end());
    // Insertion sort by depth: stable like std::stable_sort, without the temporary buffer
    // that std::stable_sort allocates on every call (a frame allocates nothing).
    for (std::size_t i = 1; i < order_.size(); ++i) {
        Camera* camera = order_[i];
        std::size_t j = i;
        for (; j > 0 && order_[j - 1]->depth > camera->depth; --j) order_[j] = order_[j - 1];
        order_[j] = camera;
    }
    for (Camera* camera : order_) {
        // A hook of an earlier camera may have disabled or destroyed this one.
        if (std::find(cameras_.begin(), cameras_.end(), camera) == cameras_.end()) continue;
        if (camera->isActiveAndEnabled()) renderCamera(*camera);
    }
    if (presentEachFrame) {
        const ProfileScope stage("present");
        Screen::present();
    }
    ++framesRendered_;
}

void RenderSystem::endFrame(World& world) {
    const double now = world.time().timeAsDouble();
    std::erase_if(debugLines_, [now](const DebugLine& l) { return l.expiresAt <= now; });
    TemporaryPool::shared().endFrame();
}

void RenderSystem::renderCamera(Camera& camera) {
    if (depth_ > 8) {
        Log::error("RenderSystem: cameras render each other too deeply; '" +
                   camera.gameObject().name() + "' skipped");
        return;
    }
    ++depth_;
    GameObject& object = camera.gameObject();
    const Ref<Camera> alive(&camera);
    TemporaryPool& pool = TemporaryPool::shared();
    // The target before the set-up hooks, and whether the pool hands it out again meanwhile
    // (a hook that releases its texture and takes one anew may get the same one back).
    RenderTexture* const ownTarget = camera.targetTexture;
    const std::uint64_t ownHandOut = pool.handOutOf(ownTarget);

    forEachWithHook(object, Hook::OnPreCull, [](Component& c) { c.onPreCull(); });
    if (!alive) return void(--depth_);
    forEachWithHook(object, Hook::OnPreRender, [](Component& c) { c.onPreRender(); });
    if (!alive) return void(--depth_);

    // Image hooks are collected after the set-up hooks, which may enable or disable effects.
    // One kept list per nesting level (a hook may render another camera): no allocation once
    // the lists have grown.
    std::vector<Component*>& effects = effectLists_[static_cast<std::size_t>(depth_ - 1)];
    effects.clear();
    forEachWithHook(object, Hook::OnRenderImage, [&](Component& c) { effects.push_back(&c); });

    RenderTexture* target = camera.targetTexture;
    const int width = camera.targetWidth();
    const int height = camera.targetHeight();
    // A target that a set-up hook gave the camera (a projection camera's oversized texture),
    // covered whole by the camera, is what the camera renders into and the first image hook's
    // source: the chain then needs no texture of its own. The last hook writes the target the
    // camera had before, unless that was a set-up texture of an earlier refresh which the pool
    // has taken back or handed out anew (then the screen).
    const bool givenBySetUp =
        target && (target != ownTarget || pool.handOutOf(target) != ownHandOut);
    const bool renderIntoSetUpTarget = !effects.empty() && givenBySetUp && coversWhole(camera);
    const bool ownTargetGone =
        ownTarget == target || (pool.owns(ownTarget) && (!pool.isInUse(ownTarget) ||
                                                         pool.handOutOf(ownTarget) != ownHandOut));
    RenderTexture* const finalTarget =
        renderIntoSetUpTarget ? (ownTargetGone ? nullptr : ownTarget) : target;
    RenderTexture* drawTarget = target;
    if (!effects.empty() && !renderIntoSetUpTarget && width > 0 && height > 0) {
        const int samples =
            camera.allowMSAA ? std::max(1, QualitySettings::current().antiAliasing) : 1;
        const auto format =
            camera.allowHDR ? RenderTextureFormat::DefaultHDR : RenderTextureFormat::Default;
        drawTarget = pool.get(width, height, 24, format, RenderTextureReadWrite::Default, samples);
    }

    FrameProfiler& profiler = FrameProfiler::shared();
    const int sceneStage = profiler.begin("scene");
    const Rect viewport = camera.pixelRect();
    const Matrix4x4 view = camera.worldToCameraMatrix();
    const Matrix4x4 projection = camera.projectionMatrix();
    collectDrawList(camera, projection * view);

    // The depth texture. Where the scene is drawn into a single-sampled texture with depth and
    // the clear resets that depth, the texture's own depth attachment is it: the scene is drawn
    // once. Otherwise (the screen, a multisampled target, a target without depth, a clear that
    // keeps the old depth) a depth pass draws every renderer into a texture of its own first.
    static const int cameraDepthTexture = Shader::propertyToID("_CameraDepthTexture");
    const bool wantsDepth =
        any(camera.depthTextureMode & (DepthTextureMode::Depth | DepthTextureMode::DepthNormals)) &&
        width > 0 && height > 0;
    const bool clearsDepth = camera.clearFlags != CameraClearFlags::Nothing;
    Texture* sharedDepth = wantsDepth && clearsDepth && drawTarget && shareDepthWithTarget
                               ? drawTarget->depthTexture()
                               : nullptr;
    RenderTexture* depthTexture = nullptr;
    Texture* previousDepthTexture = nullptr;
    if (wantsDepth && !sharedDepth) {
        depthTexture = pool.get(width, height, 24, depthTextureFormat());
        Graphics::setRenderTarget(depthTexture);
        GL::viewport(viewport);
        GL::clear(true, true, Color::white());
        if (Material* depth = depthMaterial(); depth && viewport.width > 0 && viewport.height > 0) {
            drawScene(view, projection, depth, false);
        }
    }
    if (wantsDepth) {
        // Bound for this camera frame only; an outer camera frame (a hook rendering this
        // camera) gets its own back at the end.
        previousDepthTexture = Shader::getGlobalTexture(cameraDepthTexture);
        Shader::setGlobalTexture(cameraDepthTexture,
                                 sharedDepth ? sharedDepth : static_cast<Texture*>(depthTexture));
    }

    Graphics::setRenderTarget(drawTarget);
    GL::viewport(viewport);
    switch (camera.clearFlags) {
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor:
            GL::clear(true, true, camera.backgroundColor);
            break;
        case CameraClearFlags::Depth: GL::clear(true, false, camera.backgroundColor); break;
        case CameraClearFlags::Nothing: break;
    }
    if (viewport.width > 0 && viewport.height > 0) {
        setLightGlobals(camera);
        // Each switch between passes costs the draw a program change and its uniforms; on a
        // small viewport that outweighs the shading the variants save.
        const bool lightVariants = useLocalLightVariants &&
                                   static_cast<long long>(viewport.width) * viewport.height >=
                                       localLightVariantMinPixels;
        drawScene(view, projection, nullptr, lightVariants);
        // Whatever draws with the lit shader after the scene sees the camera's nearest lights.
        setLocalLights(nullptr);
        // The depth pass draws every renderer; those that write no depth of their own (light
        // beams, glows) are added to the shared depth now, after the colour, leaving it as is.
        if (sharedDepth) drawDepthOfDepthlessRenderers(view, projection);
        drawDebugLines(view, projection);
    }

    profiler.end(sceneStage);
    drawList_.clear();  // holds no pointers past the scene: a hook may destroy renderers

    forEachWithHook(object, Hook::OnPostRender, [](Component& c) { c.onPostRender(); });

    if (drawTarget && (drawTarget != target || renderIntoSetUpTarget)) {
        // The chain: each hook reads the previous output; the last writes the camera's final
        // target: the one it had before the set-up hooks when it rendered into theirs, else its
        // target as it stands now (a set-up hook may have replaced it). The set-up target
        // belongs to the hook that gave it, which releases it.
        // A hook may instead leave its source as its output, with a pending additive layer
        // that the next hook, which said it takes one, adds where it samples it.
        RenderTexture* source = drawTarget;
        ImageChain chain(foldAdditiveLayers);
        for (std::size_t i = 0; i < effects.size(); ++i) {
            const bool last = i + 1 == effects.size();
            RenderTexture* destination =
                last ? (alive ? (renderIntoSetUpTarget ? finalTarget : camera.targetTexture)
                              : nullptr)
                     : pool.get(width, height, 0, source->format());
            const bool ran = static_cast<bool>(Ref<Component>(effects[i]));
            const Component* next =
                !last && Ref<Component>(effects[i + 1]) ? effects[i + 1] : nullptr;
            chain.beginHook(next, last, destination);
            if (ran) {
                const std::string_view name = effects[i]->typeName();
                const ProfileScope stage(name.empty() ? std::string_view("image effect") : name);
                effects[i]->onRenderImage(source, destination);
            }
            chain.endHook(ran);
            if (chain.keptSource()) {
                pool.release(destination);
                continue;
            }
            // The scene's texture stays taken while its depth is the camera's depth texture.
            const bool holdsSharedDepth = sharedDepth && source == drawTarget;
            if ((source != target || !renderIntoSetUpTarget) && !holdsSharedDepth) {
                pool.release(source);
            }
            source = destination;
        }
    }
    if (wantsDepth) Shader::setGlobalTexture(cameraDepthTexture, previousDepthTexture);
    if (depthTexture) pool.release(depthTexture);
    if (sharedDepth && drawTarget != target && !renderIntoSetUpTarget) pool.release(drawTarget);
    Graphics::setRenderTarget(nullptr);
    --depth_;
}

namespace {

// Property ids of the local lights, resolved once: "_LocalLightPosition0" ... and so on.
struct LocalLightIds {
    int position[RenderSystem::kMaxLocalLights];
    int color[RenderSystem::kMaxLocalLights];
    int spot[RenderSystem::kMaxLocalLights];
    int count, fogColor, fogDensity;
    LocalLightIds() {
        for (int i = 0; i < RenderSystem::kMaxLocalLights; ++i) {
            const std::string n = std::to_string(i);
            position[i] = Shader::propertyToID("_LocalLightPosition" + n);
            color[i] = Shader::propertyToID("_LocalLightColor" + n);
            spot[i] = Shader::propertyToID("_LocalLightSpot" + n);
        }
        count = Shader::propertyToID("_LocalLightCount");
        fogColor = Shader::propertyToID("_FogColor");
        fogDensity = Shader::propertyToID("_FogDensity");
    }
};

}  // namespace

void RenderSystem::setLightGlobals(const Camera& camera) {
    static const LocalLightIds ids;
    const Light* sun = nullptr;
    for (const Light* l : lights_) {
        if (l->type == LightType::Directional && (!sun || l->intensity > sun->intensity)) sun = l;
    }
    // Without a directional light the scene is lit from above and behind the default view.
    Vector3 travel = sun ? sun->transform().forward() : Vector3{-0.3f, -0.8f, 0.5f}.normalized();
    Color sunColor = sun ? sun->color * sun->intensity : Color{0.8f, 0.8f, 0.8f, 1.0f};
    const RenderSettings* settings = settings_.empty() ? nullptr : settings_.back();
    Shader::setGlobalVector("_LightDirection0", Vector4{travel.normalized(), 0.0f});
    Shader::setGlobalColor("_LightColor0", sunColor);
    Shader::setGlobalColor("_AmbientColor", settings ? settings->ambientLight : ambientLight);
    Shader::setGlobalVector("_WorldSpaceCameraPos", Vector4{camera.transform().position(), 1.0f});
    Shader::setGlobalColor(ids.fogColor, settings ? settings->fogColor : Color{0, 0, 0, 1});
    Shader::setGlobalFloat(ids.fogDensity, settings ? std::max(0.0f, settings->fogDensity) : 0.0f);

    // Every point and spot light, nearest the camera first by the distance from the camera to
    // the edge of its reach. An insertion sort into a kept vector: stable (lights at the same
    // distance keep the order they were added in) and nothing is allocated once it has grown.
    const Vector3 eye = camera.transform().position();
    localLights_.clear();
    for (const Light* l : lights_) {
        if (l->type == LightType::Directional || l->intensity <= 0.0f || l->range <= 0.0f) continue;
        LocalLight x;
        x.position = l->transform().position();
        x.score = std::max(0.0f, (x.position - eye).magnitude() - l->range);
        // A light adds exactly nothing beyond its range; a little slack covers the rounding
        // of positions interpolated across the renderer's triangles.
        const float reach = l->range * 1.001f + 1e-3f;
        x.reachSquared = reach * reach;
        // Ready for the shader: 1 / range² (the fade), and the spot's cone edge as a
        // multiply-add on the cosine, t = cos / 0.08 - cos(half cone) / 0.08, eased from 0 to 1
        // over the cone's 0.08 of cosine; a point light reads t = 1 in every direction.
        x.shaderPosition = Vector4{x.position, 1.0f / (l->range * l->range)};
        x.color = l->color * l->intensity;
        x.spot = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
        if (l->type == LightType::Spot) {
            constexpr float kEdge = 0.08f;
            const float cosHalf = std::cos(l->spotAngle * 0.5f * 0.017453292f);
            x.spot = Vector4{l->transform().forward() / kEdge, -cosHalf / kEdge};
            x.isSpot = true;
        }
        localLights_.push_back(x);
        for (std::size_t j = localLights_.size() - 1;
             j > 0 && localLights_[j - 1].score > x.score; --j) {
            std::swap(localLights_[j], localLights_[j - 1]);
        }
    }
    forgetLocalLightSlots();
}

void RenderSystem::forgetLocalLightSlots() {
    slotLights_.fill(kUnknownSlot);
    slotCount_ = kUnknownSlot;
}

namespace {

// Squared distance from `p` to the nearest point of the box (0 inside it).
float squaredDistance(const Bounds& box, Vector3 p) {
    const Vector3 lo = box.min(), hi = box.max();
    const float dx = std::max({lo.x - p.x, 0.0f, p.x - hi.x});
    const float dy = std::max({lo.y - p.y, 0.0f, p.y - hi.y});
    const float dz = std::max({lo.z - p.z, 0.0f, p.z - hi.z});
    return dx * dx + dy * dy + dz * dz;
}

// The world-space box around a mesh's local bounds placed by `model`.
Bounds worldBounds(const Bounds& local, const Matrix4x4& model) {
    Vector3 center = model.multiplyPoint3x4(local.center);
    Vector3 extents;
    for (int r = 0; r < 3; ++r) {
        const float e = std::abs(model.m(r, 0)) * local.extents.x +
                        std::abs(model.m(r, 1)) * local.extents.y +
                        std::abs(model.m(r, 2)) * local.extents.z;
        (r == 0 ? extents.x : r == 1 ? extents.y : extents.z) = e;
    }
    Bounds b;
    b.center = center;
    b.extents = extents;
    return b;
}

// Whether the box lies wholly outside one of the planes of the clip volume of `viewProjection`
// (-w <= x, y, z <= w). Each plane is a half-space of world space, so a box whose eight
// corners are all beyond the same plane has no point inside: such a renderer draws nothing.
bool outsideFrustum(const Bounds& box, const Matrix4x4& viewProjection) {
    int outside[6] = {};
    for (int c = 0; c < 8; ++c) {
        const Vector3 corner{box.center.x + ((c & 1) ? box.extents.x : -box.extents.x),
                             box.center.y + ((c & 2) ? box.extents.y : -box.extents.y),
                             box.center.z + ((c & 4) ? box.extents.z : -box.extents.z)};
        const Vector4 p = viewProjection * Vector4{corner, 1.0f};
        outside[0] += p.x < -p.w;
        outside[1] += p.x > p.w;
        outside[2] += p.y < -p.w;
        outside[3] += p.y > p.w;
        outside[4] += p.z < -p.w;
        outside[5] += p.z > p.w;
    }
    return std::any_of(std::begin(outside), std::end(outside), [](int n) { return n == 8; });
}

}  // namespace

int RenderSystem::setLocalLights(const Bounds* bounds, bool* spots) {
    static const LocalLightIds ids;
    int count = 0;
    if (spots) *spots = false;
    for (std::size_t k = 0; k < localLights_.size() && count < kMaxLocalLights; ++k) {
        const LocalLight& l = localLights_[k];
        if (bounds && squaredDistance(*bounds, l.position) > l.reachSquared) continue;
        if (l.isSpot && spots) *spots = true;
        int& slot = slotLights_[static_cast<std::size_t>(count)];
        if (slot != static_cast<int>(k)) {
            Shader::setGlobalVector(ids.position[count], l.shaderPosition);
            Shader::setGlobalColor(ids.color[count], l.color);
            Shader::setGlobalVector(ids.spot[count], l.spot);
            slot = static_cast<int>(k);
        }
        ++count;
    }
    if (slotCount_ != count) {
        Shader::setGlobalFloat(ids.count, static_cast<float>(count));
        slotCount_ = count;
    }
    for (int i = count; i < kMaxLocalLights; ++i) {
        int& slot = slotLights_[static_cast<std::size_t>(i)];
        if (slot == kEmptySlot) continue;
        Shader::setGlobalVector(ids.position[i], Vector4{});
        Shader::setGlobalColor(ids.color[i], Color{0, 0, 0, 0});
        Shader::setGlobalVector(ids.spot[i], Vector4{});
        slot = kEmptySlot;
    }
    return count;
}

void RenderSystem::collectDrawList(const Camera& camera, const Matrix4x4& viewProjection) {
    drawList_.clear();
    const Vector3 eye = camera.transform().position();
    for (std::size_t i = 0; i < renderers_.size(); ++i) {
        MeshRenderer* r = renderers_[i];
        if (!r->mesh) continue;
        if ((camera.cullingMask & (1 << r->gameObject().layer())) == 0) continue;
        Material* material = r->material ? r->material.get() : defaultMaterial();
        if (!material) continue;
        DrawItem item;
        item.renderer = r;
        item.material = material;
        item.model = r->transform().localToWorldMatrix();
        item.bounds = worldBounds(r->mesh->bounds(), item.model);
        if (outsideFrustum(item.bounds, viewProjection)) continue;
        item.distance = squaredDistance(item.bounds, eye);
        // A placement gone bad (NaN) sorts last instead of breaking the sort's ordering.
        if (!(item.distance >= 0.0f)) item.distance = std::numeric_limits<float>::infinity();
        item.index = static_cast<std::uint32_t>(i);
        const Shader* shader = material->shader();
        if (shader && shader->passCount() > 0) {
            const RenderState& state = shader->passState(0);
            item.opaque = state.blend == BlendMode::Off && state.depthWrite && state.depthTest;
        }
        drawList_.push_back(item);
    }
    // Opaque renderers nearest first, so the depth test turns away what they hide before it is
    // shaded; the others (beams, glows, anything blended) after them, in their own order. The
    // order is total (the index breaks ties), and std::sort allocates nothing.
    std::sort(drawList_.begin(), drawList_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.opaque != b.opaque) return a.opaque;
        if (a.opaque && a.distance != b.distance) return a.distance < b.distance;
        return a.index < b.index;
    });
    if (cullHiddenRenderers) cullHidden(viewProjection);
}

namespace {

// The centre of projection of `viewProjection`: the world point whose clip x, y and w are 0.
// False for a parallel projection (no such point) or one whose depth does not grow away from
// the centre along every ray (only then is a nearer surface also nearer in the depth buffer).
bool centreOfProjection(const Matrix4x4& m, Vector3& centre) {
    // Rows 0, 1 and 3 of m applied to (p, 1) vanish: a 3 x 3 system A p = -t.
    const int rows[3] = {0, 1, 3};
    float a[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) a[i][j] = m.m(rows[i], j);
        t[i] = -m.m(rows[i], 3);
    }
    const float det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                      a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                      a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (!(std::abs(det) > 1e-12f)) return false;
    auto solve = [&](int column) {  // Cramer's rule
        float b[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) b[i][j] = j == column ? t[i] : a[i][j];
        }
        return (b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0])) /
               det;
    };
    centre = {solve(0), solve(1), solve(2)};
    // Along a ray from the centre, clip z / w = zd / wd + z0 / (s wd): it grows with s where
    // the centre's own clip z, z0, is negative (as in every perspective projection of GL).
    const Vector4 clip = m * Vector4{centre, 1.0f};
    return std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z) &&
           clip.z < 0.0f;
}

// Whether the ray from `from` through `to` enters the box [lo, hi] before the fraction
// `before` of the way to `to` (`from` lies outside the box).
bool entersBefore(Vector3 from, Vector3 to, Vector3 lo, Vector3 hi, float before) {
    const float f[3] = {from.x, from.y, from.z}, e[3] = {to.x, to.y, to.z};
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    float enter = 0.0f, exit = std::numeric_limits<float>::infinity();
    for (int a = 0; a < 3; ++a) {
        const float d = e[a] - f[a];
        if (d == 0.0f) {
            if (!(f[a] > l[a] && f[a] < h[a])) return false;
            continue;
        }
        float t0 = (l[a] - f[a]) / d, t1 = (h[a] - f[a]) / d;
        if (t0 > t1) std::swap(t0, t1);
        if (!(t0 <= t1)) return false;  // NaN
        enter = std::max(enter, t0);
        exit = std::min(exit, t1);
        if (enter > exit || enter > before) return false;
    }
    return true;
}

// Whether the faces of the box [lo, hi] that look towards `eye` (both in the box's local space,
// the eye outside) are front faces on the screen through `toClip` (clockwise, counter-clockwise
// with inverted culling), every corner of the box being in front of the camera. One face decides
// for all: a face across the axis on which the eye lies outside, its corners a, b, c with the
// outward normal cross(b - a, c - a).
bool facesTowardsAreFront(const Matrix4x4& toClip, Vector3 lo, Vector3 hi, Vector3 eye) {
    int axis = 0;
    float side = 0.0f;
    const float eyes[3] = {eye.x, eye.y, eye.z};
    const float los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
    for (int a = 0; a < 3 && side == 0.0f; ++a) {
        if (eyes[a] > his[a]) axis = a, side = 1.0f;
        else if (eyes[a] < los[a]) axis = a, side = -1.0f;
    }
    if (side == 0.0f) return false;
    const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
    auto point = [&](float u, float v) {
        float q[3];
        q[axis] = side > 0.0f ? his[axis] : los[axis];
        q[ua] = u;
        q[va] = v;
        const Vector4 p = toClip * Vector4{Vector3{q[0], q[1], q[2]}, 1.0f};
        return Vector2{p.x / p.w, p.y / p.w};
    };
    // Along +axis, cross(e_u, e_v) = e_axis: a, a + u, a + v run outward for side > 0.
    const Vector2 a = point(los[ua], los[va]);
    const Vector2 b = side > 0.0f ? point(his[ua], los[va]) : point(los[ua], his[va]);
    const Vector2 c = side > 0.0f ? point(los[ua], his[va]) : point(his[ua], los[va]);
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return (area < 0.0f) != GL::invertCulling();
}

}  // namespace

void RenderSystem::cullHidden(const Matrix4x4& viewProjection) {
    Vector3 centre;
    if (drawList_.size() < 2 || !centreOfProjection(viewProjection, centre)) return;
    // Margins: the box is taken 0.1 % smaller than its mesh, so a ray that meets it crosses
    // a face's inside (the face covers that pixel whatever the rasteriser's edge rules), and
    // what it hides must lie 0.1 % of its distance beyond that face, far more than the depth
    // buffer's precision.
    constexpr float kShrink = 1.0f - 1e-3f;
    constexpr float kBeyond = 1.0f - 1e-3f;
    occluders_.clear();
    for (const DrawItem& d : drawList_) {
        const Mesh& mesh = *d.renderer->mesh;
        if (!d.opaque || !mesh.isSolidBox() || mesh.subMeshCount() != 1) continue;
        const CullMode cull = d.material->shader()->passState(0).cull;
        if (cull == CullMode::Front) continue;  // it shows its far side
        // Only boxes at least a metre across in two directions (walls, floors, doors) hide
        // enough to be worth the test.
        const Vector3 e = d.bounds.extents;
        const float middle = std::max(std::min(e.x, e.y), std::min(std::max(e.x, e.y), e.z));
        if (!(middle >= 0.5f)) continue;
        Occluder o;
        o.worldToLocal = d.model.inverse();
        o.eye = o.worldToLocal.multiplyPoint3x4(centre);
        const Bounds& local = mesh.bounds();
        o.lo = local.center - local.extents * kShrink;
        o.hi = local.center + local.extents * kShrink;
        o.renderer = d.renderer;
        const Vector3 lo = local.min(), hi = local.max();
        if (!(o.eye.x < lo.x || o.eye.x > hi.x || o.eye.y < lo.y || o.eye.y > hi.y ||
              o.eye.z < lo.z || o.eye.z > hi.z)) {
            continue;  // the camera is in the box (or the placement is not a number)
        }
        // Every corner in front of the camera and beyond the near plane: all of the box is
        // drawn (what lies beyond the far plane hides only what lies beyond it too).
        const Matrix4x4 toClip = viewProjection * d.model;
        bool inFront = true;
        for (int c = 0; c < 8 && inFront; ++c) {
            const Vector3 corner{(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y,
                                 (c & 4) ? hi.z : lo.z};
            const Vector4 p = toClip * Vector4{corner, 1.0f};
            inFront = p.w > 0.0f && p.z + p.w > 1e-4f * p.w;
        }
        if (!inFront) continue;
        // A depth pass draws every renderer culling back faces, so even a box whose own pass
        // culls nothing hides only where its faces towards the centre are front faces.
        if (!facesTowardsAreFront(toClip, lo, hi, o.eye)) continue;
        occluders_.push_back(o);
    }
    if (occluders_.empty()) return;
    for (DrawItem& d : drawList_) {
        const Shader* shader = d.material->shader();
        if (!shader || !shader->passState(0).depthTest) continue;
        const Vector3 lo = d.bounds.min(), hi = d.bounds.max();
        for (const Occluder& o : occluders_) {
            if (o.renderer == d.renderer) continue;
            bool hidden = true;
            for (int c = 0; c < 8 && hidden; ++c) {
                const Vector3 corner{(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y,
                                     (c & 4) ? hi.z : lo.z};
                hidden = entersBefore(o.eye, o.worldToLocal.multiplyPoint3x4(corner), o.lo, o.hi,
                                      kBeyond);
            }
            if (hidden) {
                d.renderer = nullptr;
                break;
            }
        }
    }
    std::erase_if(drawList_, [](const DrawItem& d) { return d.renderer == nullptr; });
}

void RenderSystem::drawScene(const Matrix4x4& view, const Matrix4x4& projection,
                             Material* override, bool lightVariants) {
    static const int colorId = Shader::propertyToID("_Color");
    // The globals may have been set by anyone since the lights were gathered.
    forgetLocalLightSlots();
    for (const DrawItem& d : drawList_) {
        Material* material = override ? override : d.material;
        int pass = 0;
        if (!override) {
            material->setColor(colorId, d.renderer->color);
            bool spots = false;
            const int lights = setLocalLights(&d.bounds, &spots);
            // A lit shader's variant for these lights: the same picture for less work.
            const Shader* shader = material->shader();
            if (shader && lightVariants) pass = shader->localLightPass(lights, spots);
        }
        Mesh& mesh = *d.renderer->mesh;
        for (int sub = 0; sub < std::max(1, mesh.subMeshCount()); ++sub) {
            Graphics::drawMesh(mesh, d.model, *material, pass, view, projection, sub);
        }
    }
}

void RenderSystem::drawDepthOfDepthlessRenderers(const Matrix4x4& view,
                                                 const Matrix4x4& projection) {
    Material* depth = depthMaterial();
    if (!depth) return;
    for (const DrawItem& d : drawList_) {
        const Shader* shader = d.material->shader();
        if (!shader || shader->passState(0).depthWrite) continue;
        Mesh& mesh = *d.renderer->mesh;
        for (int sub = 0; sub < std::max(1, mesh.subMeshCount()); ++sub) {
            Graphics::drawMesh(mesh, d.model, *depth, 1, view, projection, sub);
        }
    }
}

void RenderSystem::drawDebugLines(const Matrix4x4& view, const Matrix4x4& projection) {
    if (debugLines_.empty()) return;
    Material* material = lineMaterial();
    if (!material) return;
    for (int pass = 0; pass < 2; ++pass) {
        const bool depthTest = pass == 0;
        if (!material->setPass(depthTest ? 0 : 1)) return;
        GL::pushMatrix();
        GL::loadProjectionMatrix(projection);
        GL::setModelview(view);
        GL::begin(GL::Lines);
        for (const DebugLine& l : debugLines_) {
            if (l.depthTest != depthTest) continue;
            GL::color(l.color);
            GL::vertex(l.start);
            GL::vertex(l.end);
        }
        GL::end();
        GL::popMatrix();
    }
}

void DebugDraw::line(World& world, Vector3 start, Vector3 end, Color color, float duration,
                     bool depthTest) {
    RenderSystem* system = world.getSystem<RenderSystem>();
    if (!system) return;
    const double now = world.time().timeAsDouble();
    // A zero duration still shows in this frame's render, which runs after the frame ticks.
    system->debugLines_.push_back(
        {start, end, color, now + std::max(0.0f, duration) + 1e-9, depthTest});
}

void DebugDraw::ray(World& world, Vector3 start, Vector3 direction, Color color, float duration,
                    bool depthTest) {
    line(world, start, start + direction, color, duration, depthTest);
}

std::size_t DebugDraw::count(World& world) {
    RenderSystem* system = world.getSystem<RenderSystem>();
    return system ? system->debugLines_.size() : 0;
}

}  // namespace lurk::engine
