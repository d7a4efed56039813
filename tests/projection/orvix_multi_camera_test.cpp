// Orvix: the multi-camera fix, on the null device.

#include "engine/render/graphics_trace.h"
#include "orvix_test_support.h"

namespace lurk::projection::test {
namespace {

// Exercises the static counter multipleCameraQuickFixId, from which each camera takes its extra
// width: two pixels per count, so that cameras of one size get different widths. lateUpdate()
// applies the fix and moves the counter on; UnlockTemporary(), which a rendered frame reaches too,
// restores the viewport and sets the counter to 0. As all cameras share the counter, the order of
// calls decides the widths, and tests that set it by hand first bring their cameras back to the
// full viewport.
TEST_F(OrvixTest, ThreeCamerasGetViewportsTwoPixelsApart) {
    Orvix* cams[3];
    for (int i = 0; i < 3; ++i) {
        cams[i] = &addOrvixCamera({}, "Camera " + std::to_string(i));
    }
    step();  // every camera rendered once: the unlocks left the counter at 0
    EXPECT_EQ(Orvix::multipleCameraQuickFixId, 0);

    // Called by hand outside a frame, so no unlock follows and the widened viewports stay in place
    // to be read.
    for (Orvix* o : cams) o->lateUpdate();
    EXPECT_EQ(Orvix::multipleCameraQuickFixId, 3);
    const float widths[] = {1.0f, 1.0f + 2.0f / 1920.0f, 1.0f + 4.0f / 1920.0f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Camera& c = *cams[i]->GetCamera();
        EXPECT_FLOAT_EQ(c.rect.width, widths[i]);
        EXPECT_EQ(c.pixelWidth(), 1920 + 2 * i);
        EXPECT_TRUE(cams[i]->MultipleCameraQuickFixEnabled());
    }
    // The first unlock resets the shared counter; each unlock restores its camera's viewport.
    cams[0]->UnlockTemporary();
    EXPECT_EQ(Orvix::multipleCameraQuickFixId, 0);
    EXPECT_EQ(cams[0]->GetCamera()->rect, (Rect{0, 0, 1, 1}));
}

TEST_F(OrvixTest, CamerasOfOneSizeTakeTexturesOfDifferentWidths) {
    for (int i = 0; i < 3; ++i) addOrvixCamera({}, "Camera " + std::to_string(i));
    step();
    GraphicsTrace trace;
    device->setTrace(&trace);
    step();
    // The trace is a local object, so the device must let go of it before the test returns.
    device->setTrace(nullptr);
    std::vector<int> widths;
    for (const TraceRecord& r : trace.ofKind(TraceOp::GetTemporary)) {
        if (r.texture->name().starts_with("Orvix_RenderTexture"))
            widths.push_back(r.descriptor.width);
    }
    // Comparing whole vectors also fixes number and order: one texture per camera, each wider than
    // the last.
    EXPECT_EQ(widths, (std::vector<int>{1920, 1922, 1924}));
    // Each frame ends with every camera back at its full viewport.
    EXPECT_EQ(Orvix::multipleCameraQuickFixId, 0);
}

TEST_F(OrvixTest, FixWidthNeedsAFinalWidthOfTwoPixels) {
    RenderTexture narrow(1, 8, 0);
    Orvix& orvix = addOrvixCamera([&](Camera&, Orvix& o) { o.targetTexture = &narrow; });
    orvix.UnlockTemporary();
    Orvix::multipleCameraQuickFixId = 5;
    // Count 5 would add 10 pixels, but a camera one pixel wide is left as it is. The counter moves
    // on all the same.
    orvix.MultipleCameraQuickFix();
    EXPECT_EQ(orvix.GetCamera()->rect.width, 1.0f);
    EXPECT_EQ(Orvix::multipleCameraQuickFixId, 6);
    EXPECT_EQ(orvix.LastCamPixelWidth(), 1);
}

TEST_F(OrvixTest, CounterRestartsAfter128) {
    Orvix& a = addOrvixCamera({}, "A");
    Orvix& b = addOrvixCamera({}, "B");
    Orvix& c = addOrvixCamera({}, "C");
    for (Orvix* o : {&a, &b, &c}) o->UnlockTemporary();
    // Fixes without a reset in between: 128 is still a count, the one after it restarts.
    Orvix::multipleCameraQuickFixId = 127;
    a.MultipleCameraQuickFix();
    EXPECT_FLOAT_EQ(a.GetCamera()->rect.width, 1.0f + 254.0f / 1920.0f);
    EXPECT_EQ(Orvix::multipleCameraQuickFixId, 128);
    // The counter is used first and raised afterwards: b still widens by 2 * 128 = 256 pixels, and
    // only then does the count restart at 0, so c gets no extra width.
    b.MultipleCameraQuickFix();
    EXPECT_FLOAT_EQ(b.GetCamera()->rect.width, 1.0f + 256.0f / 1920.0f);
    EXPECT_EQ(Orvix::multipleCameraQuickFixId, 0);
    c.MultipleCameraQuickFix();
    EXPECT_EQ(c.GetCamera()->rect.width, 1.0f);
    EXPECT_EQ(Orvix::multipleCameraQuickFixId, 1);
}

TEST_F(OrvixTest, FixKeepsTheCamerasProjection) {
    Orvix& orvix = addOrvixCamera();
    step();
    const Matrix4x4 before = orvix.GetCamera()->projectionMatrix();
    Orvix::multipleCameraQuickFixId = 7;
    orvix.MultipleCameraQuickFix();
    EXPECT_GT(orvix.GetCamera()->rect.width, 1.0f);
    // The viewport is now 14 pixels wider, which alters its aspect; a projection matrix that
    // followed it would differ from the one before.
    EXPECT_EQ(orvix.GetCamera()->projectionMatrix(), before);
    EXPECT_EQ(orvix.MultipleCameraQuickFixOldViewport(), (Rect{0, 0, 1, 1}));
    // A refresh resets a pending fix first and saves the viewport it finds.
    orvix.MultipleCameraQuickFixRefresh();
    EXPECT_FALSE(orvix.MultipleCameraQuickFixEnabled());
    EXPECT_EQ(orvix.GetCamera()->rect, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(Orvix::multipleCameraQuickFixId, 0);
}

TEST_F(OrvixTest, DisablingUndoesAPendingFix) {
    Orvix& a = addOrvixCamera({}, "A");
    Orvix& b = addOrvixCamera({}, "B");
    step();
    a.lateUpdate();
    // b has to come second: the first camera takes count 0 and isn't widened, so undoing its fix
    // would show nothing.
    b.lateUpdate();
    ASSERT_GT(b.GetCamera()->rect.width, 1.0f);
    b.setEnabled(false);
    EXPECT_EQ(b.GetCamera()->rect, (Rect{0, 0, 1, 1}));
}

}  // namespace
}  // namespace lurk::projection::test
