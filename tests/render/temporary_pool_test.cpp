/*
 * Checks the pool that lends out render textures and takes them back for reuse. A request matches
 * a released texture by equal descriptor; otherwise a new one is made, which the pool owns until
 * it has lain idle for enough endFrame() calls. Callers hold plain pointers and must pair each get
 * with one release. Wrong releases are logged without harming the pool's state.
 */
#include "engine/render/temporary_pool.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/graphics_trace.h"
#include "render_test_support.h"

namespace lurk::engine {
namespace {

using test::NullTest;

TEST_F(NullTest, PoolHandsBackAReleasedTextureOfAnEqualDescriptor) {
    TemporaryPool pool;
    RenderTexture* a = pool.get(64, 32, 24);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isCreated());
    EXPECT_EQ(a->width(), 64);
    EXPECT_EQ(a->depth(), 24);
    // These changes are not part of the descriptor, so the texture still matches later and must be
    // reset before it is lent again.
    a->setName("Renamed");
    a->setFilterMode(FilterMode::Point);
    pool.release(a);

    // Default and ARGB32 are the same format; the returned texture is reset to defaults.
    RenderTexture* b = pool.get(RenderTextureDescriptor(64, 32, RenderTextureFormat::ARGB32, 24));
    EXPECT_EQ(b, a);
    EXPECT_NE(b->name(), "Renamed");
    EXPECT_EQ(b->filterMode(), FilterMode::Bilinear);

    // While b is in use an equal request gets another texture, as does any other descriptor.
    RenderTexture* c = pool.get(64, 32, 24);
    RenderTexture* d = pool.get(64, 32, 16);
    EXPECT_NE(c, b);
    EXPECT_NE(d, b);
    // The three are the reused texture (a and b are one object), c with the same descriptor, and d
    // with depth 16.
    EXPECT_EQ(pool.size(), 3u);
    EXPECT_EQ(pool.inUseCount(), 3u);
}

TEST_F(NullTest, PoolFreesTexturesLeftUnusedForTheConfiguredFrames) {
    TemporaryPool pool;
    ASSERT_EQ(pool.framesBeforeFree, 15);
    RenderTexture* kept = pool.get(16, 16);
    RenderTexture* idle = pool.get(8, 8);
    pool.release(idle);
    // Counting from 1 to 14 gives 14 calls, one short of the limit of 15.
    for (int frame = 1; frame < 15; ++frame) pool.endFrame();
    EXPECT_TRUE(pool.owns(idle)) << "still there after 14 frames";
    pool.endFrame();
    EXPECT_FALSE(pool.owns(idle)) << "freed at the 15th";
    EXPECT_TRUE(pool.owns(kept)) << "a texture in use is never freed";

    // Reuse starts the count again.
    pool.release(kept);
    for (int frame = 0; frame < 10; ++frame) pool.endFrame();
    EXPECT_EQ(pool.get(16, 16), kept);
    pool.release(kept);
    // The two loops add up to 20 idle frames. Without a restart at the get between them, the
    // texture would be freed at the fifth call here.
    for (int frame = 0; frame < 10; ++frame) pool.endFrame();
    EXPECT_TRUE(pool.owns(kept));
}

TEST_F(NullTest, PoolMisuseIsLoggedAndIgnored) {
    TemporaryPool pool;
    RenderTexture* t = pool.get(16, 16);
    RenderTexture stranger(16, 16, 0);
    LogCapture log;
    pool.release(t);
    pool.release(t);
    pool.release(&stranger);
    pool.release(nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Error, "released twice"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "does not come from it"));
    // The second release and the foreign texture log one error each; releasing null is silent.
    EXPECT_EQ(log.count(LogLevel::Error), 2u);
    EXPECT_EQ(pool.get(16, 16), t) << "the double release did not corrupt the pool";
    // An invalid size gives null, unlike a valid size the device refuses, which gives a texture
    // that is not created.
    EXPECT_EQ(pool.get(0, 16), nullptr);
}

TEST_F(NullTest, PoolTextureTheDeviceRefusesComesBackNotCreated) {
    TemporaryPool pool;
    LogCapture log;
    RenderTexture* huge = pool.get(20000, 20000);
    ASSERT_NE(huge, nullptr);
    EXPECT_FALSE(huge->isCreated());
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    // A texture that was not created still counts as lent, so it has to be released like any
    // other.
    pool.release(huge);
    EXPECT_EQ(pool.inUseCount(), 0u);
}

TEST_F(NullTest, PoolRecordsGetsAndReleasesInTheTrace) {
    GraphicsTrace trace;
    device->setTrace(&trace);
    TemporaryPool pool;
    RenderTexture* t = pool.get(RenderTextureDescriptor(32, 16, RenderTextureFormat::ARGBHalf));
    pool.release(t);
    // The device holds a pointer to the local trace and outlives it until TearDown, so it must be
    // detached here.
    device->setTrace(nullptr);
    ASSERT_EQ(trace.records.size(), 2u);
    EXPECT_EQ(trace.records[0].op, TraceOp::GetTemporary);
    EXPECT_EQ(trace.records[0].texture, t);
    EXPECT_EQ(trace.records[0].descriptor,
              RenderTextureDescriptor(32, 16, RenderTextureFormat::ARGBHalf));
    EXPECT_EQ(trace.records[1].op, TraceOp::ReleaseTemporary);
    EXPECT_EQ(trace.records[1].texture, t);
}

}  // namespace
}  // namespace lurk::engine
