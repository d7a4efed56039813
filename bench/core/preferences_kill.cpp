// The preferences store killed mid-write, again and again: each round a child process writes
// values as fast as it can and reports every write that returned true; it is killed (SIGKILL) at
// a random moment, and the store is then reopened and checked: it opens normally, passes the
// full integrity check, and holds every value any round reported. Too slow for the test suite.
//
//   build/default/bench/core/preferences_kill [KILLS=1000] [FOLDER]
//
// Exit status 0 when nothing was lost.

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "engine/core/log.h"
#include "engine/core/preferences.h"

using namespace lurk::engine;
namespace fs = std::filesystem;

namespace {

std::string integrity(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string out = "<cannot open>";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
    const fs::path folder = argc > 2 ? fs::path(argv[2])
                                     : fs::temp_directory_path() /
                                           ("lurk_preferences_kill_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "preferences.db";
    std::mt19937 random(12345);
    std::map<std::string, std::int32_t> committed;  // every write a child reported
    int failures = 0;

    for (int round = 0; round < kills; ++round) {
        int fds[2];
        if (pipe(fds) != 0) return 2;
        const pid_t child = fork();
        if (child < 0) return 2;
        if (child == 0) {
            close(fds[0]);
            Log::setConsoleOutput(false);
            Preferences prefs;
            if (prefs.open(file).status != PreferencesStatus::Opened) _exit(2);
            for (std::int32_t i = 0;; ++i) {
                // Some keys are written again in later rounds: replacing counts too.
                const std::int32_t key = (round * 7919 + i) % 5000;
                const std::int32_t value = round * 100000 + i;
                if (!prefs.setInt("key" + std::to_string(key), value)) _exit(3);
                const std::int32_t report[2] = {key, value};
                if (write(fds[1], report, sizeof report) != sizeof report) _exit(4);
            }
        }
        close(fds[1]);
        const int wanted = std::uniform_int_distribution<int>(1, 60)(random);
        int seen = 0;
        std::int32_t report[2];
        while (seen < wanted) {
            const ssize_t n = read(fds[0], report, sizeof report);
            if (n == sizeof report) {
                committed["key" + std::to_string(report[0])] = report[1];
                ++seen;
            } else if (n == 0 || (n < 0 && errno != EINTR)) {
                break;
            }
        }
        // Somewhere inside the next write, or between two.
        usleep(std::uniform_int_distribution<int>(0, 3000)(random));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        while (read(fds[0], report, sizeof report) == sizeof report) {
            committed["key" + std::to_string(report[0])] = report[1];
        }
        close(fds[0]);
        if (!WIFSIGNALED(status)) {
            std::fprintf(stderr, "round %d: the writer ended by itself (%d)\n", round,
                         WEXITSTATUS(status));
            ++failures;
            continue;
        }

        Log::setConsoleOutput(false);
        Preferences prefs;
        const PreferencesOpenResult opened = prefs.open(file);
        if (opened.status != PreferencesStatus::Opened) {
            std::fprintf(stderr, "round %d: reopening gave %s: %s\n", round,
                         toString(opened.status), opened.message.c_str());
            return 1;
        }
        int lost = 0;
        // Values only grow, so a write that committed but was killed before it was reported
        // shows as a larger value: anything smaller is a lost write.
        for (const auto& [key, value] : committed) {
            if (prefs.getInt(key, -1) < value) ++lost;
        }
        prefs.close();
        const std::string check = integrity(file);
        if (lost > 0 || check != "ok") {
            std::fprintf(stderr, "round %d: %d of %zu values lost, integrity: %s\n", round, lost,
                         committed.size(), check.c_str());
            return 1;
        }
        if ((round + 1) % 100 == 0) {
            std::printf("%d kills, %zu keys, nothing lost\n", round + 1, committed.size());
            std::fflush(stdout);
        }
    }
    std::printf("%d kills: every reported write kept (%zu keys), integrity ok, %d rounds without a "
                "kill\n",
                kills, committed.size(), failures);
    fs::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
