/*
 * Checks which links Platform::openURL accepts, what it hands to its launcher, and how
 * spawnDetached starts real processes. The link tests inject a Recorder as the launcher, so
 * nothing is opened and the exact argument list can be inspected. A refused link must never reach
 * the launcher, whereas a failed launch is reported with a status of its own.
 */
#include "engine/core/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "tests/core/temp_dir.h"

namespace lurk::engine {
namespace {

// Stands in for the process launcher: it stores each argument list and returns result. The
// function it hands out captures this, so a Recorder must stay in place and outlive the Platform
// using it; the tests declare it first for that reason.
struct Recorder {
    std::vector<std::vector<std::string>> calls;
    bool result = true;
    Platform::Launcher launcher() {
        return [this](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            return result;
        };
    }
};

TEST(Platform, IsNotIOSUnlessTold) {
    Platform p;
    EXPECT_FALSE(p.isIOS());
    p.setIOS(true);
    EXPECT_TRUE(p.isIOS());
}

TEST(Platform, OpenURLRefusesUnsafeLinksWithoutLaunching) {
    // Covers a leading dash, which a handler could read as an option, control characters and
    // spaces, schemes outside the allowed list, and missing or malformed schemes. The length of 22
    // keeps the NUL and the x after it. The last link exceeds the limit by its 20-character
    // prefix.
    const std::string cases[] = {
        "",
        "-h",
        "--version",
        "https://example.org/a\nb",
        "https://example.org/\x1b[31m",
        std::string("https://example.org/\0x", 22),
        "https://example.org/\x7f",
        "https://example.org/a b",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "/usr/bin/xterm",
        "example.org",
        "https:",
        "1http://example.org",
        "ht_tp://example.org",
        ":no-scheme",
        "https://example.org/" + std::string(Platform::kMaxUrlLength, 'a'),
    };
    Recorder rec;
    Platform p(rec.launcher());
    for (const std::string& url : cases) {
        SCOPED_TRACE(printable(url));
        LogCapture log;
        EXPECT_EQ(p.openURL(url), OpenUrlStatus::Refused);
        EXPECT_EQ(log.count(LogLevel::Error), 1u);
        EXPECT_TRUE(log.contains(LogLevel::Error, "Refusing to open link"));
        // The refused text never reaches the log raw.
        for (const auto& m : log.messages()) {
            // char may be signed, so without the cast bytes from 0x80 up would compare as
            // negative.
            for (char c : m.text) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
        }
    }
    EXPECT_TRUE(rec.calls.empty());
}

TEST(Platform, OpenURLHandsTheLinkToTheHandlerAsOneArgument) {
    // Shell characters must pass through unchanged, the scheme is matched without regard to case,
    // and UTF-8 bytes are allowed.
    const std::string cases[] = {
        "https://example.org/path?q=$(rm%20-rf%20~)&x=`id`;echo|cat&y='\"'",
        "HTTP://EXAMPLE.ORG",
        "mailto:someone@example.org",
        "https://example.org/caf\xc3\xa9",
    };
    Recorder rec;
    Platform p(rec.launcher());
    for (const std::string& url : cases) {
        EXPECT_EQ(p.openURL(url), OpenUrlStatus::Launched) << url;
    }
    // Must hold before the loop, which uses the same index for calls and cases.
    ASSERT_EQ(rec.calls.size(), std::size(cases));
    for (std::size_t i = 0; i < rec.calls.size(); ++i) {
        EXPECT_EQ(rec.calls[i], (std::vector<std::string>{Platform::linkHandler(), cases[i]}));
    }
}

TEST(Platform, OpenURLReportsALaunchFailure) {
    Recorder rec;
    rec.result = false;
    Platform p(rec.launcher());
    LogCapture log;
    EXPECT_EQ(p.openURL("https://example.org"), OpenUrlStatus::LaunchFailed);
    // One call means that a failed launch is not tried again.
    EXPECT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
}

TEST(Platform, AnEmptyLauncherStartsNothing) {
    // Calling an empty std::function throws, so openURL has to notice it and report a failed
    // launch instead.
    Platform p{Platform::Launcher{}};
    LogCapture log;
    EXPECT_EQ(p.openURL("https://example.org"), OpenUrlStatus::LaunchFailed);
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
}

TEST(Platform, AllowedSchemesCanBeExtended) {
    Recorder rec;
    Platform p(rec.launcher());
    LogCapture log;
    EXPECT_EQ(p.openURL("market://details?id=org.example"), OpenUrlStatus::Refused);
    // The list is read on each call, so the change applies to a Platform already in use.
    p.allowedSchemes.push_back("market");
    EXPECT_EQ(p.openURL("market://details?id=org.example"), OpenUrlStatus::Launched);
    EXPECT_EQ(rec.calls.size(), 1u);
}

TEST(Platform, SpawnDetachedPassesArgumentsWithoutAShell) {
    testing::TempDir dir;
    // A shell would run the second touch; a plain spawn makes one file with this odd name.
    const std::string odd = (dir / "a; touch b").string();
    // Success means only that the program was started, not that it has finished, hence the wait
    // below.
    ASSERT_TRUE(Platform::spawnDetached({"touch", odd}));
    // The child runs on its own; give it a generous while to finish.
    for (int i = 0; i < 1000 && !std::filesystem::exists(odd); ++i) {
        // At most 1000 waits of 10 ms, so about 10 s before the test fails; normally the file
        // appears far sooner.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(std::filesystem::exists(odd));
    EXPECT_FALSE(std::filesystem::exists(dir / "b"));
}

// An empty list, an empty program name, a path that does not exist and a name not found on PATH.
// Though the child is detached, a failed start must be known before the call returns, because the
// result is its return value.
TEST(Platform, SpawnDetachedReportsWhatCannotStart) {
    for (const std::vector<std::string>& argv : {std::vector<std::string>{},
                                                 {""},
                                                 {"/nonexistent/lurk-no-such-program"},
                                                 {"lurk-no-such-program-on-path", "x"}}) {
        LogCapture log;
        EXPECT_FALSE(Platform::spawnDetached(argv));
        EXPECT_EQ(log.count(LogLevel::Error), 1u);
    }
}

}  // namespace
}  // namespace lurk::engine
