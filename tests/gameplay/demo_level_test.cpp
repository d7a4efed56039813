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

TEST(DemoLevel, TimelineTellsTheStoryInOrder) {
    LogCapture log;
    const auto entries = play(DemoOptions{});
    EXPECT_TRUE(tellsInOrder(
        entries, {DemoEvent::Patrols, DemoEvent::Walks, DemoEvent::Sees, DemoEvent::Screams,
                  DemoEvent::Attacks, DemoEvent::Hits, DemoEvent::BreaksOff, DemoEvent::Hides,
                  DemoEvent::LosesPlayer, DemoEvent::LeavesHiding, DemoEvent::HeadsFor,
                  DemoEvent::Boards, DemoEvent::ElevatorMoves, DemoEvent::ElevatorStops,
                  DemoEvent::StepsOut, DemoEvent::Ends}));
    // The hiding zones' own lines (the player hides in the bench's shadow and in the lockers,
    // which overlap it, and leaves both), and nothing that went wrong.
    EXPECT_EQ(log.count(LogLevel::Info, "123"), 2u);
    EXPECT_EQ(log.count(LogLevel::Info, "321"), 2u);
    EXPECT_EQ(log.count(LogLevel::Warning), 0u);
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
    ASSERT_FALSE(entries.empty());
    EXPECT_NEAR(entries.back().time, DemoOptions{}.seconds, 0.02f);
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
