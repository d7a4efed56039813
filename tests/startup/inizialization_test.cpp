/*
 * Runs the start-up component inside small worlds and checks what it leaves behind in the
 * preferences, the advertising service and the log. A helper builds a world with in-memory
 * preferences and a platform that reports iOS or not. The tests add the component, fill in its
 * fields, step the world so that its start hook runs, then read the service's recorded calls as
 * text. The order matters: fields and stored flags have to be set before the step that starts the
 * component.
 */
#include "startup/inizialization.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/packages/advertising_service.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "startup/startup_services.h"

namespace lurk::startup {
namespace {

using namespace lurk::engine;

constexpr const char* kAndroidKey = "android-app-key-0123456789";
constexpr const char* kIosKey = "ios-app-key-9876543210";

// A world with the two services the component looks up. Both pointers refer to objects held by
// systems that the world owns, so they are valid for as long as this struct is.
struct StartupWorld {
    World world;
    Preferences* prefs = nullptr;
    Platform* platform = nullptr;

    explicit StartupWorld(bool ios) {
        prefs = &world.addSystem(std::make_unique<PreferencesService>(Preferences::inMemory()))
                     .preferences();
        // The launcher callback is a stub that reports success without opening anything. The iOS
        // flag is set before the platform is moved into its service, and the pointer is taken from
        // the service afterwards, so it refers to the moved-in object and not to this local.
        Platform p([](const std::vector<std::string>&) { return true; });
        p.setIOS(ios);
        platform = &world.addSystem(std::make_unique<PlatformService>(std::move(p))).platform();
    }

    // The fields are filled after the component has been created, so the tests depend on them
    // being read no earlier than the next world step.
    Inizialization& addInizialization(bool disableNetworks) {
        auto& init = world.createObject("Boot").addComponent<Inizialization>();
        init.Android_KEY = kAndroidKey;
        init.IOS_KEY = kIosKey;
        init.DisableInmobiAndYandex = disableNetworks;
        return init;
    }
};

// What the service was asked, in order, as text that a failure message shows well.
std::vector<std::string> describe(const std::vector<AdCall>& calls) {
    std::vector<std::string> out;
    for (const AdCall& c : calls) {
        switch (c.kind) {
            case AdCall::Kind::DisableNetwork: out.push_back("disable " + c.network); break;
            case AdCall::Kind::Initialize:
                // Gives, for example, "initialize android-app-key-0123456789 135": the key, a
                // space, then the mask in decimal.
                out.push_back("initialize " + c.appKey + " " + std::to_string(c.adTypeMask));
                break;
            case AdCall::Kind::IsLoaded: out.push_back("isLoaded " + std::to_string(c.adType)); break;
            case AdCall::Kind::Show: out.push_back("show " + std::to_string(c.adType)); break;
        }
    }
    return out;
}

TEST(Inizialization, StartClearsTheFlagsAndStartsTheServiceWithThePlatformsKey) {
    struct Case {
        bool ios;
        bool disableNetworks;
        std::vector<std::string> calls;
    };
    // The leading space matches the separator that describe() puts between key and mask.
    const std::string mask = " 135";
    const std::vector<Case> cases = {
        {false, false, {"initialize " + std::string(kAndroidKey) + mask}},
        {true, false, {"initialize " + std::string(kIosKey) + mask}},
        {false, true, {"disable inmobi", "disable yandex", "initialize " + std::string(kAndroidKey) + mask}},
        {true, true, {"disable inmobi", "disable yandex", "initialize " + std::string(kIosKey) + mask}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ios " << c.ios << ", disable " << c.disableNetworks);
        StartupWorld w(c.ios);
        // Both flags start non-zero, one of them negative, so a zero afterwards can only come from
        // the component. The reads below pass 99 as the fallback, which tells a stored 0 from a
        // key that was deleted.
        w.prefs->setInt("AutoFindStart", 5);
        w.prefs->setInt("ReloadGameDiscon", -3);
        w.prefs->setString("SceneName", "Level1");
        w.addInizialization(c.disableNetworks);
        LogCapture log;
        w.world.step(0.02f);

        EXPECT_EQ(w.prefs->getInt("AutoFindStart", 99), 0);
        EXPECT_EQ(w.prefs->getInt("ReloadGameDiscon", 99), 0);
        EXPECT_EQ(w.prefs->getString("SceneName"), "Level1");  // not ours to touch
        AdvertisingService* ads = AdvertisingService::of(w.world);
        ASSERT_NE(ads, nullptr);
        // Compares the whole list, so order counts too: the networks have to be disabled before
        // the service is initialised, and an extra call fails as well.
        EXPECT_EQ(describe(ads->calls()), c.calls);
        EXPECT_TRUE(ads->isInitialized());
        EXPECT_EQ(ads->isNetworkDisabled("inmobi"), c.disableNetworks);
        EXPECT_EQ(ads->isNetworkDisabled("yandex"), c.disableNetworks);
        // The app key must not turn up in any message logged during the step.
        for (const LogMessage& m : log.messages()) {
            EXPECT_EQ(m.text.find(c.ios ? kIosKey : kAndroidKey), std::string::npos) << m.text;
        }
    }
}

TEST(Inizialization, EveryStartOfTheSceneClearsTheFlagsAndInitialisesAgain) {
    StartupWorld w(false);
    w.addInizialization(false);
    w.world.step(0.02f);
    // Raises the flags again after the first start has cleared them, so the zeros below are the
    // work of the second start.
    w.prefs->setInt("AutoFindStart", 1);
    w.prefs->setInt("ReloadGameDiscon", 1);

    w.addInizialization(false);  // the start scene loaded again
    w.world.step(0.02f);
    EXPECT_EQ(w.prefs->getInt("AutoFindStart", 99), 0);
    EXPECT_EQ(w.prefs->getInt("ReloadGameDiscon", 99), 0);
    // Two identical entries are expected: one from each component. The first component is still in
    // the world during the second step, and a repeated start of it would add a third.
    const std::string once = "initialize " + std::string(kAndroidKey) + " 135";
    EXPECT_EQ(describe(AdvertisingService::of(w.world)->calls()),
              (std::vector<std::string>{once, once}));
}

// With no platform service to ask, the Android key is the one used, as the expected call shows.
TEST(Inizialization, WithoutTheAppsServicesItWarnsAndStillStartsTheAds) {
    World world;
    auto& init = world.createObject("Boot").addComponent<Inizialization>();
    init.Android_KEY = kAndroidKey;
    init.IOS_KEY = kIosKey;
    LogCapture log;
    world.step(0.02f);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no PreferencesService"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "no PlatformService"));
    // Stops the test here if the service was not created, since the next line dereferences the
    // pointer.
    ASSERT_NE(AdvertisingService::of(world), nullptr);
    EXPECT_EQ(describe(AdvertisingService::of(world)->calls()),
              (std::vector<std::string>{"initialize " + std::string(kAndroidKey) + " 135"}));
}

TEST(Inizialization, AnUnsetKeyIsRefusedByTheServiceAndNoAdLoads) {
    StartupWorld w(false);
    w.world.createObject("Boot").addComponent<Inizialization>();  // keys left at their defaults
    LogCapture log;
    // Ten steps of half a second make five simulated seconds, so an ad has time to load if the
    // service had accepted the empty start.
    w.world.run(10, 0.5f);
    AdvertisingService& ads = *AdvertisingService::of(w.world);
    EXPECT_FALSE(ads.isInitialized());
    EXPECT_FALSE(ads.isLoaded(AdvertisingService::Interstitial));
    EXPECT_GE(log.count(LogLevel::Error), 1u);
    // The flags are cleared even though the service refused to start.
    EXPECT_EQ(w.prefs->getInt("AutoFindStart", 99), 0);
}

}  // namespace
}  // namespace lurk::startup
