#pragma once

// InterADS: shows an interstitial ad when its scene starts, if one is ready at that moment.
// Nothing is retried later, so a scene shows at most one per start of this component.

#include <string_view>

#include "engine/scene/component.h"

namespace lurk::startup {

class InterADS final : public engine::Component {
public:
    std::string_view typeName() const override { return "InterADS"; }

    void start() override;

    // Kept for content that calls it; the ad is shown only at start.
    void ShowInterstitial() {}
};

}  // namespace lurk::startup
