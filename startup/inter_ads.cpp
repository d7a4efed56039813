/*
 * Asks the world's advertising service for a loaded interstitial and shows it straight from
 * start().
 */
#include "startup/inter_ads.h"

#include "engine/packages/advertising_service.h"

namespace lurk::startup {

using engine::AdvertisingService;

void InterADS::start() {
    AdvertisingService& ads = AdvertisingService::in(world());
    if (ads.isLoaded(AdvertisingService::Interstitial)) ads.show(AdvertisingService::Interstitial);
}

}  // namespace lurk::startup
