// Orvix: the screen composition of the image hook, observed through the graphics trace on the
// null device: paths, passes and filtering, material properties, texture targets, wireframe.

#include <cmath>

#include "engine/render/graphics_trace.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "orvix_test_support.h"

namespace lurk::projection::test {
namespace {

// Calls the image hook directly and checks what it sends to the device, what it puts on the
// projection material and what state it leaves behind. Most tests configure a camera through
// addOrvixCamera, hand it to compose and then read the recording. The trace and source members
// describe only the latest compose call, so a test that composes twice has to read the first
// results before the second call. The last test goes through Render instead and checks that the
// frame returns the camera and its temporary texture.
class OrvixCompositionTest : public OrvixTest {
protected:
    // Runs the image hook once on a source of the temporary texture's size, recording it.
    void compose(Orvix& orvix) {
        orvix.RefreshViewport();
        TemporaryPool& pool = TemporaryPool::shared();
        // Clamped so that the pool is asked for at least one pixel each way, even if the camera
        // reports a size of zero.
        const int w = std::max(1, orvix.RenderTargetWidth());
        const int h = std::max(1, orvix.RenderTargetHeight());
        source = pool.get(w, h, 24);
        source->setFilterMode(FilterMode::Trilinear);  // neither of the two the hook sets
        // Cleared and attached only after the source is obtained, so the records are those of the
        // hook alone and not of this set-up or an earlier call.
        trace.clear();
        device->setTrace(&trace);
        orvix.onRenderImage(source, nullptr);
        // Detached before the release, so that neither the release nor later work in the test adds
        // records.
        device->setTrace(nullptr);
        // The pointer is kept after the release: tests compare it with traced textures and read
        // its filter mode before they compose again.
        pool.release(source);
    }
    // The pass numbers selected on the projection material.
    std::vector<int> passes(const Orvix& orvix) const {
        std::vector<int> out;
        for (const TraceRecord& r : trace.ofKind(TraceOp::SetPass)) {
            // Records identify a material by name, so this match relies on the projection material
            // bearing the name of its shader. Passes set on other materials are left out.
            if (r.material == orvix.OrvixShader()->name()) out.push_back(r.pass);
        }
        return out;
    }
    GraphicsTrace trace;
    // Borrowed from the pool, and already given back when compose returns; null until the first
    // call.
    RenderTexture* source = nullptr;
};

TEST_F(OrvixCompositionTest, FilterModeChoosesThePassAndTheSourceFiltering) {
    struct Case {
        OrvixType type;
        int mode;  // OrvixFilterMode, or a value outside it
        float factor;
        int pass;
        FilterMode filter;
    };
    constexpr auto kPoint = FilterMode::Point;
    constexpr auto kBilinear = FilterMode::Bilinear;
    constexpr auto kUnchanged = FilterMode::Trilinear;
    const Case cases[] = {
        {OrvixType::SimpleOversampling, 0, 2.0f, 0, kPoint},
        {OrvixType::SimpleOversampling, 1, 2.0f, 0, kBilinear},
        {OrvixType::SimpleOversampling, 2, 2.0f, 2, kPoint},
        {OrvixType::SimpleOversampling, 3, 2.0f, 1, kPoint},
        // Uniform bilinear: one bilinear tap is the box filter at exactly two texels per pixel
        // of a linear projection.
        {OrvixType::SimpleOversampling, 4, 2.0f, 0, kBilinear},
        {OrvixType::ObliqueOrthographic, 4, 2.0f, 0, kBilinear},
        {OrvixType::PseudoOrthographic, 4, 2.0f, 0, kBilinear},
        {OrvixType::SimpleOversampling, 4, 1.5f, 3, kBilinear},
        {OrvixType::SimpleOversampling, 4, 3.0f, 3, kBilinear},
        {OrvixType::ObliqueOrthographic, 4, 3.0f, 3, kBilinear},
        {OrvixType::VorlaneBuiltinFisheye, 4, 2.0f, 3, kBilinear},
        {OrvixType::Pannini, 4, 2.0f, 3, kBilinear},
        {OrvixType::AdaptivePannini, 4, 2.0f, 3, kBilinear},
        {OrvixType::Stereospherical, 4, 2.0f, 3, kBilinear},
        {OrvixType::Stereospherical, 3, 1.0f, 1, kPoint},
        {OrvixType::Pannini, 99, 1.0f, 0, kUnchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.type)) + " mode " + std::to_string(c.mode) +
                     " factor " + std::to_string(c.factor));
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
            o.projectionType = c.type;
            o.filterMode = static_cast<OrvixFilterMode>(c.mode);
            o.renderSizeFactor = c.factor;
        });
        compose(orvix);
        // A mesh drawn without its depth test takes the filter pass's copy 4 higher.
        std::vector<int> chosen = passes(orvix);
        for (int& pass : chosen) pass %= 4;
        EXPECT_EQ(chosen, std::vector<int>{c.pass});
        EXPECT_EQ(source->filterMode(), c.filter);
    }
}

TEST_F(OrvixCompositionTest, MaterialPropertiesOfAComposedFrame) {
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) {
        o.projectionType = OrvixType::Pannini;
        o.renderSizeFactor = 1.5f;
        o.intensity = 0.7f;  // not fed to the shader: "Intensity" carries the factor only
        o.filterSharpen = 2.0f;
    });
    compose(orvix);
    const Material& m = *orvix.OrvixMaterial();
    // Pannini has a fixed factor of 1, so the 0.7 set above must not show up here.
    EXPECT_EQ(m.getVector("Intensity"), (Vector4{1, 1, 0, 0}));
    // The source is 1.5 times the 1920 x 1080 screen in each direction: 2880 x 1620.
    EXPECT_FLOAT_EQ(m.getFloat("SampleRatio"), 2880.0f / 1920.0f);
    // The size of one source texel in texture coordinates, hence the reciprocals of the width and
    // height.
    EXPECT_EQ(m.getVector("SampleSize"), (Vector4{1.0f / 2880.0f, 1.0f / 1620.0f, 0, 0}));
    EXPECT_FLOAT_EQ(m.getFloat("SampleAspect"), 2880.0f / 1620.0f);
    EXPECT_FLOAT_EQ(m.getFloat("SubSampleDistance"), 0.5f);
    // The source is the global "_MainTex" for the draw, set before the pass binds it, and only
    // for the draw: the pool takes the source back at the end of the frame.
    std::vector<const Texture*> mainTex;
    for (const TraceRecord& r : trace.ofKind(TraceOp::SetGlobalProperty)) {
        if (r.property == "_MainTex") mainTex.push_back(r.texture);
    }
    ASSERT_EQ(mainTex.size(), 2u);
    EXPECT_EQ(mainTex[0], source);
    EXPECT_EQ(mainTex[1], nullptr);
    EXPECT_EQ(Shader::getGlobalTexture("_MainTex"), nullptr);
    // The observer's field of view is that of the Pannini formula.
    EXPECT_GT(orvix.ObserverFOV(), 1.0f);
    // Only bounds are checked, so this catches a missing or unnarrowed angle but not a small error
    // in the formula.
    EXPECT_LT(orvix.ObserverFOV(), orvix.FieldOfViewY());

    Orvix& adaptive = addOrvixCamera([](Camera& c, Orvix& o) {
        o.projectionType = OrvixType::AdaptivePannini;
        // The tilt puts the adaptive factor strictly between 0 and 1, which tells it apart from
        // the constant 1 of plain Pannini.
        c.transform().setEulerAngles({-30.0f, 0.0f, 0.0f});
    });
    compose(adaptive);
    const float f = adaptive.IntensityFactor();
    EXPECT_GT(f, 0.0f);
    EXPECT_LT(f, 1.0f);
    EXPECT_EQ(adaptive.OrvixMaterial()->getVector("Intensity"), (Vector4{f, f, 0, 0}));
}

// The copy needs SimpleOversampling, a factor of 1 and a viewport that starts at the origin; each
// composing row breaks just one of these. The viewport's size does not matter, as the half size
// row shows.
TEST_F(OrvixCompositionTest, PlainCopyWhenNothingNeedsComposing) {
    struct Case {
        const char* name;
        OrvixType type;
        float factor;
        Rect viewport;
        bool composes;
    };
    const Case cases[] = {
        {"ratio 1 at the origin", OrvixType::SimpleOversampling, 1.0f, {0, 0, 1, 1}, false},
        {"ratio 1 at the origin, half size",
         OrvixType::SimpleOversampling,
         1.0f,
         {0, 0, 0.5f, 0.7f},
         false},
        {"oversampled", OrvixType::SimpleOversampling, 1.25f, {0, 0, 1, 1}, true},
        {"offset viewport", OrvixType::SimpleOversampling, 1.0f, {0.5f, 0, 0.5f, 1}, true},
        {"raised viewport", OrvixType::SimpleOversampling, 1.0f, {0, 0.5f, 1, 0.5f}, true},
        {"another type", OrvixType::ObliqueOrthographic, 1.0f, {0, 0, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
            o.projectionType = c.type;
            o.renderSizeFactor = c.factor;
            o.viewportRect = c.viewport;
        });
        // Asked before the hook runs: the answer has to agree with the path that the hook then
        // takes.
        EXPECT_EQ(orvix.IsDestinationRenderTexture(), c.composes);
        compose(orvix);
        const auto blits = trace.ofKind(TraceOp::Blit);
        if (c.composes) {
            EXPECT_EQ(passes(orvix).size(), 1u);
            EXPECT_TRUE(blits.empty());
        } else {
            EXPECT_TRUE(passes(orvix).empty());
            ASSERT_EQ(blits.size(), 1u);
            EXPECT_EQ(blits[0].source, source);
            // The null destination is the one compose passed to the hook, and the empty material
            // name below means a copy without a shader.
            EXPECT_EQ(blits[0].dest, nullptr);
            EXPECT_TRUE(blits[0].material.empty());
        }
        // Either way the camera is returned and the texture released.
        EXPECT_EQ(orvix.GetCamera()->targetTexture, nullptr);
        EXPECT_FALSE(orvix.GetCamera()->hasCustomProjection());
        EXPECT_EQ(orvix.OrvixTexture(), nullptr);
    }
}

TEST_F(OrvixCompositionTest, CompositionViewportIsThePixelRectOfTheTarget) {
    Orvix& orvix = addOrvixCamera([](Camera&, Orvix& o) {
        o.projectionType = OrvixType::Stereospherical;
        o.viewportRect = {0.25f, 0.5f, 0.5f, 0.5f};
    });
    compose(orvix);
    const auto viewports = trace.ofKind(TraceOp::Viewport);
    ASSERT_FALSE(viewports.empty());
    // On the 1920 x 1080 screen: x = 0.25 * 1920 = 480, y = 0.5 * 1080 = 540, width = 0.5 * 1920 =
    // 960 and height = 0.5 * 1080 = 540.
    EXPECT_EQ(viewports.front().rect, (PixelRect{480, 540, 960, 540}));
    const auto targets = trace.ofKind(TraceOp::SetRenderTarget);
    ASSERT_FALSE(targets.empty());
    // The camera has no target texture, so the first target bound is the screen, recorded as null.
    EXPECT_EQ(targets.front().texture, nullptr);
}

// With its default settings each mesh covers the viewport in one layer (the Pannini strip
// with the box behind it), so the covering part is drawn alone through the filter pass's copy
// without depth, and nothing is cleared.
TEST_F(OrvixCompositionTest, MeshPathDrawsTheCoveringPartOfTheMeshThroughTheObserver) {
    for (OrvixType type :
         {OrvixType::Pannini, OrvixType::AdaptivePannini, OrvixType::Stereospherical}) {
        SCOPED_TRACE(std::string(toString(type)));
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) { o.projectionType = type; });
        compose(orvix);
        std::vector<TraceOp> ops;
        for (const TraceRecord& r : trace.records) {
            if (r.op == TraceOp::Clear || r.op == TraceOp::SetPass || r.op == TraceOp::DrawMesh) {
                ops.push_back(r.op);
            }
        }
        EXPECT_EQ(ops, (std::vector<TraceOp>{TraceOp::SetPass, TraceOp::DrawMesh}));
        EXPECT_EQ(passes(orvix), std::vector<int>{4});
        const TraceRecord draw = trace.ofKind(TraceOp::DrawMesh).front();
        const int precision = orvix.projectionPrecision;
        // The strip's 2 p triangles (the box behind it is left out), or the whole sphere patch.
        EXPECT_EQ(draw.count, type == OrvixType::Stereospherical
                                  ? static_cast<int>(orvix.ProjectionMesh()->triangles(0).size())
                                  : 6 * precision);
        // The stereospherical mesh is drawn with the observer's view as its model matrix.
        EXPECT_EQ(draw.matrix.isIdentity(), type != OrvixType::Stereospherical);
        EXPECT_TRUE(trace.ofKind(TraceOp::DrawImmediate).empty());
    }
}

// Where the mesh may leave pixels unwritten, the viewport is cleared to (0, 0.4, 0.333) and depth
// 1 and the whole mesh drawn with its depth test; the source is bound by an empty draw of the
// pass before the clear.
TEST_F(OrvixCompositionTest, MeshPathClearsThenDrawsTheWholeMeshWhereItMayNotCover) {
    Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) { o.projectionType = OrvixType::Pannini; });
    compose(orvix);
    Mesh& mesh = *orvix.ProjectionMesh();
    const std::vector<int> whole = mesh.triangles(0);
    const std::vector<int> half(whole.begin(), whole.begin() + 96);  // the strip's left half
    mesh.setTriangles(half, 0, false);
    compose(orvix);
    std::vector<TraceOp> ops;
    for (const TraceRecord& r : trace.records) {
        if (r.op == TraceOp::Clear || r.op == TraceOp::SetPass || r.op == TraceOp::DrawMesh) {
            ops.push_back(r.op);
        }
    }
    EXPECT_EQ(ops, (std::vector<TraceOp>{TraceOp::SetPass, TraceOp::Clear, TraceOp::DrawMesh}));
    EXPECT_EQ(passes(orvix), std::vector<int>{0});
    const TraceRecord clear = trace.ofKind(TraceOp::Clear).front();
    EXPECT_TRUE(clear.clearColor);
    EXPECT_TRUE(clear.clearDepth);
    EXPECT_EQ(clear.color, (Color{0.0f, 0.4f, 0.333f, 1.0f}));
    EXPECT_EQ(trace.ofKind(TraceOp::DrawMesh).front().count, 96);
    const auto immediate = trace.ofKind(TraceOp::DrawImmediate);
    ASSERT_EQ(immediate.size(), 1u);
    EXPECT_EQ(immediate[0].count, 3);
}

// The colour is cleared wherever the mesh may leave pixels unwritten: drawn as edges, or a mesh
// that no longer reaches across the viewport (here the strip cut to its left half). The
// answer follows the mesh as it is, frame by frame.
TEST_F(OrvixCompositionTest, MeshPathClearsTheColourWhereTheMeshMayLeavePixelsUnwritten) {
    for (OrvixType type : {OrvixType::Pannini, OrvixType::Stereospherical}) {
        SCOPED_TRACE(std::string(toString(type)));
        const auto clearsColour = [&](Orvix& orvix) {
            compose(orvix);
            const auto clears = trace.ofKind(TraceOp::Clear);
            EXPECT_LE(clears.size(), 1u);
            return !clears.empty() && clears.front().clearColor && clears.front().clearDepth;
        };
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) { o.projectionType = type; });
        EXPECT_FALSE(clearsColour(orvix));

        orvix.projectionWireframe = true;
        EXPECT_TRUE(clearsColour(orvix));
        orvix.projectionWireframe = false;
        EXPECT_FALSE(clearsColour(orvix));

        Mesh& mesh = *orvix.ProjectionMesh();
        const std::vector<int> whole = mesh.triangles(0);
        const std::vector<int> half(whole.begin(),
                                    whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 6 * 3));
        mesh.setTriangles(half, 0, false);
        EXPECT_TRUE(clearsColour(orvix));
        mesh.setTriangles(whole, 0, false);
        EXPECT_FALSE(clearsColour(orvix));
    }
}

TEST_F(OrvixCompositionTest, TextureTargetFlipsTheObserverProjection) {
    // The same size as the screen, so the aspect ratio matches and the flip is the only difference
    // left between the two observer matrices.
    RenderTexture target(1920, 1080, 24);
    Orvix& onScreen =
        addOrvixCamera([](Camera&, Orvix& o) { o.projectionType = OrvixType::Pannini; });
    compose(onScreen);
    const Matrix4x4 screenMatrix = onScreen.OrvixMaterial()->getMatrix("ObserverViewProj");
    const Matrix4x4 painterMatrix = onScreen.OrvixMaterial()->getMatrix("PainterViewProj");

    Orvix& intoTexture = addOrvixCamera([&](Camera&, Orvix& o) {
        o.projectionType = OrvixType::Pannini;
        o.targetTexture = &target;
    });
    compose(intoTexture);
    const Matrix4x4 textureMatrix = intoTexture.OrvixMaterial()->getMatrix("ObserverViewProj");
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Row 1 produces the clip-space y, so negating that row alone mirrors the image
            // vertically: a point at y = 0.5 lands at -0.5, with x, depth and w unchanged.
            const float expected = row == 1 ? -screenMatrix.m(row, col) : screenMatrix.m(row, col);
            EXPECT_FLOAT_EQ(textureMatrix.m(row, col), expected) << row << ", " << col;
        }
    }
    // The painter's matrix looks the source up as it is stored: never flipped.
    EXPECT_EQ(intoTexture.OrvixMaterial()->getMatrix("PainterViewProj"), painterMatrix);
    const auto targets = trace.ofKind(TraceOp::SetRenderTarget);
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.front().texture, &target);
}

TEST_F(OrvixCompositionTest, WireframeDrawsTheCrossOnlyForTheCylinder) {
    struct Case {
        OrvixType type;
        std::size_t crossVertices;
    };
    const Case cases[] = {{OrvixType::Pannini, 8}, {OrvixType::Stereospherical, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.type)));
        Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) {
            o.projectionType = c.type;
            o.projectionWireframe = true;
        });
        compose(orvix);
        const auto mesh = trace.ofKind(TraceOp::DrawMesh);
        ASSERT_EQ(mesh.size(), 1u);
        EXPECT_EQ(mesh[0].topology, Topology::Lines);
        std::vector<TraceRecord> lines;
        for (const TraceRecord& r : trace.ofKind(TraceOp::DrawImmediate)) {
            if (r.topology == Topology::Lines) lines.push_back(r);
        }
        if (c.crossVertices == 0) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].count, static_cast<int>(c.crossVertices));
            EXPECT_EQ(lines[0].topology, Topology::Lines);
        }
        EXPECT_FALSE(GL::wireframe());
    }
}

// A pitch of -90 degrees gives an angle of pi / 2, where tangents and look-at bases can break
// down. One NaN or infinity in the matrix would spoil the vertices that go through it, so every
// element is checked.
TEST_F(OrvixCompositionTest, AdaptiveObserverLookingStraightUpStaysFinite) {
    Orvix& orvix = addOrvixCamera([](Camera& c, Orvix& o) {
        o.projectionType = OrvixType::AdaptivePannini;
        c.transform().setEulerAngles({-90.0f, 0.0f, 0.0f});
    });
    EXPECT_NEAR(orvix.AdaptivePanniniAngle(), 1.5707964f, 1e-3f);
    compose(orvix);
    const Matrix4x4 m = orvix.OrvixMaterial()->getMatrix("ObserverViewProj");
    for (float x : m.data) EXPECT_TRUE(std::isfinite(x));
}

TEST_F(OrvixCompositionTest, RenderRunsTheCameraFrameAtOnce) {
    Orvix& orvix =
        addOrvixCamera([](Camera&, Orvix& o) { o.projectionType = OrvixType::Stereospherical; });
    auto& probe = orvix.gameObject().addComponent<StageProbe>();
    step();
    // Read after the step, so that the frame made by the step is not counted as one made by
    // Render.
    const int before = probe.postRender.frames;
    orvix.Render();
    EXPECT_EQ(probe.postRender.frames, before + 1);
    EXPECT_EQ(orvix.GetCamera()->targetTexture, nullptr);
    // Render has to return its temporary texture before it comes back, without waiting for another
    // step.
    EXPECT_EQ(TemporaryPool::shared().inUseCount(), 0u);
}

}  // namespace
}  // namespace lurk::projection::test
