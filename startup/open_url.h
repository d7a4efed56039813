#pragma once

// OpenURL: opens a link given by the content with the platform's default handler. The link is
// outside input: the platform refuses unsafe ones (no scheme, a scheme not allowed, spaces or
// control bytes, a leading '-') with an error log and starts nothing. Store links need their
// scheme added to the platform's allowedSchemes by the app.

#include <string_view>

#include "engine/core/platform.h"
#include "engine/scene/component.h"

namespace lurk::startup {

class OpenURL final : public engine::Component {
public:
    std::string_view typeName() const override { return "OpenURL"; }

    void OnOpenURL(std::string_view url);

    // What the last call came to (Refused before the first, and when the world has no
    // PlatformService).
    engine::OpenUrlStatus lastStatus() const { return lastStatus_; }

private:
    engine::OpenUrlStatus lastStatus_ = engine::OpenUrlStatus::Refused;
    bool warnedNoPlatform_ = false;
};

}  // namespace lurk::startup
