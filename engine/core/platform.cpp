#include "engine/core/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/core/log.h"

extern char** environ;

namespace lurk::engine {

const char* toString(OpenUrlStatus status) {
    switch (status) {
        case OpenUrlStatus::Launched:
            return "launched";
        case OpenUrlStatus::Refused:
            return "refused";
        case OpenUrlStatus::LaunchFailed:
            return "launch failed";
    }
    return "?";
}

Platform::Platform() : launcher_(&Platform::spawnDetached) {}

Platform::Platform(Launcher launcher) : launcher_(std::move(launcher)) {}

const char* Platform::linkHandler() {
#ifdef __APPLE__
    return "open";
#else
    return "xdg-open";
#endif
}

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Why the link is refused, or nullptr when it may be opened.
const char* refusal(std::string_view url, const std::vector<std::string>& allowedSchemes) {
    if (url.empty()) return "the link is empty";
    if (url.size() > Platform::kMaxUrlLength) return "the link is too long";
    if (url.front() == '-') return "the link starts with '-' and would be read as an option";
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "the link contains control characters";
        if (c == ' ') return "the link contains spaces";
    }
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    std::size_t colon = 0;
    while (colon < url.size() && url[colon] != ':') {
        const char c = url[colon];
        const bool ok = colon == 0 ? isAlpha(c)
                                   : (isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.');
        if (!ok) return "the link has no scheme (such as https:)";
        ++colon;
    }
    if (colon == 0 || colon == url.size()) return "the link has no scheme (such as https:)";
    if (colon + 1 == url.size()) return "the link has nothing after its scheme";
    const std::string_view scheme = url.substr(0, colon);
    for (const auto& allowed : allowedSchemes) {
        if (equalsIgnoringCase(scheme, allowed)) return nullptr;
    }
    return "the link's scheme is not allowed";
}

}  // namespace

OpenUrlStatus Platform::openURL(std::string_view url) {
    if (const char* reason = refusal(url, allowedSchemes)) {
        Log::error("Refusing to open link \"" + printable(url) + "\": " + reason);
        return OpenUrlStatus::Refused;
    }
    const std::vector<std::string> argv = {linkHandler(), std::string(url)};
    // An empty launcher starts nothing: a test that forgot to set one never opens a browser.
    if (!launcher_ || !launcher_(argv)) {
        Log::error("Could not open link \"" + printable(url) + "\" with " + argv[0]);
        return OpenUrlStatus::LaunchFailed;
    }
    return OpenUrlStatus::Launched;
}

bool Platform::spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) {
        Log::error("spawnDetached: no program given");
        return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The child must not read the game's terminal, must not inherit signals that the game
    // blocks or ignores, and gets its own process group so that a Ctrl-C meant for the game
    // does not close the browser it opened.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log::error("Cannot start \"" + printable(argv[0]) + "\": " + std::strerror(rc));
        return false;
    }
    // Reap the child whenever it ends so it does not linger as a zombie; the caller never
    // waits. If no thread can be made the child stays a zombie until the game exits, which is
    // harmless.
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        Log::warning("spawnDetached: no thread to reap the child; it stays until exit");
    }
    return true;
}

}  // namespace lurk::engine
