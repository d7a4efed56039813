#include "engine/core/preferences.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "engine/core/log.h"

namespace lurk::engine {

const char* toString(PreferencesStatus status) {
    switch (status) {
        case PreferencesStatus::Opened:
            return "opened";
        case PreferencesStatus::Recovered:
            return "recovered";
        case PreferencesStatus::Failed:
            return "failed";
    }
    return "?";
}

namespace {

// Marks our files, so that another program's database at the same path is not mistaken for a
// store ("LURK").
constexpr int kApplicationId = 0x4c55524b;

enum Kind : int { kInt = 1, kFloat = 2, kString = 3 };

constexpr const char* kCreateTable =
    "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) "
    "WITHOUT ROWID";
constexpr const char* kSelect = "SELECT kind, value FROM preferences WHERE key = ?1";
constexpr const char* kUpsert =
    "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr const char* kDelete = "DELETE FROM preferences WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM preferences";

// Failures that say the file's content is not a usable store, as opposed to failures of
// access (permission, locks, disk space) where the file itself may be fine.
bool isContentError(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

struct OpenFailure {
    std::string message;
    bool content = false;  // the file is unusable as a store: move it aside
};

std::string utcStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &tm);
    return buffer;
}

// What the files at the path are, read before SQLite sees them.
struct FileFacts {
    bool exists = false;  // a non-empty main file
    std::uintmax_t size = 0;
    std::uint32_t pageSize = 4096;
    std::uint32_t storeId = 0;  // the header's user version: the store's identity, 0 if none
    bool log = false;           // a non-empty -wal beside it
};

std::uint32_t bigEndian(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Checks the path before SQLite opens it. Only regular files are opened (a pipe or a device
// would block or be written to), and the header is read here: for a file that is not a
// database at all, SQLite deletes a -wal file lying beside it when the connection closes, and
// that file must be kept with the rest. A missing or empty file is a new store. Returns false
// with `failure` filled in when the path cannot be used.
bool inspect(const std::string& file, FileFacts& facts, OpenFailure& failure) {
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
        struct stat st {};
        const std::string name = file + companion;
        if (::stat(name.c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode)) {
            failure.message = std::string("its ") + companion + " is not a regular file";
            return false;
        }
        if (std::string_view(companion) == "-wal") facts.log = st.st_size > 0;
    }
    // O_NONBLOCK: opening a pipe must not wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return true;  // missing, or not readable: SQLite reports the access problem
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        failure.message = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        return false;
    }
    unsigned char header[100] = {};
    ssize_t n = 0;
    while (n < static_cast<ssize_t>(sizeof header)) {
        const ssize_t got = ::read(fd, header + n, sizeof header - static_cast<std::size_t>(n));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n += got;
    }
    ::close(fd);
    if (n == 0) return true;
    facts.exists = true;
    facts.size = static_cast<std::uintmax_t>(st.st_size);
    if (n < static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header, "SQLite format 3", 16) != 0) {
        failure.message = "the file is not a database";
        failure.content = true;
        return false;
    }
    const std::uint32_t pageSize = bigEndian(header + 16, 2);
    facts.pageSize = pageSize == 1 ? 65536 : pageSize;
    facts.storeId = bigEndian(header + 60, 4);
    return true;
}

// A new store's identity, kept in the header's user version: a -wal replayed into a store
// carries that store's header, so a log from another store shows as a changed identity.
std::int32_t newStoreId() {
    std::random_device entropy;
    std::int32_t id = 0;
    while (id == 0) id = static_cast<std::int32_t>(entropy() & 0x7fffffff);
    return id;
}

}  // namespace

namespace detail {

struct PreferencesDatabase {
    sqlite3* handle = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;

    ~PreferencesDatabase() {
        for (sqlite3_stmt* s : {select, upsert, remove, removeAll}) sqlite3_finalize(s);
        sqlite3_close_v2(handle);
    }

    std::string error() const { return handle ? sqlite3_errmsg(handle) : "out of memory"; }

    int exec(const char* sql) { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); }

    // Runs a statement that yields one text or integer row, into `out`.
    int scalar(const char* sql, std::string& out) {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(handle, sql, -1, &s, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                const auto* text = sqlite3_column_text(s, 0);
                out = text ? reinterpret_cast<const char*>(text) : "";
                rc = SQLITE_OK;
            } else if (rc == SQLITE_DONE) {
                out.clear();
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(s);
        return rc;
    }
};

}  // namespace detail

namespace {

using detail::PreferencesDatabase;

// Opens and checks the database, creating the table in a new one. Returns null with `failure`
// filled in when it cannot be used.
std::unique_ptr<PreferencesDatabase> openDatabase(const std::string& file, bool memory,
                                                  const FileFacts& facts, OpenFailure& failure) {
    auto db = std::make_unique<PreferencesDatabase>();
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | (memory ? SQLITE_OPEN_MEMORY : 0);
    int rc = sqlite3_open_v2(file.c_str(), &db->handle, flags, nullptr);
    auto fail = [&](int code, std::string what) {
        failure.message = std::move(what) + ": " + db->error();
        failure.content = isContentError(code);
        return nullptr;
    };
    if (rc != SQLITE_OK) return fail(rc, "cannot open");
    sqlite3_extended_result_codes(db->handle, 1);
    // Until every check has passed, closing must not write the log into the main file: a file
    // found unusable is moved aside exactly as it was found.
    if (!memory) sqlite3_db_config(db->handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Another process holding the store (a second copy of the game) makes us wait a little,
    // never for ever.
    sqlite3_busy_timeout(db->handle, 2000);
    if (!memory && sqlite3_db_readonly(db->handle, "main") == 1) {
        failure.message = "the file is read-only";
        return nullptr;
    }

    std::string text;
    // SQLite writes the main file in whole pages only: one that ends inside a page was cut
    // short (or grown) by something else, and the short page reads as zeros that neither check
    // can tell from data. Without a log that may hold the page, it is damaged; with one, the
    // full check runs instead of the quick one.
    const bool partialPage = facts.exists && facts.size % facts.pageSize != 0;
    if (partialPage && !facts.log) {
        failure.message = "the file ends inside a page (" + std::to_string(facts.size) +
                          " bytes in pages of " + std::to_string(facts.pageSize) + ")";
        failure.content = true;
        return nullptr;
    }
    rc = db->scalar(partialPage ? "PRAGMA integrity_check" : "PRAGMA quick_check", text);
    if (rc != SQLITE_OK) return fail(rc, "cannot read");
    if (text != "ok") {
        failure.message = "integrity check failed: " + printable(text, 160);
        failure.content = true;
        return nullptr;
    }

    rc = db->scalar("SELECT count(*) FROM sqlite_schema", text);
    if (rc != SQLITE_OK) return fail(rc, "cannot read the schema");
    if (text == "0") {
        rc = db->exec("BEGIN IMMEDIATE");
        if (rc == SQLITE_OK) rc = db->exec(kCreateTable);
        if (rc == SQLITE_OK) {
            rc = db->exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        }
        if (rc == SQLITE_OK && !memory) {
            rc = db->exec(("PRAGMA user_version = " + std::to_string(newStoreId())).c_str());
        }
        if (rc == SQLITE_OK) rc = db->exec("COMMIT");
        if (rc != SQLITE_OK) return fail(rc, "cannot create the store");
    } else {
        rc = db->scalar("PRAGMA application_id", text);
        if (rc != SQLITE_OK) return fail(rc, "cannot read");
        if (text != std::to_string(kApplicationId)) {
            failure.message = "the file is a database of another program";
            failure.content = true;
            return nullptr;
        }
        rc = db->scalar("PRAGMA user_version", text);
        if (rc != SQLITE_OK) return fail(rc, "cannot read");
        if (facts.log && text != std::to_string(facts.storeId)) {
            failure.message = "its -wal belongs to another store";
            failure.content = true;
            return nullptr;
        }
    }

    // WAL: a commit appends to the log and syncs it, the main file is rewritten only at
    // checkpoints; with synchronous=FULL every committed write survives a crash or power loss.
    if (!memory) {
        rc = db->scalar("PRAGMA journal_mode = WAL", text);
        if (rc != SQLITE_OK) return fail(rc, "cannot set the journal mode");
        if (text != "wal") {
            // The rollback journal with FULL sync is just as durable, only slower.
            Log::warning("Preferences: write-ahead log unavailable, using journal mode " + text);
        }
    }
    rc = db->exec("PRAGMA synchronous = FULL");
    if (rc != SQLITE_OK) return fail(rc, "cannot set synchronous mode");
    if (!memory && facts.exists && facts.storeId == 0) {
        // A store from before identities were kept gets one, written into the main file at
        // once so that its own log never looks foreign.
        rc = db->exec(("PRAGMA user_version = " + std::to_string(newStoreId())).c_str());
        if (rc == SQLITE_OK) rc = db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        if (rc != SQLITE_OK) return fail(rc, "cannot mark the store");
    }

    for (auto [sql, statement] :
         {std::pair{kSelect, &db->select}, std::pair{kUpsert, &db->upsert},
          std::pair{kDelete, &db->remove}, std::pair{kDeleteAll, &db->removeAll}}) {
        rc = sqlite3_prepare_v3(db->handle, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
        if (rc != SQLITE_OK) {
            // Our application id but not our table: a damaged or foreign schema.
            fail(rc, "the store's table is not usable");
            failure.content = true;
            return nullptr;
        }
    }
    if (!memory) sqlite3_db_config(db->handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return db;
}

}  // namespace

Preferences::Preferences() = default;
Preferences::~Preferences() = default;
Preferences::Preferences(Preferences&&) noexcept = default;
Preferences& Preferences::operator=(Preferences&&) noexcept = default;

bool Preferences::isOpen() const {
    return db_ != nullptr;
}

void Preferences::close() {
    db_.reset();
    path_.clear();
}

Preferences Preferences::inMemory() {
    Preferences prefs;
    OpenFailure failure;
    prefs.db_ = openDatabase(":memory:", true, FileFacts{}, failure);
    if (!prefs.db_) Log::error("Preferences: cannot create an in-memory store: " + failure.message);
    return prefs;
}

PreferencesOpenResult Preferences::open(const std::filesystem::path& path) {
    close();
    PreferencesOpenResult result;
    const std::string shown = printable(path.string(), 400);
    if (path.empty()) {
        result.message = "no path given";
        Log::error("Preferences: cannot open the store: no path given");
        return result;
    }
    std::string file = path.string();
    // SQLite gives these names special meanings; a path the caller meant as a file stays one.
    if (path.is_relative() && (file.starts_with(":memory:") || file.starts_with("file:"))) {
        file = "./" + file;
    }
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);

    OpenFailure failure;
    FileFacts facts;
    if (inspect(file, facts, failure)) db_ = openDatabase(file, false, facts, failure);
    if (db_) {
        path_ = path;
        result.status = PreferencesStatus::Opened;
        return result;
    }
    if (!failure.content) {
        result.message = failure.message;
        Log::error("Preferences: cannot open the store \"" + shown + "\": " + failure.message);
        return result;
    }

    // Keep the unreadable file for inspection or repair: rename it with its companions and
    // start afresh. The -wal file must move with it, or SQLite would replay its pages into the
    // fresh store.
    const std::string stamp = utcStamp();
    auto taken = [&ec](const std::string& name) {
        return std::filesystem::symlink_status(name, ec).type() !=
               std::filesystem::file_type::not_found;
    };
    std::string aside = file + ".corrupt-" + stamp;
    for (int n = 2; taken(aside) && n < 1000; ++n) {
        aside = file + ".corrupt-" + stamp + "-" + std::to_string(n);
    }
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        result.message = failure.message + "; cannot move it aside: " + ec.message();
        Log::error("Preferences: the store \"" + shown + "\" is unreadable (" + failure.message +
                   ") and cannot be moved aside (" + ec.message() + "); nothing is open");
        return result;
    }
    for (const char* companion : {"-wal", "-journal", "-shm"}) {
        if (!taken(file + companion)) continue;
        std::filesystem::rename(file + companion, aside + companion, ec);
        if (ec) {
            result.message =
                failure.message + "; cannot move its " + companion + " file aside: " + ec.message();
            Log::error("Preferences: the store \"" + shown + "\" is unreadable (" +
                       failure.message + ") and its " + companion +
                       " file cannot be moved aside (" + ec.message() + "); nothing is open");
            return result;
        }
    }
    Log::error("Preferences: the store \"" + shown + "\" is unreadable (" + failure.message +
               "); moved it aside to \"" + printable(aside, 400) + "\" and started a fresh store");
    result.movedAsideTo = aside;

    OpenFailure fresh;
    db_ = openDatabase(file, false, FileFacts{}, fresh);
    if (!db_) {
        result.message = failure.message + "; the fresh store failed too: " + fresh.message;
        Log::error("Preferences: cannot create a fresh store \"" + shown + "\": " + fresh.message);
        return result;
    }
    path_ = path;
    result.status = PreferencesStatus::Recovered;
    result.message = failure.message;
    return result;
}

namespace {

// Resets a statement when the call that used it returns, so the next call starts clean and the
// bound key (which points into the caller's memory) is not kept.
struct Resetter {
    sqlite3_stmt* statement;
    ~Resetter() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

int bindKey(sqlite3_stmt* s, std::string_view key) {
    // A non-null pointer even for an empty key, so the key binds as '' rather than NULL.
    return sqlite3_bind_text64(s, 1, key.empty() ? "" : key.data(), key.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
}

void logFailure(const char* what, std::string_view key, sqlite3* handle) {
    Log::error(std::string("Preferences: ") + what + " \"" + printable(key) +
               "\" failed: " + sqlite3_errmsg(handle));
}

}  // namespace

namespace {

// Steps the lookup of `key`; true, with the statement on its row, when the stored value has
// `kind`. The caller holds a Resetter on the statement.
bool find(PreferencesDatabase& db, std::string_view key, int kind) {
    if (bindKey(db.select, key) != SQLITE_OK) return false;
    const int rc = sqlite3_step(db.select);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) logFailure("reading", key, db.handle);
        return false;
    }
    return sqlite3_column_int(db.select, 0) == kind;
}

}  // namespace

std::int32_t Preferences::getInt(std::string_view key, std::int32_t defaultValue) const {
    if (!db_) return defaultValue;
    Resetter reset{db_->select};
    if (!find(*db_, key, kInt)) return defaultValue;
    const sqlite3_int64 v = sqlite3_column_int64(db_->select, 1);
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    return v < lo || v > hi ? defaultValue : static_cast<std::int32_t>(v);
}

float Preferences::getFloat(std::string_view key, float defaultValue) const {
    if (!db_) return defaultValue;
    Resetter reset{db_->select};
    if (!find(*db_, key, kFloat)) return defaultValue;
    const double v = sqlite3_column_double(db_->select, 1);
    return std::isfinite(v) ? static_cast<float>(v) : defaultValue;
}

std::string Preferences::getString(std::string_view key, std::string_view defaultValue) const {
    if (!db_) return std::string(defaultValue);
    Resetter reset{db_->select};
    if (!find(*db_, key, kString)) return std::string(defaultValue);
    const void* data = sqlite3_column_blob(db_->select, 1);
    const int size = sqlite3_column_bytes(db_->select, 1);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                : std::string();
}

bool Preferences::hasKey(std::string_view key) const {
    if (!db_) return false;
    Resetter reset{db_->select};
    if (bindKey(db_->select, key) != SQLITE_OK) return false;
    const int rc = sqlite3_step(db_->select);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) logFailure("reading", key, db_->handle);
    return rc == SQLITE_ROW;
}

namespace {

template <typename Bind>
bool write(PreferencesDatabase* db, std::string_view key, int kind, Bind bindValue) {
    if (!db) {
        Log::error("Preferences: writing \"" + printable(key) + "\" failed: no store is open");
        return false;
    }
    Resetter reset{db->upsert};
    int rc = bindKey(db->upsert, key);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(db->upsert, 2, kind);
    if (rc == SQLITE_OK) rc = bindValue(db->upsert);
    if (rc == SQLITE_OK) rc = sqlite3_step(db->upsert);
    if (rc != SQLITE_DONE) {
        logFailure("writing", key, db->handle);
        return false;
    }
    return true;
}

}  // namespace

bool Preferences::setInt(std::string_view key, std::int32_t value) {
    return write(db_.get(), key, kInt,
                 [value](sqlite3_stmt* s) { return sqlite3_bind_int(s, 3, value); });
}

bool Preferences::setFloat(std::string_view key, float value) {
    if (!std::isfinite(value)) {
        Log::error("Preferences: writing \"" + printable(key) +
                   "\" refused: the value is not a finite number");
        return false;
    }
    return write(db_.get(), key, kFloat, [value](sqlite3_stmt* s) {
        return sqlite3_bind_double(s, 3, static_cast<double>(value));
    });
}

bool Preferences::setString(std::string_view key, std::string_view value) {
    // Bound as a blob so that every byte comes back exactly as given.
    return write(db_.get(), key, kString, [value](sqlite3_stmt* s) {
        return sqlite3_bind_blob64(s, 3, value.empty() ? "" : value.data(), value.size(),
                                   SQLITE_STATIC);
    });
}

bool Preferences::deleteKey(std::string_view key) {
    if (!db_) {
        Log::error("Preferences: deleting \"" + printable(key) + "\" failed: no store is open");
        return false;
    }
    Resetter reset{db_->remove};
    int rc = bindKey(db_->remove, key);
    if (rc == SQLITE_OK) rc = sqlite3_step(db_->remove);
    if (rc != SQLITE_DONE) {
        logFailure("deleting", key, db_->handle);
        return false;
    }
    return true;
}

bool Preferences::deleteAll() {
    if (!db_) {
        Log::error("Preferences: deleting all keys failed: no store is open");
        return false;
    }
    Resetter reset{db_->removeAll};
    if (sqlite3_step(db_->removeAll) != SQLITE_DONE) {
        Log::error(std::string("Preferences: deleting all keys failed: ") +
                   sqlite3_errmsg(db_->handle));
        return false;
    }
    return true;
}

}  // namespace lurk::engine
