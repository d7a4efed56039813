#pragma once

// Platform identity and opening links.
//
//   Platform platform;                                  // really opens links
//   platform.openURL("https://example.org/help");       // the desktop's default browser
//
//   std::vector<std::string> seen;                      // in tests: record, spawn nothing
//   Platform fake([&](const std::vector<std::string>& argv) { seen = argv; return true; });
//
// A link comes from content, so it is outside input: `openURL` refuses (error log, status
// `Refused`, nothing launched) an empty link, one longer than kMaxUrlLength, one with control
// characters or spaces, one that starts with '-' (the handler would read it as an option), and
// one whose scheme is not in `allowedSchemes` (so "file:", "javascript:" and bare paths never
// reach the handler). An accepted link goes to the launcher as argv {handler, link}: the default
// launcher starts the handler (xdg-open; open on macOS) with posix_spawnp, no shell in between,
// standard input from /dev/null, and does not wait for it; a detached thread reaps the child.
//
// Main thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lurk::engine {

enum class OpenUrlStatus {
    Launched,      // the handler was started
    Refused,       // the link failed the checks; nothing was started
    LaunchFailed,  // the checks passed but the handler could not be started
};

const char* toString(OpenUrlStatus status);

class Platform {
public:
    // Starts argv[0] (searched on PATH) with that argument vector; true when it started.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

    static constexpr std::size_t kMaxUrlLength = 8192;

    // Schemes that openURL lets through, compared without regard to case.
    std::vector<std::string> allowedSchemes = {"http", "https", "mailto"};

    // Uses the real launcher, `spawnDetached`.
    Platform();
    // Uses `launcher` instead; an empty one makes every accepted link a LaunchFailed.
    explicit Platform(Launcher launcher);

    // Whether the game runs as an iOS player. A setting: false unless the app says otherwise.
    bool isIOS() const { return isIOS_; }
    void setIOS(bool value) { isIOS_ = value; }

    // Hands `url` to the platform's default handler for links (see the checks above).
    OpenUrlStatus openURL(std::string_view url);

    // The program that opens links on this platform.
    static const char* linkHandler();
    // Starts argv[0] without a shell and without waiting for it; logs an error and returns
    // false when it cannot be started (argv empty, program not found, spawn failure).
    static bool spawnDetached(const std::vector<std::string>& argv);

private:
    bool isIOS_ = false;
    Launcher launcher_;
};

}  // namespace lurk::engine
