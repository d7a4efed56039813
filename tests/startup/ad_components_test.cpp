// InterADS and Button_ads against the world's advertising service.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/packages/advertising_service.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "startup/button_ads.h"
#include "startup/inter_ads.h"

namespace lurk::startup {
namespace {

using namespace lurk::engine;

constexpr float kFrame = 0.1f;
constexpr double kLoadDelay = 0.5;  // [Units: s]

// A world whose service starts loading every ad type now; ads are ready kLoadDelay later.
struct AdWorld {
    // Declared before ads because members are initialized in this order and the reference is
    // obtained from the world.
    World world;
    AdvertisingService& ads = AdvertisingService::in(world);

    AdWorld() {
        // Set before initialize, which starts the loading that this delay applies to.
        ads.loadDelay = kLoadDelay;
        ads.initialize("test-app-key-000000", 135);
    }
    // Ten frames of 0.1 s make 1 s, twice the load delay, so rounding in the summed frame times
    // cannot leave an ad short of ready.
    void letAdsLoad() { world.run(10, kFrame); }
};

TEST(InterADS, ShowsAnInterstitialAtStartWhenOneIsReady) {
    AdWorld w;
    // Loading has to finish before the component exists, since it looks for an ad only once, at
    // its start.
    w.letAdsLoad();
    w.world.createObject("Ads").addComponent<InterADS>();
    w.world.run(20, kFrame);  // the next one loads again meanwhile: still one per start
    EXPECT_EQ(w.ads.showCount(), 1u);
    EXPECT_EQ(w.ads.lastShownType(), AdvertisingService::Interstitial);
}

TEST(InterADS, ShowsNothingWhenNoneIsReadyAtStartEvenIfOneLoadsLater) {
    AdWorld w;
    auto& inter = w.world.createObject("Ads").addComponent<InterADS>();
    LogCapture log;
    // Only 0.1 s of the 0.5 s delay has passed when the component starts, so it finds no ad. The
    // one that loads afterwards must stay unused.
    w.world.step(kFrame);  // start
    w.letAdsLoad();
    inter.ShowInterstitial();  // does nothing by design
    EXPECT_TRUE(w.ads.isLoaded(AdvertisingService::Interstitial));
    EXPECT_EQ(w.ads.showCount(), 0u);
    EXPECT_EQ(log.messages().size(), 0u);  // no ad is not an error
}

TEST(InterADS, AsksWhetherAnInterstitialIsLoadedBeforeShowingOne) {
    for (const bool ready : {false, true}) {
        SCOPED_TRACE(ready ? "ready" : "not ready");
        AdWorld w;
        if (ready) w.letAdsLoad();
        // Forgets what was recorded while setting up, so that calls[0] is the component's own
        // first call.
        w.ads.clearCalls();
        w.world.createObject("Ads").addComponent<InterADS>();
        w.world.step(kFrame);  // start
        const auto& calls = w.ads.calls();
        // One query when nothing is ready, a query and a show otherwise. Asserting the size guards
        // the indexing below.
        ASSERT_EQ(calls.size(), ready ? 2u : 1u);
        EXPECT_EQ(calls[0].kind, AdCall::Kind::IsLoaded);
        EXPECT_EQ(calls[0].adType, AdvertisingService::Interstitial);
        if (ready) {
            EXPECT_EQ(calls[1].kind, AdCall::Kind::Show);
            EXPECT_EQ(calls[1].adType, AdvertisingService::Interstitial);
        }
    }
}

TEST(Button_ads, TheFirstRequestShowsAnAdWhenOneIsLoaded) {
    AdWorld w;
    w.letAdsLoad();
    auto& button = w.world.createObject("Button").addComponent<Button_ads>();
    button.ShowInterstitial();
    EXPECT_EQ(w.ads.showCount(), 1u);
    EXPECT_EQ(button.timesTriedToShowInterstitial(), 0);
}

TEST(Button_ads, RequestsWithoutAnAdOnlyCountAndTheNextReadyOneIsShown) {
    AdWorld w;
    auto& button = w.world.createObject("Button").addComponent<Button_ads>();
    EXPECT_EQ(button.timesTriedToShowInterstitial(), 0);
    LogCapture log;
    // No step is made in between, so no time passes and none of the three requests can find an ad.
    for (int i = 0; i < 3; ++i) button.ShowInterstitial();
    EXPECT_EQ(button.timesTriedToShowInterstitial(), 3);
    EXPECT_EQ(w.ads.showCount(), 0u);
    EXPECT_EQ(log.messages().size(), 0u);

    w.letAdsLoad();
    button.ShowInterstitial();
    EXPECT_EQ(w.ads.showCount(), 1u);
    EXPECT_EQ(w.ads.lastShownType(), AdvertisingService::Interstitial);
    // A successful show sets the count back to 0; it does not merely stop growing.
    EXPECT_EQ(button.timesTriedToShowInterstitial(), 0);

    // Every request shows one once the next has loaded; a request before that only counts.
    button.ShowInterstitial();
    // Showing used up the loaded ad, and its successor needs another 0.5 s, so a request made at
    // once is counted as a try.
    EXPECT_EQ(button.timesTriedToShowInterstitial(), 1);
    w.letAdsLoad();
    button.ShowInterstitial();
    EXPECT_EQ(w.ads.showCount(), 2u);
    EXPECT_EQ(button.timesTriedToShowInterstitial(), 0);
}

TEST(Button_ads, ContentReachesTheRequestsByMessage) {
    AdWorld w;
    auto& object = w.world.createObject("Button");
    auto& button = object.addComponent<Button_ads>();
    // Delivered before any step, so the component must answer to the name as soon as it has been
    // added.
    object.sendMessage("ShowInterstitial");
    EXPECT_EQ(button.timesTriedToShowInterstitial(), 1);
    w.letAdsLoad();
    object.sendMessage("ShowRewardedVideo");
    EXPECT_EQ(w.ads.lastShownType(), AdvertisingService::RewardedVideo);
    // Both ad types load side by side, and showing the rewarded video leaves the interstitial
    // available, so both requests succeed and the total is 2.
    object.sendMessage("ShowInterstitial");
    EXPECT_EQ(w.ads.lastShownType(), AdvertisingService::Interstitial);
    EXPECT_EQ(w.ads.showCount(), 2u);
}

TEST(Button_ads, ARewardedVideoIsShownOnlyWhenLoadedAndLeavesTheCountAlone) {
    AdWorld w;
    auto& button = w.world.createObject("Button").addComponent<Button_ads>();
    // Too early for a video. Unlike an interstitial request, this failure is not counted, as the
    // zero at the end confirms.
    button.ShowRewardedVideo();
    EXPECT_EQ(w.ads.showCount(), 0u);
    w.letAdsLoad();
    button.ShowRewardedVideo();
    EXPECT_EQ(w.ads.showCount(), 1u);
    EXPECT_EQ(w.ads.lastShownType(), AdvertisingService::RewardedVideo);
    EXPECT_EQ(button.timesTriedToShowInterstitial(), 0);
    // The interstitial did not go with it.
    EXPECT_TRUE(w.ads.isLoaded(AdvertisingService::Interstitial));
}

// Uses a bare World instead of AdWorld, so initialize is never called and passing time brings no
// ads. The count ends at 2 because only the two interstitial requests are counted, not the video
// one.
TEST(Button_ads, AServiceThatWasNeverStartedShowsNothing) {
    World world;
    auto& button = world.createObject("Button").addComponent<Button_ads>();
    button.ShowInterstitial();
    button.ShowRewardedVideo();
    world.run(10, kFrame);
    button.ShowInterstitial();
    EXPECT_EQ(AdvertisingService::in(world).showCount(), 0u);
    EXPECT_EQ(button.timesTriedToShowInterstitial(), 2);
}

}  // namespace
}  // namespace lurk::startup
