/*
 * Drives the advertising service through simulated time and checks its load state, its call record
 * and its log output. The usual path is to take the service from a fresh `World`, set `loadDelay`,
 * call `initialize` with a key and a bit mask of ad types, then step the world until the ads have
 * loaded. Queries leave a trace as well: `isLoaded` adds an entry to `calls()`, just as
 * `initialize` and `show` do. The indexes into that record therefore depend on the exact order of
 * the calls before them, and one extra query shifts them.
 */
#include "engine/packages/advertising_service.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace lurk::engine::testing {
namespace {

using Kind = AdCall::Kind;
// The types are bit patterns, 3 for interstitials, 4 for banners and 128 for rewarded video, so
// the mask is 3 + 4 + 128 = 135.
constexpr int kMask = AdvertisingService::Interstitial | AdvertisingService::Banner |
                      AdvertisingService::RewardedVideo;

TEST(AdvertisingServiceTest, RecordsTheStartUpCallsAndLoadsAdsAfterTheDelay) {
    LogCapture log;
    World world;
    AdvertisingService& ads = AdvertisingService::in(world);
    // Asking the same world again must give the same object, or settings and loaded ads would be
    // split between two services.
    EXPECT_EQ(&AdvertisingService::in(world), &ads);
    ASSERT_EQ(kMask, 135);
    ads.loadDelay = 1.0;

    ads.disableNetwork("inmobi");
    ads.disableNetwork("yandex");
    ads.initialize("android-key-0001", kMask);
    EXPECT_FALSE(ads.isLoaded(AdvertisingService::Interstitial));
    world.run(49, 0.02f);  // 0.98 s
    EXPECT_FALSE(ads.isLoaded(AdvertisingService::Interstitial));
    world.run(2, 0.02f);  // 1.02 s
    EXPECT_TRUE(ads.isLoaded(AdvertisingService::Interstitial));
    EXPECT_TRUE(ads.isLoaded(AdvertisingService::RewardedVideo));

    const auto& calls = ads.calls();
    // Two disabled networks, one initialisation and four `isLoaded` queries make seven entries.
    // The size is asserted before any indexing, so a short record ends the test instead of being
    // read past its end.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].kind, Kind::DisableNetwork);
    EXPECT_EQ(calls[0].network, "inmobi");
    EXPECT_EQ(calls[1].network, "yandex");
    EXPECT_EQ(calls[2].kind, Kind::Initialize);
    EXPECT_EQ(calls[2].appKey, "android-key-0001");
    EXPECT_EQ(calls[2].adTypeMask, 135);
    EXPECT_EQ(calls[3].kind, Kind::IsLoaded);
    EXPECT_EQ(calls[3].adType, 3);
    EXPECT_FALSE(calls[3].result);
    EXPECT_FALSE(calls[4].result);
    EXPECT_TRUE(calls[5].result);
    // Entries carry the world's time in seconds: 49 + 2 steps of 0.02 s give 1.02.
    EXPECT_NEAR(calls[5].time, 1.02, 1e-6);
    EXPECT_EQ(calls[6].adType, 128);
    EXPECT_TRUE(ads.isNetworkDisabled("inmobi"));
    EXPECT_TRUE(ads.isNetworkDisabled("yandex"));
    EXPECT_FALSE(ads.isNetworkDisabled("admob"));
    EXPECT_EQ(log.count(LogLevel::Error) + log.count(LogLevel::Warning), 0u);
}

TEST(AdvertisingServiceTest, ShowingConsumesTheAdUntilTheNextOneHasLoaded) {
    World world;
    AdvertisingService& ads = AdvertisingService::in(world);
    ads.loadDelay = 0.5;
    EXPECT_FALSE(ads.show(AdvertisingService::Interstitial));  // not initialised
    ads.initialize("key", kMask);
    // One step exactly as long as the delay is enough: an ad counts as loaded when the delay is
    // reached, not only once it is exceeded.
    world.step(0.5f);
    ASSERT_TRUE(ads.isLoaded(AdvertisingService::Interstitial));

    EXPECT_TRUE(ads.show(AdvertisingService::Interstitial));
    EXPECT_EQ(ads.showCount(), 1u);
    EXPECT_EQ(ads.lastShownType(), AdvertisingService::Interstitial);
    EXPECT_FALSE(ads.isLoaded(AdvertisingService::Interstitial));
    EXPECT_FALSE(ads.show(AdvertisingService::Interstitial));
    EXPECT_EQ(ads.showCount(), 1u);
    // Other types are not consumed.
    EXPECT_TRUE(ads.isLoaded(AdvertisingService::RewardedVideo));

    // The replacement starts loading when the ad is shown, so another 0.5 s makes the type
    // available again.
    world.step(0.5f);
    EXPECT_TRUE(ads.isLoaded(AdvertisingService::Interstitial));

    // Two `isLoaded` queries follow the refused `show`, which puts it third from the end. Adding a
    // query above this line means changing the offset.
    const AdCall& refused = ads.calls()[ads.calls().size() - 3];
    EXPECT_EQ(refused.kind, Kind::Show);
    EXPECT_FALSE(refused.result);
}

TEST(AdvertisingServiceTest, OnlyTheTypesOfTheMaskLoad) {
    struct Case {
        int mask;
        bool interstitial, banner, rewarded;
    };
    // A type loads when its bits are in the mask: 4 | 128 = 132 brings banners and rewarded video
    // but no interstitials, and 0 brings nothing even though the service is initialised.
    const Case cases[] = {{135, true, true, true},
                          {3, true, false, false},
                          {4 | 128, false, true, true},
                          {0, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        World world;
        AdvertisingService& ads = AdvertisingService::in(world);
        ads.loadDelay = 0.0;
        ads.initialize("key", c.mask);
        EXPECT_EQ(ads.isLoaded(AdvertisingService::Interstitial), c.interstitial);
        EXPECT_EQ(ads.isLoaded(AdvertisingService::Banner), c.banner);
        EXPECT_EQ(ads.isLoaded(AdvertisingService::RewardedVideo), c.rewarded);
    }
}

TEST(AdvertisingServiceTest, LoadsInUnscaledTimeSoAPausedGameStillGetsItsAds) {
    World world;
    world.time().setTimeScale(0.0f);
    AdvertisingService& ads = AdvertisingService::in(world);
    ads.initialize("key", kMask);
    // 101 steps of 0.02 s are 2.02 s. The delay is left at its default here, so a default longer
    // than that would fail this test.
    world.run(101, 0.02f);
    EXPECT_TRUE(ads.isLoaded(AdvertisingService::Interstitial));
}

TEST(AdvertisingServiceTest, ASecondInitialisationKeepsTheLoadedAdsAndTheFirstKey) {
    World world;
    AdvertisingService& ads = AdvertisingService::in(world);
    ads.loadDelay = 1.0;
    ads.initialize("first-key", AdvertisingService::Interstitial);
    world.step(1.0f);
    ads.initialize("second-key", kMask);  // the start-up scene loaded again
    EXPECT_TRUE(ads.isLoaded(AdvertisingService::Interstitial));
    // The banner's delay counts from the second call at 1 s, so it is ready at 2 s, while the
    // interstitial from the first call stays loaded.
    EXPECT_FALSE(ads.isLoaded(AdvertisingService::Banner));  // loading from now on
    world.step(1.0f);
    EXPECT_TRUE(ads.isLoaded(AdvertisingService::Banner));
    // Entry 0 is the first initialisation and entry 1 the second. The record keeps the key passed
    // to the call.
    EXPECT_EQ(ads.calls()[1].appKey, "second-key");
}

TEST(AdvertisingServiceTest, RefusesAnEmptyKeyAndWarnsOnceAboutUnknownTypes) {
    LogCapture log;
    World world;
    AdvertisingService& ads = AdvertisingService::in(world);
    ads.loadDelay = 0.0;
    ads.initialize("", kMask);
    EXPECT_FALSE(ads.isInitialized());
    EXPECT_FALSE(ads.isLoaded(AdvertisingService::Interstitial));
    EXPECT_TRUE(log.contains(LogLevel::Error, "application key"));

    ads.initialize("key", kMask);
    EXPECT_FALSE(ads.isLoaded(1));
    EXPECT_FALSE(ads.show(1));
    // The count covers both calls above: the query and the show of type 1 share a single warning.
    // The refused initialisation logs an error, so it does not add to it.
    EXPECT_EQ(log.count(LogLevel::Warning), 1u);
}

TEST(AdvertisingServiceTest, NeverLogsTheKeyInClear) {
    struct Case {
        const char* key;
        const char* masked;
    };
    // A 16-character key shows its last four characters; one of 9 characters shows none, since
    // four would give away too much of it.
    const Case cases[] = {{"0123456789abcdef", "****cdef"}, {"short-key", "****"}, {"", "****"}};
    for (const Case& c : cases) EXPECT_EQ(AdvertisingService::maskedKey(c.key), c.masked);

    LogCapture log;
    World world;
    AdvertisingService::in(world).initialize("0123456789abcdef", kMask);
    // Without any message the loop below would pass without checking anything.
    ASSERT_FALSE(log.messages().empty());
    for (const LogMessage& m : log.messages()) {
        EXPECT_EQ(m.text.find("0123456789"), std::string::npos) << m.text;
    }
    EXPECT_TRUE(log.contains(LogLevel::Info, "****cdef"));
}

TEST(AdvertisingServiceTest, KeepsOnlyTheLatestCalls) {
    World world;
    AdvertisingService& ads = AdvertisingService::in(world);
    for (std::size_t i = 0; i < AdvertisingService::kMaxCalls + 10; ++i) {
        ads.isLoaded(AdvertisingService::Banner);
    }
    // The bound is an upper limit, so the service may drop old entries one by one or in blocks, as
    // long as the newest survives at the back.
    EXPECT_LE(ads.calls().size(), AdvertisingService::kMaxCalls);
    ads.disableNetwork("last");
    EXPECT_EQ(ads.calls().back().network, "last");
}

}  // namespace
}  // namespace lurk::engine::testing
