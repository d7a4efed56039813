/*
 * Passes a link to the world's platform service and keeps the resulting status for lastStatus().
 */
#include "startup/open_url.h"

#include "engine/core/log.h"
#include "startup/startup_services.h"

namespace lurk::startup {

void OpenURL::OnOpenURL(std::string_view url) {
    PlatformService* platform = PlatformService::of(world());
    if (!platform) {
        // The flag limits the warning to one per component, while the status is still set on each
        // call.
        if (!warnedNoPlatform_) {
            engine::Log::warning("OpenURL: the world has no PlatformService; links are not opened");
            warnedNoPlatform_ = true;
        }
        lastStatus_ = engine::OpenUrlStatus::Refused;
        return;
    }
    lastStatus_ = platform->platform().openURL(url);
}

}  // namespace lurk::startup
