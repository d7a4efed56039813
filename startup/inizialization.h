#pragma once

// Inizialization: the start-up of the game's first scene. At start it clears the content's two
// session flags in the preferences store, optionally switches off two ad networks, and starts
// the advertising service with the platform's application key and every ad type the game uses.
//
//   auto& init = boot.addComponent<Inizialization>();
//   init.Android_KEY = keyFromContent;   // designer values; never logged in clear
//   init.IOS_KEY = iosKeyFromContent;
//
// It acts on every start, so each load of its scene clears the flags and initialises the
// service again (the service keeps its first key). It needs the world's PreferencesService
// and PlatformService; without one it warns and skips what needs it.

#include <string>
#include <string_view>

#include "engine/scene/component.h"

namespace lurk::startup {

class Inizialization final : public engine::Component {
public:
    // Preference keys cleared at start (integers).
    static constexpr std::string_view kAutoFindStartKey = "AutoFindStart";
    static constexpr std::string_view kReloadGameDisconKey = "ReloadGameDiscon";
    // Ad networks switched off when DisableInmobiAndYandex is set, in this order.
    static constexpr std::string_view kInmobiNetwork = "inmobi";
    static constexpr std::string_view kYandexNetwork = "yandex";
    // Interstitial | Banner | RewardedVideo.
    static constexpr int kAdTypeMask = 135;

    // Designer fields. The keys come with the content; an empty one is refused by the service.
    std::string Android_KEY;  // every platform except iOS (the desktop and editor too)
    std::string IOS_KEY;      // iOS
    bool DisableInmobiAndYandex = false;

    std::string_view typeName() const override { return "Inizialization"; }
    void fields(engine::FieldVisitor& v) override;

    void start() override;
};

}  // namespace lurk::startup
