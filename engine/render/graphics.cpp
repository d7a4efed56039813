#include "engine/render/graphics.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/frame_profiler.h"
#include "engine/core/log.h"
#include "engine/render/device.h"
#include "engine/render/graphics_internal.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace lurk::engine {

namespace {

constexpr int kStackDepth = 32;

struct ImmediateState {
    Matrix4x4 modelview = Matrix4x4::identity();
    Matrix4x4 projection = Matrix4x4::identity();
    // Both stacks share `depth`, which counts the saved levels and is also the index of the next
    // free slot.
    std::array<Matrix4x4, kStackDepth> savedModelview{};
    std::array<Matrix4x4, kStackDepth> savedProjection{};
    int depth = 0;

    bool begun = false;
    GL::Mode mode = GL::Triangles;
    Vector2 uv;
    Color color = Color::white();
    // `vertices` holds the batch as the caller gave it, `expanded` the lines or triangles made
    // from it in GL::end. Both outlive the batch so that their storage is reused.
    std::vector<ImmediateVertex> vertices;
    std::vector<ImmediateVertex> expanded;

    bool wireframe = false;
    bool invertCulling = false;

    // Borrowed, not owned. It counts only while `boundSerial` equals the current device serial, so
    // a pass bound under an earlier device is never dereferenced.
    const CompiledPass* bound = nullptr;
    std::uint64_t boundSerial = 0;
    bool noPassLogged = false;

    ImmediateState() {
        vertices.reserve(1024);
        expanded.reserve(2048);
    }
};

// One instance serves whichever device is current: matrices and switches survive a device change,
// and only the bound pass is tied to a serial.
ImmediateState& state() {
    static ImmediateState s;
    return s;
}

const Matrix4x4& ortho01() {
    static const Matrix4x4 m = Matrix4x4::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    return m;
}

// Two clockwise triangles covering the 0..1 square, uv = position.
constexpr std::array<ImmediateVertex, 6> kFullScreenQuad{{
    {{0, 0, 0}, {0, 0}, Color::white()},
    {{0, 1, 0}, {0, 1}, Color::white()},
    {{1, 1, 0}, {1, 1}, Color::white()},
    {{0, 0, 0}, {0, 0}, Color::white()},
    {{1, 1, 0}, {1, 1}, Color::white()},
    {{1, 0, 0}, {1, 0}, Color::white()},
}};

// Logs a missing pass once and then stays quiet until a pass is bound again, so a draw repeated
// every frame does not flood the log.
const CompiledPass* requireBoundPass(const char* what) {
    const CompiledPass* pass = detail::boundPass();
    ImmediateState& s = state();
    if (!pass && !s.noPassLogged) {
        s.noPassLogged = true;
        Log::error(std::string(what) + " without a current pass: call Material::setPass first");
    }
    return pass;
}

// Sets the built-in uniforms of a draw and the front-face winding.
void setBuiltins(Device& device, const CompiledPass& pass, const Matrix4x4& model,
                 const Matrix4x4& modelview, const Matrix4x4& projection, bool flip,
                 const std::array<Vector2, 4>* taps) {
    // The model matrix applies to the vertex first, then the model-view, then the projection;
    // swapping the factors would change the result.
    Matrix4x4 mv = modelview * model;
    // A negative location means the pass has no such uniform, so neither the upload nor the
    // product is done.
    if (pass.matrixMVP >= 0) {
        Matrix4x4 mvp = projection * mv;
        device.setUniformFloats(pass.matrixMVP, UniformType::Mat4, mvp.data.data(), 1);
    }
    if (pass.matrixMV >= 0) device.setUniformFloats(pass.matrixMV, UniformType::Mat4, mv.data.data(), 1);
    if (pass.matrixP >= 0) {
        device.setUniformFloats(pass.matrixP, UniformType::Mat4, projection.data.data(), 1);
    }
    if (pass.objectToWorld >= 0) {
        device.setUniformFloats(pass.objectToWorld, UniformType::Mat4, model.data.data(), 1);
    }
    if (pass.flipClipY >= 0) {
        float f = flip ? 1.0f : 0.0f;
        device.setUniformFloats(pass.flipClipY, UniformType::Float, &f, 1);
    }
    if (pass.tapOffsets >= 0) {
        // Stays all zero without taps and is uploaded even so, because a uniform keeps its last
        // value and a plain blit would otherwise reuse the offsets of an earlier multi-tap one.
        float t[8] = {};
        if (taps) {
            for (int i = 0; i < 4; ++i) {
                t[i * 2] = (*taps)[static_cast<std::size_t>(i)].x;
                t[i * 2 + 1] = (*taps)[static_cast<std::size_t>(i)].y;
            }
        }
        device.setUniformFloats(pass.tapOffsets, UniformType::Vec2, t, 4);
    }
    // The device's flip mirrors the winding on the screen; swapping the front face keeps
    // culling as it would be without the flip.
    device.setFrontFaceClockwise(flip == state().invertCulling);
}

// A null active target is the screen, which is never flipped. Only immediate mode and drawMeshNow
// ask; blits and drawMesh pass false for the flip.
bool intoTexture() { return RenderTexture::active() != nullptr; }

// Built on first use and kept. While the shader cannot be found nothing is cached, so the next
// blit looks it up again.
Material* blitMaterial() {
    static Shader* shader = nullptr;
    static std::unique_ptr<Material> material;
    if (!material) {
        shader = Shader::find("Hidden/BlitCopy");
        if (!shader) return nullptr;
        material = std::make_unique<Material>(shader);
        material->hideFlags = HideFlags::HideAndDontSave;
    }
    return material.get();
}

// Records the request as the caller made it, whether or not anything was drawn. Plain blits pass a
// null material, which leaves the record without a material name.
void traceBlit(TraceOp op, Texture* source, RenderTexture* dest, const Material* material,
               int pass, const std::array<Vector2, 4>* taps) {
    GraphicsTrace* trace = activeTrace();
    if (!trace) return;
    TraceRecord r;
    r.op = op;
    r.source = source;
    r.dest = dest;
    if (material) r.material = material->name();
    r.pass = pass;
    if (taps) r.taps = *taps;
    trace->record(std::move(r));
}

// `counted` (one pass only): set to whether the pass wrote any pixel, where the device counts.
void blitThrough(Texture* source, RenderTexture* dest, Material& material, int pass,
                 const std::array<Vector2, 4>* tapsInPixels, PixelsDrawn* counted = nullptr) {
    Device* device = Device::current();
    if (!device) return;
    if (source && source == dest) {
        Log::error("Blit: the source and the destination are the same texture '" +
                   source->name() + "'; nothing copied");
        return;
    }
    RenderTexture::setActive(dest);
    if (dest && RenderTexture::active() != dest) return;  // could not be created (logged)
    // The source is the material's "_MainTex" for this blit only; afterwards the property
    // reads as before, so no later use of the material samples a texture the pool took back.
    static const int mainTex = propertyToID("_MainTex");
    std::optional<PropertyValue> previousMainTex;
    if (source) {
        if (const PropertyValue* v = material.properties().find(mainTex)) previousMainTex = *v;
        material.bindTextureQuietly(mainTex, source);
    }

    int first = pass, last = pass;
    if (pass == -1) {
        first = 0;
        last = material.passCount() - 1;
    }
    std::array<Vector2, 4> taps{};
    if (tapsInPixels) {
        float tw = source && source->width() > 0 ? 1.0f / static_cast<float>(source->width()) : 1;
        float th =
            source && source->height() > 0 ? 1.0f / static_cast<float>(source->height()) : 1;
        for (std::size_t i = 0; i < 4; ++i) {
            taps[i] = {(*tapsInPixels)[i].x * tw, (*tapsInPixels)[i].y * th};
        }
    }
    for (int p = first; p <= last; ++p) {
        const ProfilePass profiled(material.name(), p);
        if (!material.setPass(p)) continue;
        setBuiltins(*device, *detail::boundPass(), Matrix4x4::identity(), Matrix4x4::identity(),
                    ortho01(), false, tapsInPixels ? &taps : nullptr);
        // The count ends, and is waited for, inside the pass: a profiled pass then holds the
        // whole of its cost, and no pass of its own is left for the query's end.
        const bool counting = counted && device->beginPixelCount();
        device->drawVertices(Topology::Triangles, kFullScreenQuad);
        if (counting) *counted = device->endPixelCount();
    }
    if (source) material.restorePropertyQuietly(mainTex, previousMainTex);
}

}  // namespace

namespace detail {

// Keeps the pointer together with the current device serial, so the pass has to stay alive until
// another pass or null replaces it.
void setBoundPass(const CompiledPass* pass) {
    state().bound = pass;
    state().boundSerial = Device::currentSerial();
    if (pass) state().noPassLogged = false;
}

const CompiledPass* boundPass() {
    const ImmediateState& s = state();
    return s.bound && s.boundSerial == Device::currentSerial() ? s.bound : nullptr;
}

}  // namespace detail

void Graphics::blit(Texture* source, RenderTexture* dest) {
    if (Material* m = blitMaterial()) blitThrough(source, dest, *m, 0, nullptr);
    traceBlit(TraceOp::Blit, source, dest, nullptr, 0, nullptr);
}

namespace {

// A blit through one pass of `material` (or, uncounted, through all with -1), traced; with
// `counted`, set to whether the pass wrote any pixel where the device counts.
void blitPass(Texture* source, RenderTexture* dest, Material& material, int pass,
              PixelsDrawn* counted) {
    const int lowest = counted ? 0 : -1;
    if (pass < lowest || pass >= material.passCount()) {
        Log::error("Blit through material '" + material.name() + "': it has no pass " +
                   std::to_string(pass));
    } else {
        blitThrough(source, dest, material, pass, nullptr, counted);
    }
    traceBlit(TraceOp::Blit, source, dest, &material, pass, nullptr);
}

}  // namespace

void Graphics::blit(Texture* source, RenderTexture* dest, Material& material, int pass) {
    blitPass(source, dest, material, pass, nullptr);
}

PixelsDrawn Graphics::blitCountingPixels(Texture* source, RenderTexture* dest, Material& material,
                                         int pass) {
    PixelsDrawn counted = PixelsDrawn::Unknown;
    blitPass(source, dest, material, pass, &counted);
    return counted;
}

void Graphics::blitMultiTap(Texture* source, RenderTexture* dest, Material& material,
                            const std::array<Vector2, 4>& offsets) {
    blitThrough(source, dest, material, -1, &offsets);
    // The trace gets the offsets in source pixels as passed in, not the uv values the shader
    // receives.
    traceBlit(TraceOp::BlitMultiTap, source, dest, &material, -1, &offsets);
}

void Graphics::drawMeshNow(Mesh& mesh, const Matrix4x4& matrix, int subMesh) {
    drawMeshNow(mesh, matrix, subMesh, 0, -1);
}

void Graphics::drawMeshNow(Mesh& mesh, const Matrix4x4& matrix, int subMesh, int firstIndex,
                           int indexCount) {
    Device* device = Device::current();
    const CompiledPass* pass = requireBoundPass("drawMeshNow");
    if (!device || !pass) return;
    if (subMesh < 0 || subMesh >= mesh.subMeshCount()) {
        Log::error("drawMeshNow: mesh '" + mesh.name + "' has no sub-mesh " +
                   std::to_string(subMesh));
        return;
    }
    const ProfilePass profiled(mesh.name, subMesh);
    ImmediateState& s = state();
    MeshHandle handle = mesh.prepare(s.wireframe);
    Mesh::Range range = s.wireframe ? mesh.edgeRange(subMesh) : mesh.triangleRange(subMesh);
    if (indexCount >= 0 && !s.wireframe) {
        // Whole triangles of the sub-mesh only.
        const int first = std::clamp(firstIndex / 3 * 3, 0, range.count);
        const int count = std::clamp(indexCount / 3 * 3, 0, range.count - first);
        range = {range.first + first, count};
    }
    setBuiltins(*device, *pass, matrix, s.modelview, s.projection, intoTexture(), nullptr);
    Topology topology = s.wireframe ? Topology::Lines : Topology::Triangles;
    device->drawMesh(handle, range.first, range.count, topology);
    if (GraphicsTrace* trace = activeTrace()) {
        TraceRecord r;
        r.op = TraceOp::DrawMesh;
        r.count = range.count;
        r.pass = subMesh;
        r.topology = topology;
        r.matrix = matrix;
        trace->record(std::move(r));
    }
}

// Takes `view` where drawMeshNow uses the immediate-mode model-view, and leaves the GL matrices
// untouched. An invalid sub-mesh returns silently, before setPass can change the current pass.
void Graphics::drawMesh(Mesh& mesh, const Matrix4x4& model, Material& material, int pass,
                        const Matrix4x4& view, const Matrix4x4& projection, int subMesh) {
    Device* device = Device::current();
    if (!device || subMesh < 0 || subMesh >= mesh.subMeshCount()) return;
    if (!material.setPass(pass)) return;
    ImmediateState& s = state();
    MeshHandle handle = mesh.prepare(s.wireframe);
    Mesh::Range range = s.wireframe ? mesh.edgeRange(subMesh) : mesh.triangleRange(subMesh);
    setBuiltins(*device, *detail::boundPass(), model, view, projection, false, nullptr);
    Topology topology = s.wireframe ? Topology::Lines : Topology::Triangles;
    device->drawMesh(handle, range.first, range.count, topology);
    if (GraphicsTrace* trace = activeTrace()) {
        TraceRecord r;
        r.op = TraceOp::DrawMesh;
        r.material = material.name();
        r.count = range.count;
        r.pass = subMesh;
        r.topology = topology;
        r.matrix = model;
        trace->record(std::move(r));
    }
}

Matrix4x4 Graphics::getGPUProjectionMatrix(const Matrix4x4& projection, bool renderIntoTexture) {
    Matrix4x4 m = projection;
    if (renderIntoTexture) {
        // Negates the whole y row, including the translation column, so a point at clip y 0.5
        // lands at -0.5 and the flip of the later draw brings it back to 0.5.
        for (int c = 0; c < 4; ++c) m.m(1, c) = -m.m(1, c);
    }
    return m;
}

bool Graphics::supportsImageEffects() {
    Device* device = Device::current();
    return device && device->caps().supportsImageEffects;
}

bool Graphics::countsPixels() {
    Device* device = Device::current();
    return device && device->caps().drawsOnTheCpu;
}

void GL::pushMatrix() {
    ImmediateState& s = state();
    // A refused push saves nothing, so the pop paired with it would restore the enclosing level
    // instead; nesting has to stay within the limit.
    if (s.depth >= kStackDepth) {
        Log::error("GL::pushMatrix: the matrix stack is full (" + std::to_string(kStackDepth) +
                   " levels)");
        return;
    }
    s.savedModelview[static_cast<std::size_t>(s.depth)] = s.modelview;
    s.savedProjection[static_cast<std::size_t>(s.depth)] = s.projection;
    ++s.depth;
}

void GL::popMatrix() {
    ImmediateState& s = state();
    if (s.depth == 0) {
        Log::error("GL::popMatrix without a matching pushMatrix");
        return;
    }
    // Decremented first because `depth` points at the next free slot: at depth 2 the latest save
    // is in slot 1.
    --s.depth;
    s.modelview = s.savedModelview[static_cast<std::size_t>(s.depth)];
    s.projection = s.savedProjection[static_cast<std::size_t>(s.depth)];
}

// Overwrites both matrices, so callers that need the old ones wrap it in pushMatrix and popMatrix.
void GL::loadOrtho() {
    state().projection = ortho01();
    state().modelview = Matrix4x4::identity();
}

void GL::loadProjectionMatrix(const Matrix4x4& projection) { state().projection = projection; }
void GL::loadIdentity() { state().modelview = Matrix4x4::identity(); }
// Refers to the live state, which later matrix calls change; copy it to keep a value for
// restoring.
const Matrix4x4& GL::modelview() { return state().modelview; }
void GL::setModelview(const Matrix4x4& modelview) { state().modelview = modelview; }
const Matrix4x4& GL::projection() { return state().projection; }

// Only the vertices are reset: the texture coordinate and colour carry over from the previous
// batch until set again.
void GL::begin(Mode mode) {
    ImmediateState& s = state();
    if (s.begun) {
        Log::error("GL::begin inside begin/end; the earlier vertices are dropped");
    }
    s.begun = true;
    s.mode = mode;
    s.vertices.clear();
}

void GL::texCoord(Vector2 uv) { state().uv = uv; }
void GL::color(Color color) { state().color = color; }

void GL::vertex(Vector3 position) {
    ImmediateState& s = state();
    if (!s.begun) {
        Log::error("GL::vertex outside begin/end");
        return;
    }
    s.vertices.push_back({position, s.uv, s.color});
}

void GL::end() {
    ImmediateState& s = state();
    if (!s.begun) {
        Log::error("GL::end without begin");
        return;
    }
    // Closed before the checks below, so a batch that cannot be drawn does not make the next begin
    // report nesting. Matrices, wireframe and pass are read here, so the values at end() apply to
    // the whole batch.
    s.begun = false;
    Device* device = Device::current();
    const CompiledPass* pass = requireBoundPass("Immediate-mode drawing");
    if (!device || !pass || s.vertices.empty()) return;

    const auto& v = s.vertices;
    auto& out = s.expanded;
    out.clear();
    // Emits three vertices, or in wireframe six: the edges a-b, b-c and c-a.
    auto triangle = [&](std::size_t a, std::size_t b, std::size_t c) {
        if (s.wireframe) {
            out.insert(out.end(), {v[a], v[b], v[b], v[c], v[c], v[a]});
        } else {
            out.insert(out.end(), {v[a], v[b], v[c]});
        }
    };
    Topology topology = Topology::Triangles;
    switch (s.mode) {
        case Lines:
            topology = Topology::Lines;
            // Clearing the lowest bit drops an unpaired last vertex: five vertices give two lines.
            out.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() & ~std::size_t{1}));
            break;
        case Triangles:
            // Leftover vertices are ignored, so seven give two triangles. The test adds to i
            // because size() - 2 would wrap around for a batch of one.
            for (std::size_t i = 0; i + 2 < v.size(); i += 3) triangle(i, i + 1, i + 2);
            break;
        case Quads:
            // Corners must go round the quad in order; 0-1-2 and 0-2-3 then share a diagonal and
            // have the same winding. In wireframe that diagonal is drawn too.
            for (std::size_t i = 0; i + 3 < v.size(); i += 4) {
                triangle(i, i + 1, i + 2);
                triangle(i, i + 2, i + 3);
            }
            break;
    }
    if (s.wireframe) topology = Topology::Lines;
    setBuiltins(*device, *pass, Matrix4x4::identity(), s.modelview, s.projection, intoTexture(),
                nullptr);
    device->drawVertices(topology, out);
    if (GraphicsTrace* trace = activeTrace()) {
        TraceRecord r;
        r.op = TraceOp::DrawImmediate;
        // Counts the caller's vertices, not the expanded ones: a wireframe quad is recorded as 4
        // though 12 are drawn.
        r.count = static_cast<int>(v.size());
        r.topology = topology;
        trace->record(std::move(r));
    }
}

// Read at draw time and kept until switched off; blits ignore it and always draw filled triangles.
void GL::setWireframe(bool on) { state().wireframe = on; }
bool GL::wireframe() { return state().wireframe; }
// Takes effect at the next draw. Clockwise faces are front when neither this nor the into-texture
// flip is on, or when both are; with just one, counter-clockwise faces are.
void GL::setInvertCulling(bool on) { state().invertCulling = on; }
bool GL::invertCulling() { return state().invertCulling; }

void GL::viewport(Rect r) {
    // Position and size are rounded separately, halves away from zero: x = 0.5 with width 2.5
    // gives 1 and 3.
    PixelRect p{static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
    if (Device* device = Device::current()) device->setViewport(p);
    if (GraphicsTrace* trace = activeTrace()) {
        TraceRecord t;
        t.op = TraceOp::Viewport;
        t.rect = p;
        trace->record(std::move(t));
    }
}

void GL::clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth) {
    if (Device* device = Device::current()) {
        // The device takes the colour flag first, the reverse of this method's order; both are
        // bools, so a swap would still compile.
        device->clear(clearColor, clearDepth, backgroundColor, depth);
    }
    if (GraphicsTrace* trace = activeTrace()) {
        TraceRecord t;
        t.op = TraceOp::Clear;
        t.clearColor = clearColor;
        t.clearDepth = clearDepth;
        t.color = backgroundColor;
        t.texture = RenderTexture::active();
        trace->record(std::move(t));
    }
}

}  // namespace lurk::engine
