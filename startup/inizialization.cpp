/*
 * Runs once per start: it resets the two session flags, then configures the advertising service
 * and initialises it last. A missing preferences or platform service costs a warning, and the
 * advertising steps still run.
 */
#include "startup/inizialization.h"

#include "engine/core/log.h"
#include "engine/packages/advertising_service.h"
#include "engine/scene/fields.h"
#include "startup/startup_services.h"

namespace lurk::startup {

using engine::AdvertisingService;
using engine::Log;

// The header spells the mask as a plain number; this stops the build if it and the service's flags
// ever disagree.
static_assert(Inizialization::kAdTypeMask == (AdvertisingService::Interstitial |
                                              AdvertisingService::Banner |
                                              AdvertisingService::RewardedVideo));

void Inizialization::fields(engine::FieldVisitor& v) {
    v("Android_KEY", Android_KEY);
    v("IOS_KEY", IOS_KEY);
    v("DisableInmobiAndYandex", DisableInmobiAndYandex);
}

void Inizialization::start() {
    if (auto* prefs = PreferencesService::of(world())) {
        prefs->preferences().setInt(kAutoFindStartKey, 0);
        prefs->preferences().setInt(kReloadGameDisconKey, 0);
    } else {
        Log::warning("Inizialization: the world has no PreferencesService; \"AutoFindStart\" "
                     "and \"ReloadGameDiscon\" are not reset");
    }

    AdvertisingService& ads = AdvertisingService::in(world());
    // Networks must be off before the service starts, or their ads would already be loading.
    if (DisableInmobiAndYandex) {
        ads.disableNetwork(kInmobiNetwork);
        ads.disableNetwork(kYandexNetwork);
    }

    const PlatformService* platform = PlatformService::of(world());
    if (!platform) {
        Log::warning("Inizialization: the world has no PlatformService; using the Android key");
    }
    // The null test comes first, so a world without a platform service counts as not iOS and takes
    // Android_KEY, as the warning says.
    const bool ios = platform && platform->platform().isIOS();
    ads.initialize(ios ? IOS_KEY : Android_KEY, kAdTypeMask);
}

}  // namespace lurk::startup
