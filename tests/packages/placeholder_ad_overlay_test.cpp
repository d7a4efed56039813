/*
 * Checks that the ad overlay turns a show() on the world's AdvertisingService into a full-screen
 * image for a set time. The overlay notices a show while the world steps, so a step has to follow
 * show() before isShowing() changes.
 */
#include "engine/packages/placeholder_ad_overlay.h"

#include <gtest/gtest.h>

#include "engine/packages/advertising_service.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_system.h"

namespace lurk::engine::testing {
namespace {

TEST(PlaceholderAdOverlayTest, CoversTheScreenForItsDurationWhenAnAdIsShown) {
    World world;
    AdvertisingService& ads = AdvertisingService::in(world);
    // With no load delay the interstitial can be shown without simulating a wait.
    ads.loadDelay = 0.0;
    ads.initialize("key", AdvertisingService::Interstitial);
    auto& overlay = world.createObject("AdOverlay").addComponent<PlaceholderAdOverlay>();
    overlay.duration = 1.0f;
    world.step(0.02f);  // start: the image is made, hidden

    UiSystem* ui = world.getSystem<UiSystem>();
    ASSERT_NE(ui, nullptr);
    Image* image = overlay.image();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->fullScreen);
    EXPECT_FALSE(image->enabled());
    // A disabled image is not among the UI system's elements, so the list's size tells what is on
    // screen.
    EXPECT_TRUE(ui->elements().empty());

    ASSERT_TRUE(ads.show(AdvertisingService::Interstitial));
    world.step(0.02f);
    EXPECT_TRUE(overlay.isShowing());
    EXPECT_EQ(ui->elements().size(), 1u);
    world.run(49, 0.02f);  // 0.98 s after the frame that noticed the show
    EXPECT_TRUE(overlay.isShowing());
    // 51 ticks of 0.02 s make 1.02 s, which avoids testing at exactly 1 s, where float rounding
    // could decide.
    world.run(2, 0.02f);  // past 1 s
    EXPECT_FALSE(overlay.isShowing());
    EXPECT_TRUE(ui->elements().empty());
}

TEST(PlaceholderAdOverlayTest, DoesNotReplayAdsShownBeforeItStarted) {
    World world;
    AdvertisingService& ads = AdvertisingService::in(world);
    ads.loadDelay = 0.0;
    ads.initialize("key", AdvertisingService::Interstitial);
    ads.show(AdvertisingService::Interstitial);
    auto& overlay = world.createObject("AdOverlay").addComponent<PlaceholderAdOverlay>();
    world.run(2, 0.02f);
    EXPECT_FALSE(overlay.isShowing());
}

}  // namespace
}  // namespace lurk::engine::testing
