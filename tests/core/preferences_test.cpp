/*
 * Exercises the Preferences key-value store, first in memory for its value rules and then on disk
 * for what happens across closes, damage and killed processes. The disk tests share helpers that
 * read and write raw bytes, make repeatable garbage, query the file through a second SQLite
 * connection, and fork a child that dies without closing the store. Damaged files are built first,
 * snapshotted, and then opened, so the result can be compared with the exact bytes that were
 * there. A LogCapture is put in place just before the step under test, so its counts cover that
 * step and not the setup.
 */
#include "engine/core/preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "tests/core/temp_dir.h"

namespace lurk::engine {
namespace {

namespace fs = std::filesystem;

// Reads raw bytes with no newline translation, so two results can be compared byte for byte. A
// file that can't be opened gives an empty string rather than an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The temporary stream is destroyed at the end of the statement, which
// flushes and closes it before the caller goes on to open the same path.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Keeps the low byte of each draw. The same seed gives the same bytes, so a failing case fails
// again in the same way, and different seeds keep the spoiled files distinct.
std::string garbage(std::size_t size, std::uint64_t seed) {
    Random r(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(r.nextUint());
    return bytes;
}

// Runs one SQL text query on the file with a separate connection.
std::string query(const fs::path& path, const char* sql) {
    // Stays "<error>" unless a row is actually read, so a failed open, a bad statement and an
    // empty result all fail a comparison with the expected text.
    sqlite3* db = nullptr;
    std::string out = "<error>";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(s, 0);
            // The text belongs to the statement and dies with sqlite3_finalize, so it is copied
            // first. An SQL NULL becomes an empty string.
            out = text ? reinterpret_cast<const char*>(text) : "";
        }
        // The statement has to go before the connection, because sqlite3_close refuses to close
        // while one is still open. Finalizing a null statement does nothing.
        sqlite3_finalize(s);
    }
    // Runs after a failed open too, since SQLite normally hands back a handle even then and it
    // must be released.
    sqlite3_close(db);
    return out;
}

// A store at `file` holding `count` values named prefix + n, left as a killed game leaves it:
// the last writes only in its -wal.
void leaveStoreWithLog(const fs::path& file, const std::string& prefix, int count) {
    // The store is written in a forked child because the log survives only if the process ends
    // without closing its connection. In this process the Preferences destructor would close it
    // and checkpoint the log.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Log::setConsoleOutput(false);
        Preferences prefs;
        // Assertions in the child would not reach the parent's test result, so failures travel as
        // exit codes: 2 for the open, 3 for a write.
        if (prefs.open(file).status != PreferencesStatus::Opened) _exit(2);
        for (int i = 0; i < count; ++i) {
            if (!prefs.setString(prefix + std::to_string(i), prefix + " value")) _exit(3);
        }
        _exit(0);  // no close: nothing is checkpointed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Checks the condition the callers depend on: without a non-empty -wal file their cases would
    // test an ordinary closed store.
    ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u);
}

// The three arrays run in parallel, so keys[i] goes with ints[i], floats[i] and strings[i]; adding
// to one means adding to all. The values cover the integer limits, negative zero, the largest
// float, embedded NULs and bytes that are not valid UTF-8.
TEST(Preferences, StoresEachKindUnderAnyKey) {
    Preferences prefs = Preferences::inMemory();
    ASSERT_TRUE(prefs.isOpen());
    // Keys are data, never SQL: quotes, semicolons, comment markers and NUL bytes are fine.
    const std::string keys[] = {
        "AutoFindStart", "",     "x'); DROP TABLE preferences; --", std::string("nul\0inside", 10),
        "ключ",          "% _ *"};
    const std::int32_t ints[] = {0, -1, INT_MIN, INT_MAX, 42, 7};
    const float floats[] = {0.0f, -0.0f, 1e-38f, std::numeric_limits<float>::max(), 0.1f, -3.5f};
    const std::string strings[] = {"", "Level 2", std::string("a\0b", 3), "\xff\xfe", "\"'", "é"};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(printable(keys[i]));
        // One key holds one value of one kind, so the int and the float get keys of their own
        // beside the string's plain key.
        const std::string intKey = keys[i] + "#int";
        const std::string floatKey = keys[i] + "#float";
        ASSERT_TRUE(prefs.setInt(intKey, ints[i]));
        ASSERT_TRUE(prefs.setFloat(floatKey, floats[i]));
        ASSERT_TRUE(prefs.setString(keys[i], strings[i]));
        EXPECT_EQ(prefs.getInt(intKey, 99), ints[i]);
        EXPECT_EQ(prefs.getFloat(floatKey, 99.0f), floats[i]);
        // Equality treats -0.0f and 0.0f as the same, so the sign bit is compared separately to
        // show that negative zero keeps its sign.
        EXPECT_EQ(std::signbit(prefs.getFloat(floatKey)), std::signbit(floats[i]));
        EXPECT_EQ(prefs.getString(keys[i], "default"), strings[i]);
        EXPECT_TRUE(prefs.hasKey(keys[i]));
    }
    EXPECT_EQ(prefs.getString("AutoFindStart"), "");
    EXPECT_FALSE(prefs.hasKey("nul"));  // the key with a NUL inside is not cut at the NUL
}

TEST(Preferences, MissingKeysAndOtherKindsReadAsDefaults) {
    Preferences prefs = Preferences::inMemory();
    EXPECT_EQ(prefs.getInt("missing"), 0);
    EXPECT_EQ(prefs.getFloat("missing"), 0.0f);
    EXPECT_EQ(prefs.getString("missing"), "");
    EXPECT_EQ(prefs.getInt("missing", 5), 5);
    EXPECT_EQ(prefs.getFloat("missing", 2.5f), 2.5f);
    EXPECT_EQ(prefs.getString("missing", "menu"), "menu");
    EXPECT_FALSE(prefs.hasKey("missing"));

    // A key that exists with another kind reads like a missing one: the getter gives the caller's
    // default and does not convert "Level1" to a number.
    ASSERT_TRUE(prefs.setString("SceneName", "Level1"));
    EXPECT_EQ(prefs.getInt("SceneName", 3), 3);
    EXPECT_EQ(prefs.getFloat("SceneName"), 0.0f);
    // A setter of another kind replaces the value.
    ASSERT_TRUE(prefs.setInt("SceneName", 4));
    EXPECT_EQ(prefs.getInt("SceneName"), 4);
    EXPECT_EQ(prefs.getString("SceneName", "gone"), "gone");
    EXPECT_TRUE(prefs.hasKey("SceneName"));
}

TEST(Preferences, DeletesKeysOneOrAll) {
    Preferences prefs = Preferences::inMemory();
    prefs.setInt("a", 1);
    prefs.setInt("b", 2);
    prefs.setString("c", "3");
    EXPECT_TRUE(prefs.deleteKey("a"));
    // Deleting a key that does not exist counts as success, so a caller need not check hasKey
    // first.
    EXPECT_TRUE(prefs.deleteKey("never there"));
    EXPECT_FALSE(prefs.hasKey("a"));
    EXPECT_EQ(prefs.getInt("b"), 2);
    EXPECT_TRUE(prefs.deleteAll());
    EXPECT_FALSE(prefs.hasKey("b"));
    EXPECT_FALSE(prefs.hasKey("c"));
    // Clearing the store leaves it open and usable, and a deleted key can be set again.
    EXPECT_TRUE(prefs.setInt("b", 5));
    EXPECT_EQ(prefs.getInt("b"), 5);
}

TEST(Preferences, RefusesNonFiniteFloats) {
    Preferences prefs = Preferences::inMemory();
    prefs.setFloat("f", 1.0f);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        // A new capture for each value makes the count of 1 mean one error for this refusal, not a
        // running total.
        LogCapture log;
        EXPECT_FALSE(prefs.setFloat("f", bad));
        EXPECT_EQ(log.count(LogLevel::Error), 1u);
        // The refused write leaves the earlier value in place instead of clearing it or storing a
        // substitute.
        EXPECT_EQ(prefs.getFloat("f"), 1.0f);
    }
}

// A default-constructed store was never opened. Its five changing calls return false and log one
// error apiece, while reads fall back to the caller's default as they do for a missing key.
TEST(Preferences, AStoreThatIsNotOpenKeepsNothingAndSaysSo) {
    Preferences prefs;
    EXPECT_FALSE(prefs.isOpen());
    LogCapture log;
    EXPECT_FALSE(prefs.setInt("a", 1));
    EXPECT_FALSE(prefs.setFloat("a", 1.0f));
    EXPECT_FALSE(prefs.setString("a", "1"));
    EXPECT_FALSE(prefs.deleteKey("a"));
    EXPECT_FALSE(prefs.deleteAll());
    EXPECT_EQ(log.count(LogLevel::Error), 5u);
    EXPECT_EQ(prefs.getInt("a", 3), 3);
    EXPECT_EQ(prefs.getString("a", "x"), "x");
    EXPECT_FALSE(prefs.hasKey("a"));
}

TEST(Preferences, ValuesSurviveReopening) {
    testing::TempDir dir;
    // Neither "saves" nor the file exists yet, so this also checks that open creates the parent
    // folder.
    const fs::path file = dir / "saves" / "preferences.db";  // the folder is created
    {
        Preferences prefs;
        const auto opened = prefs.open(file);
        ASSERT_EQ(opened.status, PreferencesStatus::Opened) << opened.message;
        EXPECT_EQ(prefs.path(), file);
        prefs.setInt("AutoFindStart", 7);
        prefs.setFloat("volume", 0.75f);
        prefs.setString("SceneName", "Level2");
        prefs.setInt("deleted", 1);
        // A set followed by a delete checks that the removal is persisted too, and not just the
        // values that remain.
        prefs.deleteKey("deleted");
    }
    // The journal mode is recorded in the database file itself, so a separate connection sees
    // "wal" after the store has been closed.
    EXPECT_EQ(query(file, "PRAGMA journal_mode"), "wal");
    Preferences prefs;
    ASSERT_EQ(prefs.open(file).status, PreferencesStatus::Opened);
    EXPECT_EQ(prefs.getInt("AutoFindStart"), 7);
    EXPECT_EQ(prefs.getFloat("volume"), 0.75f);
    EXPECT_EQ(prefs.getString("SceneName"), "Level2");
    EXPECT_FALSE(prefs.hasKey("deleted"));
}

// Each case spoils a file in its own way and expects the same outcome: status Recovered, the old
// bytes kept under a new name, and an empty store at the original path. A new kind of damage needs
// just another entry in the table.
TEST(Preferences, AnUnreadableFileIsMovedAsideAndAFreshStoreStarted) {
    struct Case {
        const char* name;
        // Called with a path in an empty folder, so it must create the file as well as damage it.
        std::function<void(const fs::path&)> spoil;
    };
    const Case cases[] = {
        {"random bytes", [](const fs::path& f) { writeFile(f, garbage(8192, 1)); }},
        {"random bytes with a stale log",
         [](const fs::path& f) {
             writeFile(f, garbage(8192, 2));
             writeFile(f.string() + "-wal", garbage(4096, 3));
         }},
        {"a database header then garbage",
         [](const fs::path& f) {
             // The literal is 16 bytes with its NUL, and 16 + 8176 makes 8192, so the file has a
             // valid signature and a plausible size but nothing usable behind them.
             writeFile(f, std::string("SQLite format 3\0", 16) + garbage(8176, 4));
         }},
        {"a store with a damaged page",
         [](const fs::path& f) {
             {
                 Preferences p;
                 p.open(f);
                 for (int i = 0; i < 400; ++i) {
                     p.setString("key" + std::to_string(i), std::string(100, 'v'));
                 }
             }  // closing checkpoints the log into the main file
             std::string bytes = readFile(f);
             // 400 values of 100 bytes come to about 40000 bytes, well past the 12288 checked
             // here, so the overwritten range lies inside the stored data. A failure returns from
             // this lambda only.
             ASSERT_GT(bytes.size(), 3u * 4096u);
             // Overwrites bytes 4096 to 8191 and leaves the start of the file intact, so the
             // damage does not show in the header.
             bytes.replace(4096, 4096, garbage(4096, 5));
             writeFile(f, bytes);
         }},
        {"a store cut short by one byte",
         [](const fs::path& f) {
             {
                 Preferences p;
                 p.open(f);
                 for (int i = 0; i < 400; ++i) {
                     p.setString("key" + std::to_string(i), std::string(100, 'v'));
                 }
             }
             // The size is no longer a whole number of pages although every remaining byte is
             // genuine.
             fs::resize_file(f, fs::file_size(f) - 1);
         }},
        {"a damaged store whose log holds its last writes (kept as found, not checkpointed)",
         [](const fs::path& f) {
             {
                 Preferences p;
                 p.open(f);
                 for (int i = 0; i < 400; ++i) {
                     p.setString("key" + std::to_string(i), std::string(100, 'v'));
                 }
             }
             // The first 400 values are already in the main file from the close above; these 50
             // sit in the -wal file alone. The main file is then damaged while that log stays
             // beside it.
             leaveStoreWithLog(f, "late", 50);
             std::string bytes = readFile(f);
             // Bytes 8192 to 12287 are replaced at equal length, so the file size does not give
             // the damage away.
             bytes.replace(2 * 4096, 4096, garbage(4096, 6));
             writeFile(f, bytes);
         }},
        {"the log of another store beside a sound one",
         [](const fs::path& f) {
             const fs::path other = f.parent_path() / "other.db";
             leaveStoreWithLog(other, "theirs", 200);
             {
                 // This store must be closed before the copy below: closing removes its own -wal
                 // file, and copy_file fails if the target already exists.
                 Preferences p;
                 p.open(f);
                 for (int i = 0; i < 200; ++i) p.setString("mine" + std::to_string(i), "mine");
             }
             // Both files are well formed on their own, but the log's pages belong to other.db, so
             // replaying them here would mix two stores.
             fs::copy_file(other.string() + "-wal", f.string() + "-wal");
         }},
        {"another program's database",
         [](const fs::path& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             // A sound SQLite file whose tables are not those of a preferences store is handled as
             // unreadable too, and so is moved aside rather than written into.
             sqlite3_exec(db, "CREATE TABLE accounts (id INTEGER)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) [&] {  // a failed assertion ends this case only
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const fs::path file = dir / "preferences.db";
        c.spoil(file);
        // The snapshot has to be taken before open, which moves the file away and puts a new one
        // in its place.
        const std::string spoiled = readFile(file);
        const bool hadLog = fs::exists(file.string() + "-wal");
        const std::string spoiledLog = hadLog ? readFile(file.string() + "-wal") : "";

        Preferences prefs;
        LogCapture log;
        const auto opened = prefs.open(file);
        ASSERT_EQ(opened.status, PreferencesStatus::Recovered) << opened.message;
        EXPECT_TRUE(log.contains(LogLevel::Error, "unreadable"));
        EXPECT_TRUE(log.contains(LogLevel::Error, "moved it aside"));
        // The unreadable bytes are kept, byte for byte, beside the new store.
        const fs::path aside = opened.movedAsideTo;
        EXPECT_EQ(aside.parent_path(), file.parent_path());
        EXPECT_TRUE(aside.filename().string().starts_with("preferences.db.corrupt-"));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing kilobytes of binary data.
        EXPECT_TRUE(readFile(aside) == spoiled);
        if (hadLog) {
            // The log moves with its database and keeps the "-wal" ending after the new name, so
            // SQLite still recognizes the two as a pair.
            EXPECT_TRUE(readFile(aside.string() + "-wal") == spoiledLog);
        }

        // A fresh, working, empty store took its place, and opens normally from now on.
        EXPECT_FALSE(prefs.hasKey("key1"));
        EXPECT_TRUE(prefs.setInt("AutoFindStart", 0));
        prefs.close();
        // Starts counting after the recovery, whose errors are expected; the second open must log
        // none.
        LogCapture quiet;
        ASSERT_EQ(prefs.open(file).status, PreferencesStatus::Opened);
        EXPECT_TRUE(prefs.hasKey("AutoFindStart"));
        EXPECT_EQ(quiet.count(LogLevel::Error), 0u);
    }();
}

// A folder at the store's path is a failure, not a damaged file: nothing may be moved aside or
// replaced.
TEST(Preferences, AFileThatCannotBeOpenedIsLeftAlone) {
    testing::TempDir dir;
    const fs::path folder = dir / "preferences.db";
    fs::create_directories(folder / "inside");
    Preferences prefs;
    LogCapture log;
    const auto opened = prefs.open(folder);
    EXPECT_EQ(opened.status, PreferencesStatus::Failed);
    EXPECT_FALSE(opened.message.empty());
    EXPECT_FALSE(prefs.isOpen());
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    // One entry in the parent means that neither a moved copy nor a new store appeared beside the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(prefs.open("").status, PreferencesStatus::Failed);
}

// A child writes keys 0, 1, 2, ... each in its own setInt and reports every key whose write
// returned through a pipe; it is killed mid-way. Every reported key must be there afterwards.
TEST(Preferences, OnlyARegularFileIsOpenedAndNothingElseIsTouched) {
    struct Case {
        const char* name;
        const char* suffix;  // where the pipe goes: the store itself or a companion
    };
    for (const Case& c : {Case{"a pipe at the path", ""}, Case{"a pipe as its log", "-wal"}}) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const fs::path file = dir / "preferences.db";
        // With the empty suffix the pipe is the store path itself. With "-wal" the store does not
        // exist and its companion alone must cause the refusal.
        const std::string pipe = file.string() + c.suffix;
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        Preferences prefs;
        LogCapture log;
        const auto opened = prefs.open(file);  // returns at once: nothing waits for a writer
        EXPECT_EQ(opened.status, PreferencesStatus::Failed);
        EXPECT_NE(opened.message.find("not a regular file"), std::string::npos) << opened.message;
        EXPECT_FALSE(prefs.isOpen());
        // symlink_status looks at the entry without opening it, so the check itself can't block on
        // the pipe.
        EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);
        // The pipe is still the sole entry, so the failed open created no database and moved
        // nothing.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(Preferences, AStoresOwnLogIsReplayedAndKeepsItsIdentity) {
    testing::TempDir dir;
    const fs::path file = dir / "preferences.db";
    leaveStoreWithLog(file, "k", 200);
    // The first pass opens the store with its leftover log, and the second opens what the first
    // pass left after closing. Both must report Opened, so replaying the log must not make the
    // store look foreign later.
    for (int reopen = 0; reopen < 2; ++reopen) {
        Preferences prefs;
        LogCapture log;
        ASSERT_EQ(prefs.open(file).status, PreferencesStatus::Opened);
        EXPECT_EQ(log.count(LogLevel::Error), 0u);
        // "k199" is the last of the 200 writes, so finding it shows that the log was replayed to
        // its end.
        EXPECT_EQ(prefs.getString("k199"), "k value");
    }
}

TEST(Preferences, AKilledWriterLosesNothingItCommitted) {
    testing::TempDir dir;
    const fs::path file = dir / "preferences.db";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        Log::setConsoleOutput(false);
        Preferences prefs;
        if (prefs.open(file).status != PreferencesStatus::Opened) _exit(2);
        for (std::int32_t i = 0; i < 1000000; ++i) {
            // The key is reported only after setInt returned true, so each number in the pipe
            // stands for a finished write. The value i * 3 + 1 can be recomputed from the key: key
            // 10 holds 31.
            if (!prefs.setInt("key" + std::to_string(i), i * 3 + 1)) _exit(3);
            // Four bytes are far below the size up to which pipe writes are atomic, so the kill
            // can't leave half a number in the pipe.
            if (write(fds[1], &i, sizeof i) != sizeof i) _exit(4);
        }
        _exit(0);
    }
    // The parent must drop its copy of the write end. Otherwise read would never see end of file
    // after the child dies, and the drain loop below would wait forever.
    close(fds[1]);
    std::set<std::int32_t> reported;
    std::int32_t key = 0;
    // Kill it once a good number of writes went through; what it reports after the kill
    // signal is sent but before it lands counts too, and is read after the kill.
    while (reported.size() < 300) {
        const ssize_t n = read(fds[0], &key, sizeof key);
        if (n == sizeof key) reported.insert(key);
        // End of file or a real error ends the loop early; a read interrupted by a signal is tried
        // again.
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child ensures that it no longer writes to the pipe or the store before
    // either is examined.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have died from the signal. A normal exit means that one of its steps failed,
    // and the exit code printed here tells which.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);
    while (read(fds[0], &key, sizeof key) == sizeof key) reported.insert(key);
    close(fds[0]);
    ASSERT_GE(reported.size(), 300u);

    Preferences prefs;
    LogCapture log;
    ASSERT_EQ(prefs.open(file).status, PreferencesStatus::Opened);
    EXPECT_EQ(log.count(LogLevel::Error), 0u);
    EXPECT_EQ(query(file, "PRAGMA integrity_check"), "ok");
    for (std::int32_t k : reported) {
        // The default of -1 can't be mistaken for a stored value, since the smallest one written
        // is 1.
        ASSERT_EQ(prefs.getInt("key" + std::to_string(k), -1), k * 3 + 1) << "key " << k;
    }
}

}  // namespace
}  // namespace lurk::engine
