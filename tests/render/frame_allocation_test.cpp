// Counts heap allocations of one steady-state frame of the render paths that run every frame,
// on the null device: what is measured is the engine's own CPU work.

#include <gtest/gtest.h>


#include "engine/core/frame_profiler.h"
#include "engine/render/graphics.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/material.h"
#include "engine/render/primitives.h"
#include "render_test_support.h"
#include "tests/support/allocation_counter.h"

namespace lurk::engine {
namespace {

using test::NullTest;

void frame(Material& effect, Material& immediate, Mesh& mesh) {
    TemporaryPool& pool = TemporaryPool::shared();
    RenderTexture* source = pool.get(320, 180, 24);
    RenderTexture* half = pool.get(160, 90);
    source->setName("Orvix_RenderTexture for Camera 320x180 (fix=0)");
    effect.setFloat("_Intensity", 0.5f);
    effect.setColor(Shader::propertyToID("_Tint"), Color::red());
    effect.setTexture("_Lens", half);
    Shader::setGlobalTexture("_MainTex", source);
    Graphics::blit(source, half, effect, 0);
    Graphics::blitMultiTap(half, source, effect, {{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}});
    Graphics::blit(source, nullptr);

    RenderTexture::setActive(source);
    GL::viewport({0, 0, 320, 180});
    GL::clear(true, true, Color::black());
    immediate.setPass(0);
    GL::pushMatrix();
    GL::loadOrtho();
    GL::begin(GL::Quads);
    for (Vector3 p : {Vector3{0, 0, 0}, Vector3{0, 1, 0}, Vector3{1, 1, 0}, Vector3{1, 0, 0}}) {
        GL::vertex(p);
    }
    GL::end();
    GL::setWireframe(true);
    Graphics::drawMeshNow(mesh, Matrix4x4::identity(), 0);
    GL::setWireframe(false);
    GL::popMatrix();
    RenderTexture::setActive(nullptr);

    pool.release(half);
    pool.release(source);
    pool.endFrame();
}

TEST_F(NullTest, SteadyStateFrameAllocatesNothing) {
    Material effect(Shader::find("Hidden/Immediate"));
    Material immediate(Shader::find("Hidden/Immediate"));
    auto mesh = createPrimitiveMesh(PrimitiveType::Sphere);
    auto before = lurk::testing::heapAllocations();
    frame(effect, immediate, *mesh);  // first frame: pool textures, property slots, uploads
    EXPECT_GT(lurk::testing::heapAllocations() - before, 0)
        << "the count sees the first frame's allocations";

    before = lurk::testing::heapAllocations();
    frame(effect, immediate, *mesh);
    EXPECT_EQ(lurk::testing::heapAllocations() - before, 0);
}

// With the frame profiler on (pass detail too), a frame of the same work allocates nothing once
// the sample lists have grown to its size.
TEST_F(NullTest, ProfiledFrameAllocatesNothing) {
    Material effect(Shader::find("Hidden/Immediate"));
    Material immediate(Shader::find("Hidden/Immediate"));
    auto mesh = createPrimitiveMesh(PrimitiveType::Sphere);
    FrameProfiler& profiler = FrameProfiler::shared();
    profiler.setEnabled(true);
    profiler.setPassDetail(true);
    auto profiled = [&] {
        const ProfileFrame f;
        const ProfileScope stage("effects");
        frame(effect, immediate, *mesh);
    };
    profiled();
    profiled();
    const auto before = lurk::testing::heapAllocations();
    profiled();
    EXPECT_EQ(lurk::testing::heapAllocations() - before, 0);
    // Two copies through one pass, a multi-tap copy through both passes, and the mesh.
    EXPECT_EQ(profiler.stage("effects").passes, 5);
    profiler.setEnabled(false);
    profiler.setPassDetail(false);
    profiler.resetSummary();
}

}  // namespace
}  // namespace lurk::engine
