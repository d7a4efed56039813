#pragma once

// The advertising service: a stand-in for a mobile advertising SDK with the calls the game
// makes (disable a network, initialise with an application key and a mask of ad types, ask
// whether an ad of a type is loaded, show it). It shows no real ads: an ad "loads" a set delay
// after initialisation and again after each show, and a PlaceholderAdOverlay in the scene
// draws a placeholder over the screen while one is "shown".
//
//   AdvertisingService& ads = AdvertisingService::in(world);   // added the first time
//   ads.disableNetwork("inmobi");
//   ads.initialize(key, AdvertisingService::Interstitial | AdvertisingService::Banner |
//                           AdvertisingService::RewardedVideo);   // 135
//   if (ads.isLoaded(AdvertisingService::Interstitial)) ads.show(AdvertisingService::Interstitial);
//
// It is a world-level service (a WorldSystem), so every test world has its own and a world
// keeps it across scene loads, as an SDK keeps its state for the life of the app. Time is the
// world's unscaled time: ads keep loading while the game is paused, and tests step the world
// to make them load.
//
// Every call is recorded (calls()), in order, for tests. The application key is a designer
// value of the content: it is kept for the calls record, never written to the log in clear
// (only maskedKey() is).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/world.h"

namespace lurk::engine {

struct AdCall {
    enum class Kind { DisableNetwork, Initialize, IsLoaded, Show };
    Kind kind = Kind::IsLoaded;
    std::string network;  // DisableNetwork
    std::string appKey;   // Initialize
    int adTypeMask = 0;   // Initialize
    int adType = 0;       // IsLoaded, Show
    bool result = false;  // IsLoaded: an ad was ready; Show: it was shown
    double time = 0.0;    // the world's unscaled time of the call [Units: s]
};

class AdvertisingService final : public WorldSystem {
public:
    // Ad types as the SDK numbers them; an initialisation mask is their bitwise or.
    static constexpr int Interstitial = 3;
    static constexpr int Banner = 4;
    static constexpr int RewardedVideo = 128;

    // Settings.
    // Time from initialisation (and from each show) until an ad of a type is loaded. Changes
    // apply to loads that start afterwards. [Units: s of unscaled time] [Limit: >= 0]
    double loadDelay = 2.0;

    explicit AdvertisingService(World& world);

    // The world's service, added the first time it is asked for.
    static AdvertisingService& in(World& world);
    // The world's service, or null when it has none.
    static AdvertisingService* of(const World& world);

    // Switches an ad network off; meant to be called before initialize(). The stand-in's ads
    // come from no network, so this changes nothing but isNetworkDisabled().
    void disableNetwork(std::string_view name);
    // Starts the service: every type of `adTypeMask` starts loading. An empty key is refused
    // with an error (nothing loads). Calling it again keeps the first key and the ads loaded or
    // loading; types that the new mask adds start loading.
    void initialize(std::string_view appKey, int adTypeMask);
    // Whether an ad of that type is ready to show. Unknown types read false (warned once).
    bool isLoaded(int adType);
    // Shows a loaded ad: it is no longer loaded until the next one has loaded, loadDelay
    // later. Returns whether it was shown (nothing happens when none was loaded).
    bool show(int adType);

    bool isInitialized() const { return initialized_; }
    bool isNetworkDisabled(std::string_view name) const;
    // How many ads were shown, and the type of the last one (0 before the first).
    std::size_t showCount() const { return showCount_; }
    int lastShownType() const { return lastShown_; }
    // When the ad shown last was shown. [Units: s of unscaled time]
    double lastShowTime() const { return lastShowTime_; }

    // Every call so far, oldest first. Only the latest kMaxCalls are kept, so an app that asks
    // every frame does not grow without end.
    static constexpr std::size_t kMaxCalls = 4096;
    const std::vector<AdCall>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

    // The key as it may appear in the log: its last four characters for keys of 12 or more,
    // nothing of it otherwise.
    static std::string maskedKey(std::string_view key);

private:
    struct Slot {
        int type = 0;
        bool requested = false;  // in the initialisation mask
        double readyAt = 0.0;    // loaded from then on
    };
    double now() const;
    Slot* slot(int adType);
    AdCall& record(AdCall::Kind kind);

    World* world_;
    std::array<Slot, 3> slots_{{{Interstitial}, {Banner}, {RewardedVideo}}};
    std::vector<std::string> disabledNetworks_;
    std::vector<AdCall> calls_;
    std::string appKey_;
    bool initialized_ = false;
    std::size_t showCount_ = 0;
    int lastShown_ = 0;
    double lastShowTime_ = 0.0;
    std::vector<int> warnedTypes_;
};

}  // namespace lurk::engine
