#pragma once

// Button_ads: shows an ad each time the content asks for one (a user-interface button), if one
// is ready. Content calls the operations directly or sends the messages "ShowInterstitial" and
// "ShowRewardedVideo" to the object.
//
// No ad being ready is not an error: nothing is shown, logged or retried.

#include <cstdint>
#include <string_view>

#include "engine/scene/component.h"

namespace lurk::startup {

class Button_ads final : public engine::Component {
public:
    // Requests needed (since the last interstitial this component showed) before one is shown.
    static constexpr std::int32_t kInterstitialThreshold = 1;

    std::string_view typeName() const override { return "Button_ads"; }

    void awake() override;

    // Counts the request, and shows an interstitial if one is loaded.
    void ShowInterstitial();
    // Shows a rewarded video if one is loaded.
    void ShowRewardedVideo();

    // Requests since the last interstitial this component showed.
    std::int32_t timesTriedToShowInterstitial() const { return timesTriedToShowInterstitial_; }

private:
    std::int32_t timesTriedToShowInterstitial_ = 0;
};

}  // namespace lurk::startup
