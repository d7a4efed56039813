// OrvixFrustumUpdater: where the Orvix refresh runs among the camera's pre-cull hooks.

#include "projection/orvix_frustum_updater.h"
#include "engine/core/time.h"
#include "engine/render/graphics_trace.h"
#include "orvix_test_support.h"

namespace lurk::projection::test {
namespace {

class OrvixFrustumUpdaterTest : public OrvixTest {
protected:
    void SetUp() override {
        OrvixTest::SetUp();
        world().setClock(clock);
    }
    // Refreshes of the Orvix in one frame: each locks one named temporary.
    int refreshesInAFrame() {
        GraphicsTrace trace;
        device->setTrace(&trace);
        step();
        device->setTrace(nullptr);
        int n = 0;
        for (const TraceRecord& r : trace.ofKind(TraceOp::GetTemporary)) {
            if (r.texture->name().starts_with("Orvix_RenderTexture")) ++n;
        }
        return n;
    }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(OrvixFrustumUpdaterTest, ActiveUpdaterDrivesTheRefreshOncePerFrame) {
    Orvix& orvix = addOrvixCamera();
    auto& updater = orvix.gameObject().addComponent<OrvixFrustumUpdater>();
    EXPECT_FALSE(updater.CanCallPrecull());
    // Found at the next refresh of the effect.
    world().validate(orvix);
    EXPECT_EQ(orvix.FrustumUpdater(), &updater);
    EXPECT_EQ(updater.orvix.get(), &orvix);
    step();
    EXPECT_EQ(refreshesInAFrame(), 1);

    // The component's own hook does nothing while the updater is active...
    clock->advance(0.5);
    orvix.onPreCull();
    EXPECT_NE(orvix.RenderingTimeStep(), 0.5f);
    // ...and the updater's runs it.
    updater.onPreCull();
    EXPECT_FLOAT_EQ(orvix.RenderingTimeStep(), 0.5f);
    EXPECT_FALSE(updater.CanCallPrecull());
    orvix.UnlockTemporary();
}

TEST_F(OrvixFrustumUpdaterTest, DisabledUpdaterHandsTheRefreshBack) {
    Orvix& orvix = addOrvixCamera();
    auto& updater = orvix.gameObject().addComponent<OrvixFrustumUpdater>();
    world().validate(orvix);
    step();
    updater.setEnabled(false);
    EXPECT_EQ(refreshesInAFrame(), 1);
    clock->advance(0.25);
    orvix.onPreCull();
    EXPECT_FLOAT_EQ(orvix.RenderingTimeStep(), 0.25f);
    orvix.UnlockTemporary();
}

TEST_F(OrvixFrustumUpdaterTest, UpdaterWithoutOrvixDoesNothing) {
    GameObject& object = world().createObject("cam");
    object.addComponent<Camera>();
    auto& updater = object.addComponent<OrvixFrustumUpdater>();
    updater.onPreCull();
    step();
    EXPECT_FALSE(updater.CanCallPrecull());
    Orvix& other = addOrvixCamera({}, "other");
    updater.Init(&other);
    EXPECT_EQ(updater.orvix.get(), &other);
}

}  // namespace
}  // namespace lurk::projection::test
