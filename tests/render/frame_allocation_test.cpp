// Counts heap allocations of one steady-state frame of the render paths that run every frame,
// on the null device: what is measured is the engine's own CPU work.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/render/graphics.h"
#include "engine/render/graphics_trace.h"
#include "engine/render/material.h"
#include "engine/render/primitives.h"
#include "render_test_support.h"

namespace {
std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};
}  // namespace

// Replacement allocation functions pair malloc with free by design; GCC's mismatch warning
// does not know that about replacements.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
    g_counting = true;
    frame(effect, immediate, *mesh);  // first frame: pool textures, property slots, uploads
    g_counting = false;
    EXPECT_GT(g_allocations.load(), 0) << "the count sees the first frame's allocations";

    g_allocations = 0;
    g_counting = true;
    frame(effect, immediate, *mesh);
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
}

}  // namespace
}  // namespace lurk::engine
