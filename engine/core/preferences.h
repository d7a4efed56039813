#pragma once

// The preferences store: named integers, floats and strings that survive restarts.
//
//   Preferences prefs;
//   PreferencesOpenResult opened = prefs.open(dataDir / "preferences.db");
//   if (opened.status == PreferencesStatus::Failed) { /* run without saving */ }
//   prefs.setInt("AutoFindStart", 0);
//   std::string scene = prefs.getString("SceneName");      // "" when missing
//
// Storage is an SQLite database (one table, key -> kind + value) in WAL mode with
// synchronous=FULL: every setter and delete is its own transaction, committed and synced to the
// disk before it returns, so a crash or kill at any moment keeps every write that returned true.
// Keys and values are bound to prepared statements, never pasted into SQL, so any key (quotes,
// semicolons, NUL bytes) is just a key.
//
// Each key holds one kind of value; a setter replaces the old value whatever its kind. A getter
// of another kind than the stored one reads like a missing key: getInt of a missing key reads 0
// (or the given default), getFloat 0, getString "". hasKey is true for a key of any kind.
//
// A file that cannot be read as a store (not a database, failed integrity check, foreign schema)
// is never wiped: open() logs an error, renames it with its -wal and -shm companions to
// "<name>.corrupt-<UTC timestamp>" beside it, starts a fresh store and reports `Recovered` with
// the new name. A file that cannot be opened at all (no permission, a directory, no space)
// gives `Failed` and stays untouched. The caller chooses the location; missing parent folders
// are created.
//
// A store that is not open (never opened, or failed) keeps nothing: getters give their
// defaults and setters log an error and return false. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace lurk::engine {

namespace detail {
struct PreferencesDatabase;  // the SQLite connection and its statements
}  // namespace detail

enum class PreferencesStatus {
    Opened,     // the existing store (or a new empty one) is open
    Recovered,  // the file was unreadable, moved aside, and a fresh store is open
    Failed,     // nothing is open; see the message
};

const char* toString(PreferencesStatus status);

struct PreferencesOpenResult {
    PreferencesStatus status = PreferencesStatus::Failed;
    std::filesystem::path movedAsideTo;  // set when Recovered
    std::string message;                 // why it failed or was recovered; empty when Opened
};

class Preferences {
public:
    Preferences();
    ~Preferences();
    Preferences(Preferences&&) noexcept;
    Preferences& operator=(Preferences&&) noexcept;
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Opens (or creates) the store at `path`, closing any store open before.
    PreferencesOpenResult open(const std::filesystem::path& path);
    // A store that lives in memory only, for tests and for running without a disk.
    static Preferences inMemory();
    void close();
    bool isOpen() const;
    // The file of the open store; empty for an in-memory store or when closed.
    const std::filesystem::path& path() const { return path_; }

    bool setInt(std::string_view key, std::int32_t value);
    // Only finite values are stored; NaN or infinity is refused with an error log.
    bool setFloat(std::string_view key, float value);
    bool setString(std::string_view key, std::string_view value);

    std::int32_t getInt(std::string_view key, std::int32_t defaultValue = 0) const;
    float getFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string getString(std::string_view key, std::string_view defaultValue = {}) const;

    bool hasKey(std::string_view key) const;
    // True when the key is gone afterwards (also when it never existed).
    bool deleteKey(std::string_view key);
    bool deleteAll();

private:
    std::unique_ptr<detail::PreferencesDatabase> db_;
    std::filesystem::path path_;
};

}  // namespace lurk::engine
