// The demo level of `lurk demo`, played as the app plays it.

#include "apps/lurk/demo_level.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"

namespace lurk::app {
namespace {

using engine::LogCapture;
using engine::LogLevel;

std::vector<DemoTimelineEntry> play(const DemoOptions& options) {
    std::vector<DemoTimelineEntry> entries;
    EXPECT_TRUE(playDemoLevel(options, [&](const DemoTimelineEntry& e) { entries.push_back(e); }));
    return entries;
}

// Whether `story` appears in `entries` in this order (other entries may come between).
::testing::AssertionResult tellsInOrder(const std::vector<DemoTimelineEntry>& entries,
                                        const std::vector<DemoEvent>& story) {
    std::size_t next = 0;
    for (const auto& e : entries) {
        if (next < story.size() && e.event == story[next]) ++next;
    }
    if (next == story.size()) return ::testing::AssertionSuccess();
    std::string told;
    for (const auto& e : entries) told += "\n  " + std::to_string(e.time) + "  " + e.text;
    return ::testing::AssertionFailure() << "the story stops before event " << next << " of "
                                         << story.size() << "; told:" << told;
}

std::size_t countOf(const std::vector<DemoTimelineEntry>& entries, DemoEvent event) {
    std::size_t n = 0;
    for (const auto& e : entries) n += e.event == event ? 1 : 0;
    return n;
}

// The start scene hands over to the level, the ad is shown once, and the guard's encounter runs
// from sight to the elevator ride, for the default seed.
TEST(DemoLevel, TimelineTellsTheStoryInOrder) {
    LogCapture log;
    const auto entries = play(DemoOptions{});
    EXPECT_TRUE(tellsInOrder(
        entries, {DemoEvent::StartsUp, DemoEvent::Loading, DemoEvent::Loaded, DemoEvent::AdShown,
                  DemoEvent::Patrols, DemoEvent::AdButton, DemoEvent::Walks, DemoEvent::Sees,
                  DemoEvent::Screams, DemoEvent::Chases, DemoEvent::Attacks, DemoEvent::Hits,
                  DemoEvent::Glitches, DemoEvent::Hides, DemoEvent::LosesPlayer,
                  DemoEvent::Hides, DemoEvent::LeavesHiding, DemoEvent::LeavesHiding,
                  DemoEvent::Boards, DemoEvent::ElevatorMoves, DemoEvent::ElevatorStops,
                  DemoEvent::StepsOut, DemoEvent::Ends}));
    // The ad: InterADS shows the interstitial as the level starts; the button pressed right
    // after finds none ready (the service reloads it later), so one ad is shown in all.
    EXPECT_EQ(countOf(entries, DemoEvent::AdShown), 1u);
    EXPECT_EQ(countOf(entries, DemoEvent::Glitches), 1u);
    // The two hiding places overlap: the player enters both and leaves both, and the guard,
    // blinded while the player was inside either, never saw the player again.
    EXPECT_EQ(log.count(LogLevel::Info, "123"), 2u);
    EXPECT_EQ(log.count(LogLevel::Info, "321"), 2u);
    EXPECT_EQ(countOf(entries, DemoEvent::Sees), 1u);
    EXPECT_EQ(log.count(LogLevel::Warning), 0u);
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
    ASSERT_FALSE(entries.empty());
    EXPECT_NEAR(entries.back().time, DemoOptions{}.seconds, 0.02f);
}

// Leaving the first hiding place while still inside the other keeps the player hidden: the
// first exit is told so, and the guard's sight comes back only with the second.
TEST(DemoLevel, LeavingOneOfTwoOverlappingHidingPlacesKeepsThePlayerHidden) {
    LogCapture quiet;
    const auto entries = play(DemoOptions{});
    std::vector<std::string> exits;
    for (const auto& e : entries) {
        if (e.event == DemoEvent::LeavesHiding) exits.push_back(e.text);
    }
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_NE(exits[0].find("still hidden"), std::string::npos) << exits[0];
    EXPECT_EQ(exits[1].find("still hidden"), std::string::npos) << exits[1];
}

TEST(DemoLevel, SameSeedSameTimeline) {
    LogCapture quiet;
    DemoOptions options;
    options.seconds = 6.0f;
    const auto a = play(options);
    const auto b = play(options);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].time, b[i].time) << i;
        EXPECT_EQ(a[i].text, b[i].text) << i;
    }
}

}  // namespace
}  // namespace lurk::app
