/*
 * Simulates ad loading with timestamps instead of timers or callbacks. Each ad type has a slot:
 * initialize() marks it requested and sets the time it becomes ready, isLoaded() and show()
 * compare that time with the world's clock, and a successful show() moves it forward. Until
 * initialize() has accepted a key, no type reads as loaded. Calls are logged whether or not they
 * succeed.
 */
#include "engine/packages/advertising_service.h"

#include <algorithm>
#include <memory>

#include "engine/core/log.h"

namespace lurk::engine {

AdvertisingService::AdvertisingService(World& world) : world_(&world) {}

AdvertisingService& AdvertisingService::in(World& world) {
    if (AdvertisingService* service = of(world)) return *service;
    return world.addSystem(std::make_unique<AdvertisingService>(world));
}

AdvertisingService* AdvertisingService::of(const World& world) {
    return world.getSystem<AdvertisingService>();
}

double AdvertisingService::now() const {
    return world_->time().unscaledTimeAsDouble();
}

AdvertisingService::Slot* AdvertisingService::slot(int adType) {
    for (Slot& s : slots_) {
        if (s.type == adType) return &s;
    }
    // Warns once per unknown type, since callers may ask every frame.
    if (std::find(warnedTypes_.begin(), warnedTypes_.end(), adType) == warnedTypes_.end()) {
        warnedTypes_.push_back(adType);
        Log::warning("AdvertisingService: unknown ad type " + std::to_string(adType) +
                     " (interstitial 3, banner 4, rewarded video 128)");
    }
    return nullptr;
}

// The returned reference points into calls_, so fill it in before the next record() or
// clearCalls().
AdCall& AdvertisingService::record(AdCall::Kind kind) {
    // At 4096 entries the oldest 1024 go in one block, so the costly shift of the rest happens
    // once per 1024 calls, not on each.
    if (calls_.size() >= kMaxCalls) {
        calls_.erase(calls_.begin(), calls_.begin() + static_cast<std::ptrdiff_t>(kMaxCalls / 4));
    }
    AdCall& call = calls_.emplace_back();
    call.kind = kind;
    call.time = now();
    return call;
}

void AdvertisingService::disableNetwork(std::string_view name) {
    record(AdCall::Kind::DisableNetwork).network = name;
    if (!isNetworkDisabled(name)) disabledNetworks_.emplace_back(name);
}

bool AdvertisingService::isNetworkDisabled(std::string_view name) const {
    return std::find(disabledNetworks_.begin(), disabledNetworks_.end(), name) !=
           disabledNetworks_.end();
}

void AdvertisingService::initialize(std::string_view appKey, int adTypeMask) {
    AdCall& call = record(AdCall::Kind::Initialize);
    call.appKey = appKey;
    call.adTypeMask = adTypeMask;
    if (appKey.empty()) {
        Log::error("AdvertisingService: initialise needs an application key; no ads will load");
        return;
    }
    if (!initialized_) {
        appKey_ = appKey;
        initialized_ = true;
        Log::info("AdvertisingService: initialised with the key " + maskedKey(appKey_) +
                  " and the ad types " + std::to_string(adTypeMask));
    }
    const double t = now();
    for (Slot& s : slots_) {
        // Interstitial (3) spans two bits, so the whole value must match: a mask of 1 gives 1 & 3
        // = 1 and does not select it.
        const bool wanted = (adTypeMask & s.type) == s.type;
        // With a delay of 2, mask 3 at time 0 and mask 7 at time 5 start only the banner on the
        // second call, ready at 7.
        if (wanted && !s.requested) {
            s.requested = true;
            s.readyAt = t + std::max(loadDelay, 0.0);
        }
    }
}

bool AdvertisingService::isLoaded(int adType) {
    Slot* s = slot(adType);
    const bool loaded = initialized_ && s && s->requested && now() >= s->readyAt;
    AdCall& call = record(AdCall::Kind::IsLoaded);
    call.adType = adType;
    call.result = loaded;
    return loaded;
}

bool AdvertisingService::show(int adType) {
    Slot* s = slot(adType);
    const double t = now();
    const bool loaded = initialized_ && s && s->requested && t >= s->readyAt;
    AdCall& call = record(AdCall::Kind::Show);
    call.adType = adType;
    call.result = loaded;
    if (!loaded) return false;
    // The next load starts at once: shown at 10 with a delay of 2, the type is ready again at 12.
    // A negative delay counts as zero.
    s->readyAt = t + std::max(loadDelay, 0.0);
    ++showCount_;
    lastShown_ = adType;
    lastShowTime_ = t;
    return true;
}

std::string AdvertisingService::maskedKey(std::string_view key) {
    if (key.size() < 12) return "****";
    return "****" + printable(key.substr(key.size() - 4));
}

}  // namespace lurk::engine
