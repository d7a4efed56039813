// Orvix: the screen composition, the last step of the camera's frame.
//
// The image hook draws the oversized image onto targetTexture or the screen: as one full-screen
// quad for the linear types and the fisheye, or as the projection mesh seen by the observer for
// the mesh types, while the shader looks each surface point up in the source through the
// painter's view-projection. Then the camera gets its own settings back and the temporary
// texture returns to the pool, so every camera frame starts from an unlocked camera.
//
// Texture targets: immediate mode and draw-mesh-now flip clip-space y when they draw into a
// texture (the device convention), so the quad flips its texture coordinates and the mesh path
// converts its observer projection with getGPUProjectionMatrix; both leave upright images.

#include <cmath>

#include "engine/render/graphics.h"
#include "engine/render/image_chain.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "projection/orvix.h"
#include "projection/orvix_toolkit.h"

namespace lurk::projection {

using engine::Camera;
using engine::GL;
using engine::Graphics;
using engine::Matrix4x4;
using engine::Vector3;

namespace {

constexpr float kObserverNearPlane = 0.0625f;
constexpr float kQuadDepth = 0.1f;
constexpr engine::Color kMeshClearColor{0.0f, 0.4f, 0.333f, 1.0f};
// The mesh shader's passes 0 to 3 again without depth test or writes, from this number on.
constexpr int kPassesWithoutDepth = 4;
// The mesh shader's pass 0, and pass 4, adding an additive layer over the source.
constexpr int kLayerPass = 8;
constexpr int kLayerPassWithoutDepth = 9;

// Property ids, resolved once; the names are the projection shaders' interface.
struct PropertyIds {
    int intensity = engine::propertyToID("Intensity");
    int sampleRatio = engine::propertyToID("SampleRatio");
    int sampleSize = engine::propertyToID("SampleSize");
    int sampleAspect = engine::propertyToID("SampleAspect");
    int subSampleDistance = engine::propertyToID("SubSampleDistance");
    int observerViewProj = engine::propertyToID("ObserverViewProj");
    int painterViewProj = engine::propertyToID("PainterViewProj");
    int mainTex = engine::propertyToID("_MainTex");
    int layerTex = engine::propertyToID("_AdditiveLayerTex");
    int layerFactor = engine::propertyToID("_AdditiveLayerFactor");
    int layerRange = engine::propertyToID("_AdditiveLayerRange");
};

const PropertyIds& ids() {
    static const PropertyIds p;
    return p;
}

bool isLinearType(OrvixType type) {
    return type != OrvixType::VorlaneBuiltinFisheye && type != OrvixType::Pannini &&
           type != OrvixType::AdaptivePannini && type != OrvixType::Stereospherical;
}

bool isMeshType(OrvixType type) {
    return type == OrvixType::Pannini || type == OrvixType::AdaptivePannini ||
           type == OrvixType::Stereospherical;
}

}  // namespace

float Orvix::CompositionSampleRatio() const {
    return orvixTex ? static_cast<float>(rtW) / static_cast<float>(rtBaseW) : 1.0f;
}

bool Orvix::ComposesThroughMaterial() const {
    return isActiveAndEnabled() && isSupported && orvixMaterial && IsDestinationRenderTexture();
}

bool Orvix::takesAdditiveLayer() const {
    // The layer passes are the mesh path's plain bilinear sampling (they blend the four texels
    // themselves, each with the layer added); the other filters and the quad path have the
    // layer drawn into their source beforehand.
    if (!ComposesThroughMaterial() || !isMeshType(projectionType)) return false;
    const FilterChoice filter = ChooseFilter(CompositionSampleRatio());
    return filter.pass == 0 && filter.setFilter && filter.bilinear &&
           kLayerPassWithoutDepth < orvixMaterial->passCount();
}

void Orvix::onRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) {
    (void)destination;  // the composed image goes to targetTexture or the screen
    const float ratio = CompositionSampleRatio();
    const engine::Rect viewport = PixelRect();
    if (source && ComposesThroughMaterial()) {
        engine::Material& m = *orvixMaterial;
        const PropertyIds& p = ids();
        const float f = GetIntensityFactor(projectionType);
        const auto w = static_cast<float>(rtW);
        const auto h = static_cast<float>(rtH);
        m.setVector(p.intensity, {f, f, 0.0f, 0.0f});
        m.setFloat(p.sampleRatio, ratio);
        m.setVector(p.sampleSize, {1.0f / w, 1.0f / h, 0.0f, 0.0f});
        m.setFloat(p.sampleAspect, w / h);
        m.setFloat(p.subSampleDistance, 1.0f / filterSharpen);

        GL::pushMatrix();
        const FilterChoice filter = ChooseFilter(ratio);
        if (filter.setFilter) {
            source->setFilterMode(filter.bilinear ? engine::FilterMode::Bilinear
                                                  : engine::FilterMode::Point);
        }
        // The source is the global "_MainTex" for this draw only: the pool takes it back at
        // the unlock below, and nothing drawn later may sample it.
        engine::Texture* previousMainTex = engine::Shader::getGlobalTexture(p.mainTex);
        engine::Shader::setGlobalTexture(p.mainTex, source);
        // An additive layer the hook before handed on (the chain holds its texture until this
        // hook returns), added where the mesh samples the source.
        const engine::AdditiveLayer layer = takesAdditiveLayer()
                                                ? engine::ImageChain::takeAdditiveLayer()
                                                : engine::AdditiveLayer{};
        if (layer.texture) {
            m.setTexture(p.layerTex, layer.texture);
            m.setVector(p.layerFactor, layer.factor);
            const bool clamps = std::isfinite(layer.range.x) || std::isfinite(layer.range.y);
            m.setVector(p.layerRange, {layer.range.x, layer.range.y, clamps ? 1.0f : 0.0f, 0.0f});
        }
        Graphics::setRenderTarget(targetTexture);
        GL::viewport(viewport);
        DrawScreen(filter.pass, layer.texture != nullptr);
        if (layer.texture) m.bindTextureQuietly(p.layerTex, nullptr);
        engine::Shader::setGlobalTexture(p.mainTex, previousMainTex);
        GL::popMatrix();
    } else if (source) {
        Graphics::blit(source, targetTexture);
    }
    ResetCameraSettings();
    UnlockTemporary();
}

Orvix::FilterChoice Orvix::ChooseFilter(float sampleRatio) const {
    switch (filterMode) {
        case OrvixFilterMode::NearestNeightboor:
            return {0, true, false};
        case OrvixFilterMode::SimpleBilinear:
            return {0, true, true};
        case OrvixFilterMode::DistordedBilinearOptimized:
            return {2, true, false};
        case OrvixFilterMode::DistordedBilinear:
            return {1, true, false};
        case OrvixFilterMode::UniformBilinear:
            // At exactly two source texels per pixel one bilinear tap is the 2x2 box filter.
            return {sampleRatio == 2.0f && isLinearType(projectionType) ? 0 : 3, true, true};
    }
    return {0, false, false};
}

void Orvix::DrawScreen(int pass, bool withLayer) {
    engine::Material* m = orvixMaterial.get();
    if (!m) return;
    const bool intoTexture = targetTexture != nullptr;
    switch (projectionType) {
        case OrvixType::SimpleOversampling:
        case OrvixType::VorlaneBuiltinFisheye:
        case OrvixType::ObliqueOrthographic:
        case OrvixType::PseudoOrthographic: {
            if (!m->setPass(pass)) return;
            GL::loadOrtho();
            // Flipped vertically into a texture, where the device flips clip space.
            const float vb = intoTexture ? 1.0f : 0.0f;
            const float vt = intoTexture ? 0.0f : 1.0f;
            GL::begin(GL::Quads);
            GL::texCoord(0.0f, vb);
            GL::vertex(0.0f, 0.0f, kQuadDepth);
            GL::texCoord(0.0f, vt);
            GL::vertex(0.0f, 1.0f, kQuadDepth);
            GL::texCoord(1.0f, vt);
            GL::vertex(1.0f, 1.0f, kQuadDepth);
            GL::texCoord(1.0f, vb);
            GL::vertex(1.0f, 0.0f, kQuadDepth);
            GL::end();
            return;
        }
        case OrvixType::Pannini:
        case OrvixType::AdaptivePannini:
        case OrvixType::Stereospherical:
            break;
        default:
            return;  // a type outside the enumeration draws nothing
    }

    const Camera* c = cam.get();
    if (!c || !projMesh) return;
    const float aspect = c->aspect();
    const Matrix4x4 painterProjection =
        Matrix4x4::perspective(fieldOfViewY, aspect, c->nearClipPlane, c->farClipPlane);
    const ObserverSetUp observer = SetUpObserver(projectionType, aspect);
    const Matrix4x4 painterViewProj = painterProjection * observer.painterView;
    const Matrix4x4 observerProjection = Graphics::getGPUProjectionMatrix(
        Matrix4x4::perspective(observerFOV, aspect, kObserverNearPlane, observerFarClipPlane),
        intoTexture);

    const PropertyIds& p = ids();
    const Matrix4x4 observerViewProj = observerProjection * observer.view;
    m->setMatrix(p.observerViewProj, observerViewProj);
    m->setMatrix(p.painterViewProj, painterViewProj);
    // The clear colour shows only where the mesh leaves pixels of the viewport unwritten. Where
    // the mesh, seen through the observer (the shader places every vertex by ObserverViewProj
    // alone), provably writes them all, clearing the colour first would be overwritten
    // everywhere. Where moreover its covering part lies in one layer with everything else
    // behind it, that part drawn without a depth test (the pass 4 higher) writes the same
    // picture, and nothing is cleared. Drawn as edges the mesh writes few pixels.
    const engine::Rect area = PixelRect();
    MeshViewportCoverage::Result coverage;
    if (!projectionWireframe) {
        coverage = meshCoverage_.Covers(projMesh->vertices(), projMesh->triangles(0),
                                        observerViewProj,
                                        static_cast<int>(std::lround(area.width)),
                                        static_cast<int>(std::lround(area.height)));
    }
    const bool alone = coverage.alone && pass + kPassesWithoutDepth < m->passCount();
    if (alone) {
        if (!m->setPass(withLayer ? kLayerPassWithoutDepth : pass + kPassesWithoutDepth)) return;
        GL::setModelview(Matrix4x4::identity());
        const bool sphere = projectionType == OrvixType::Stereospherical;
        Graphics::drawMeshNow(*projMesh, sphere ? observer.view : Matrix4x4::identity(), 0,
                              coverage.firstIndex, coverage.indexCount);
        return;
    }
    // The pass is made current before the clear, and the source bound through an empty draw:
    // llvmpipe waits for the pass that drew the source and flushes what is queued when a draw
    // first samples it, which after the clear would give the clear a device pass of its own;
    // before it, the clear joins the mesh's pass. The three equal vertices write no pixel.
    const bool drawable = m->setPass(withLayer ? kLayerPass : pass);
    if (drawable) {
        GL::begin(GL::Triangles);
        for (int i = 0; i < 3; ++i) GL::vertex(0.0f, 0.0f, 0.0f);
        GL::end();
    }
    GL::clear(true, !(drawable && coverage.covers), kMeshClearColor, 1.0f);
    if (!drawable) return;
    if (projectionWireframe) GL::setWireframe(true);
    GL::setModelview(Matrix4x4::identity());
    const bool sphere = projectionType == OrvixType::Stereospherical;
    Graphics::drawMeshNow(*projMesh, sphere ? observer.view : Matrix4x4::identity(), 0);
    if (projectionWireframe && !sphere) {
        GL::loadOrtho();
        GL::begin(GL::Lines);
        GL::vertex(-1.0f, -1.0f, 1.0f);
        GL::vertex(1.0f, 1.0f, 1.0f);
        GL::vertex(-1.0f, 1.0f, 1.0f);
        GL::vertex(1.0f, -1.0f, 1.0f);
        GL::vertex(-1.0f, -1.0f, 0.0f);
        GL::vertex(1.0f, 1.0f, 0.0f);
        GL::vertex(-1.0f, 1.0f, 0.0f);
        GL::vertex(1.0f, -1.0f, 0.0f);
        GL::end();
    }
    if (projectionWireframe) GL::setWireframe(false);
}

Orvix::ObserverSetUp Orvix::SetUpObserver(OrvixType type, float aspect) {
    const Vector3 forward = Vector3::forward();
    const Vector3 up = Vector3::up();
    ObserverSetUp s;
    s.distance = intensity * GetIntensityFactor(type);
    const float d = s.distance;
    s.painterView = OrvixToolkit::LookAtRH();
    switch (type) {
        case OrvixType::AdaptivePannini: {
            const float a = AdaptivePanniniAngle();
            const float centerScaling = GetStereoProjectionCenterScaling();
            // The surface stays level; the painter is the pitched camera.
            s.painterView =
                OrvixToolkit::LookAtRH(Vector3::zero(), {0.0f, std::sin(a), std::cos(a)}, up);
            const float y =
                std::fabs(a) < OrvixToolkit::kHalfPi ? std::tan(a) : engine::sign(a) * 16384.0f;
            s.view = OrvixToolkit::LookAtRH({0.0f, 0.0f, -d}, {0.0f, y, 1.0f}, up);
            observerFOV = OrvixToolkit::ComputeAdaptivePaniniProjFOV(
                              widthAperture, aspect, -d, GetIntensityFactor(type), centerScaling) *
                          OrvixToolkit::kRad2Deg;
            break;
        }
        case OrvixType::Stereospherical:
            s.view = OrvixToolkit::LookAtRH({0.0f, 0.0f, -d}, forward, up);
            observerFOV = OrvixToolkit::ComputeStereosphericalProjFOV(
                              widthAperture, fieldOfViewY * OrvixToolkit::kDeg2Rad, aspect, -d) *
                          OrvixToolkit::kRad2Deg;
            break;
        default:  // Pannini
            s.view = OrvixToolkit::LookAtRH({0.0f, 0.0f, -d}, forward, up);
            observerFOV = OrvixToolkit::ComputePaniniProjFOV(widthAperture, aspect, -d) *
                          OrvixToolkit::kRad2Deg;
            break;
    }
    return s;
}

void Orvix::Render() {
    RefreshViewport();
    if (Camera* c = cam.get()) c->render();
}

}  // namespace lurk::projection
