/*
 * Turns button presses, arriving as messages or direct calls, into ads from the world's
 * advertising service. Interstitial requests are counted until one is shown, while rewarded videos
 * depend only on being loaded.
 */
#include "startup/button_ads.h"

#include <limits>

#include "engine/packages/advertising_service.h"

namespace lurk::startup {

using engine::AdvertisingService;

void Button_ads::awake() {
    onMessage("ShowInterstitial", [this] { ShowInterstitial(); });
    onMessage("ShowRewardedVideo", [this] { ShowRewardedVideo(); });
}

void Button_ads::ShowInterstitial() {
    // A button pressed for ever while no ad loads must not overflow the count.
    if (timesTriedToShowInterstitial_ < std::numeric_limits<std::int32_t>::max()) {
        // Counted before the readiness test, so the current press counts toward the threshold:
        // three presses with nothing loaded leave 3, and a fourth that finds an ad resets it to 0.
        ++timesTriedToShowInterstitial_;
    }
    AdvertisingService& ads = AdvertisingService::in(world());
    if (ads.isLoaded(AdvertisingService::Interstitial) &&
        timesTriedToShowInterstitial_ >= kInterstitialThreshold) {
        ads.show(AdvertisingService::Interstitial);
        timesTriedToShowInterstitial_ = 0;
    }
}

void Button_ads::ShowRewardedVideo() {
    AdvertisingService& ads = AdvertisingService::in(world());
    if (ads.isLoaded(AdvertisingService::RewardedVideo)) ads.show(AdvertisingService::RewardedVideo);
}

}  // namespace lurk::startup
