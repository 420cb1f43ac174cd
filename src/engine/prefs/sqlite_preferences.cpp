// The SQLite preferences store.
//
// File layout: one table
//     prefs(key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)
// `type` is the PrefValue variant index (0 int, 1 float, 2 string); `value`
// has no declared type (BLOB affinity), so SQLite keeps each value in the
// storage class it was bound with: INTEGER, REAL (a float widened to double,
// exact both ways) or TEXT. A float NaN is bound as a double but SQLite stores
// NaN as NULL, so a float row holding NULL reads back as NaN.
//
// Durability: the file uses WAL journal mode with synchronous=FULL. Every
// setter is its own transaction, and with FULL SQLite fsyncs the WAL before
// the commit returns, so a write survives not only the process being killed
// (which any level would survive: the WAL bytes are in the kernel's page
// cache once write() returns) but also an OS crash or power loss. NORMAL
// would skip that fsync and could lose the last writes on power loss (never
// corrupt the file). bench/prefs_bench.cpp measures both.
//
// Only prepared statements touch the data; keys and values are always bound,
// never spliced into SQL text.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/prefs/prefs_internal.h"

namespace engine {

namespace fs = std::filesystem;

namespace prefs_detail {

// ---------------------------------------------------------------- RAII types

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    sqlite3_close_v2(db_);
}

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)";
constexpr const char* kGet = "SELECT type, value FROM prefs WHERE key = ?1";
constexpr const char* kHas = "SELECT 1 FROM prefs WHERE key = ?1";
constexpr const char* kSet =
    "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kAll = "SELECT key, type, value FROM prefs ORDER BY key";

// Resets a statement and drops its bindings when the scope ends, so bound
// string_views never outlive the call and the statement is ready for reuse.
class StatementUse {
  public:
    explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    ~StatementUse() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

  private:
    sqlite3_stmt* stmt_;
};

int bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    // SQLITE_STATIC: the text outlives the statement use (see StatementUse).
    // A null pointer would bind NULL, so give empty text a valid pointer.
    const char* data = text.empty() ? "" : text.data();
    return sqlite3_bind_text64(stmt, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// Decodes a (type, value) column pair; nullopt when the row does not hold a
// value this store could have written.
std::optional<PrefValue> decode(sqlite3_stmt* stmt, int typeColumn, int valueColumn) {
    const sqlite3_int64 type = sqlite3_column_int64(stmt, typeColumn);
    const int storage = sqlite3_column_type(stmt, valueColumn);
    switch (static_cast<StoredType>(type)) {
        case StoredType::Int:
            if (storage == SQLITE_INTEGER) {
                const sqlite3_int64 v = sqlite3_column_int64(stmt, valueColumn);
                if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
                    return PrefValue(std::in_place_index<0>, static_cast<int>(v));
                }
            }
            return std::nullopt;
        case StoredType::Float:
            if (storage == SQLITE_NULL) {
                return PrefValue(std::in_place_index<1>, std::numeric_limits<float>::quiet_NaN());
            }
            if (storage == SQLITE_FLOAT) {
                const double v = sqlite3_column_double(stmt, valueColumn);
                // Out-of-range finite doubles cannot be narrowed (UB); we never write them.
                if (std::isinf(v) || std::fabs(v) <= std::numeric_limits<float>::max()) {
                    return PrefValue(std::in_place_index<1>, static_cast<float>(v));
                }
            }
            return std::nullopt;
        case StoredType::String:
            if (storage == SQLITE_TEXT) {
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, valueColumn));
                const int bytes = sqlite3_column_bytes(stmt, valueColumn);
                return PrefValue(std::in_place_index<2>, text ? std::string(text, bytes) : "");
            }
            return std::nullopt;
    }
    return std::nullopt;
}

std::string columnString(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int bytes = sqlite3_column_bytes(stmt, column);
    return text ? std::string(text, bytes) : std::string();
}

// ------------------------------------------------------------------ opening

// Thrown inside tryOpen when the file exists but is not a valid store.
struct NotAStore {
    std::string reason;
};

bool isDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

[[noreturn]] void failOpen(sqlite3* db, int rc, const std::string& path, std::string_view what) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (isDamageCode(rc)) {
        throw NotAStore{std::string(what) + ": " + message};
    }
    throw std::runtime_error("Cannot open saved data file " + path + " (" + std::string(what) +
                             "): " + message);
}

Statement prepare(sqlite3* db, const char* sql, const std::string& path) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        failOpen(db, rc, path, sql);
    }
    return Statement(stmt);
}

// Runs a statement without parameters to completion, returning the first
// column of every row.
std::vector<std::string> run(sqlite3* db, const char* sql, const std::string& path) {
    Statement stmt = prepare(db, sql, path);
    std::vector<std::string> rows;
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) {
            return rows;
        }
        if (rc != SQLITE_ROW) {
            failOpen(db, rc, path, sql);
        }
        rows.push_back(sqlite3_column_count(stmt.get()) > 0 ? columnString(stmt.get(), 0) : "");
    }
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Checks the schema. Returns true when the prefs table must still be created
// (a database without any table, e.g. one created by an interrupted first run).
bool checkSchema(sqlite3* db, const std::string& path) {
    struct Column {
        std::string name, type;
        bool notNull;
        int pk;
    };
    std::vector<Column> columns;
    {
        Statement info = prepare(db, "PRAGMA main.table_info(prefs)", path);
        for (;;) {
            const int rc = sqlite3_step(info.get());
            if (rc == SQLITE_DONE) {
                break;
            }
            if (rc != SQLITE_ROW) {
                failOpen(db, rc, path, "reading the table layout");
            }
            columns.push_back(Column{columnString(info.get(), 1), columnString(info.get(), 2),
                                     sqlite3_column_int(info.get(), 3) != 0,
                                     sqlite3_column_int(info.get(), 5)});
        }
    }
    if (columns.empty()) {
        const auto tables = run(db,
                                "SELECT name FROM main.sqlite_schema WHERE type IN ('table', "
                                "'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                                path);
        if (!tables.empty()) {
            throw NotAStore{"no prefs table (found table " + tables.front() + ")"};
        }
        return true;
    }
    const bool ok = columns.size() == 3 && columns[0].name == "key" &&
                    equalsNoCase(columns[0].type, "TEXT") && columns[0].pk == 1 &&
                    columns[1].name == "type" && equalsNoCase(columns[1].type, "INTEGER") &&
                    columns[1].notNull && columns[1].pk == 0 && columns[2].name == "value" &&
                    columns[2].type.empty() && columns[2].pk == 0;
    if (!ok) {
        throw NotAStore{"prefs table has an unexpected layout"};
    }
    return false;
}

// Every row must decode: the file was written by this store and nothing else.
void checkRows(sqlite3* db, const std::string& path) {
    Statement all = prepare(db, kAll, path);
    for (;;) {
        const int rc = sqlite3_step(all.get());
        if (rc == SQLITE_DONE) {
            return;
        }
        if (rc != SQLITE_ROW) {
            failOpen(db, rc, path, "reading the stored values");
        }
        if (sqlite3_column_type(all.get(), 0) != SQLITE_TEXT || !decode(all.get(), 1, 2)) {
            throw NotAStore{"unreadable value for key " + columnString(all.get(), 0)};
        }
    }
}

bool hasSqliteHeader(const std::string& path) {
    static constexpr char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                        'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    std::ifstream in(path, std::ios::binary);
    std::array<char, 16> head{};
    in.read(head.data(), head.size());
    return in.gcount() == static_cast<std::streamsize>(head.size()) &&
           std::memcmp(head.data(), kMagic, sizeof kMagic) == 0;
}

// Opens, validates and configures the file. Throws NotAStore when the file
// exists but is not a valid store (the connection is closed by then, without
// touching the file), std::runtime_error for anything else.
Connection tryOpen(const std::string& path, Synchronous sync) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status)) {
            throw std::runtime_error("Cannot open saved data file " + path +
                                     ": it exists and is not a file");
        }
        // SQLite would take a short garbage file for an empty database and
        // overwrite it, so check the header ourselves. Zero bytes = new store.
        const auto size = fs::file_size(path, ec);
        if (!ec && size > 0 && !hasSqliteHeader(path)) {
            throw NotAStore{"not an SQLite database"};
        }
    }

    sqlite3* raw = nullptr;
    const int openRc =
        sqlite3_open_v2(path.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection db(raw);
    if (openRc != SQLITE_OK) {
        failOpen(raw, openRc, path, "open");
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), 5000);
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        throw std::runtime_error("Cannot open saved data file " + path + ": it is read-only");
    }

    bool needsTable = false;
    try {
        // Validation only reads, so a damaged file is moved aside untouched.
        const auto check = run(db.get(), "PRAGMA main.quick_check", path);
        if (check.size() != 1 || check.front() != "ok") {
            throw NotAStore{"integrity check failed: " + (check.empty() ? "" : check.front())};
        }
        needsTable = checkSchema(db.get(), path);
        if (!needsTable) {
            checkRows(db.get(), path);
        }
    } catch (const NotAStore&) {
        // Closing a WAL database checkpoints into the main file; do not let it.
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        throw;
    }

    // WAL is persistent in the file header; keep whatever mode SQLite grants
    // (a filesystem without shared memory may refuse WAL; rollback mode with
    // the same synchronous level is durable too, only slower).
    run(db.get(), "PRAGMA main.journal_mode = WAL", path);
    run(db.get(),
        sync == Synchronous::Full ? "PRAGMA main.synchronous = FULL"
                                  : "PRAGMA main.synchronous = NORMAL",
        path);
    if (needsTable) {
        run(db.get(), kCreateTable, path);
    }
    return db;
}

// Makes a rename in `dir` durable (POSIX: fsync the directory).
void syncDirectory(const fs::path& dir) {
    const std::string name = dir.empty() ? std::string(".") : dir.string();
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string timestampNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return std::string(buffer, n);
}

constexpr std::array<const char*, 3> kCompanions = {"-wal", "-shm", "-journal"};

// Moves `path` and its companions aside; returns the new name of `path`.
std::string moveAside(const std::string& path) {
    const std::string target = chooseBrokenPath(path, timestampNow());
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) {
        throw std::runtime_error("Saved data file " + path +
                                 " is damaged and could not be moved aside to " + target + ": " +
                                 ec.message());
    }
    for (const char* suffix : kCompanions) {
        const std::string from = path + suffix;
        if (fs::exists(fs::symlink_status(from, ec))) {
            // A stale -wal left next to a fresh database would be replayed into it.
            fs::rename(from, target + suffix, ec);
            if (ec) {
                throw std::runtime_error("Saved data file " + path + " is damaged and " + from +
                                         " could not be moved aside: " + ec.message());
            }
        }
    }
    syncDirectory(fs::path(path).parent_path());
    return target;
}

}  // namespace

std::string chooseBrokenPath(const std::string& path, std::string_view stamp) {
    const std::string base = path + ".broken-" + std::string(stamp);
    const auto taken = [](const std::string& name) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(name, ec))) {
            return true;
        }
        for (const char* suffix : kCompanions) {
            if (fs::exists(fs::symlink_status(name + suffix, ec))) {
                return true;
            }
        }
        return false;
    };
    std::string candidate = base;
    for (int n = 1; taken(candidate); ++n) {
        candidate = base + "-" + std::to_string(n);
    }
    return candidate;
}

// ------------------------------------------------------------------- store

SqlitePreferencesStore::SqlitePreferencesStore(Connection db, std::string path)
    : path_(std::move(path)), db_(std::move(db)) {
    get_ = prepare(db_.get(), kGet, path_);
    has_ = prepare(db_.get(), kHas, path_);
    set_ = prepare(db_.get(), kSet, path_);
    delete_ = prepare(db_.get(), kDelete, path_);
    all_ = prepare(db_.get(), kAll, path_);
}

void SqlitePreferencesStore::fail(std::string_view action, std::string_view key) const {
    throw std::runtime_error("Could not " + std::string(action) + " \"" + std::string(key) +
                             "\" in saved data file " + path_ + ": " + sqlite3_errmsg(db_.get()));
}

std::optional<PrefValue> SqlitePreferencesStore::lookup(std::string_view key) const {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = get_.get();
    StatementUse use(stmt);
    if (bindText(stmt, 1, key) != SQLITE_OK) {
        fail("read", key);
    }
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
        return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
        fail("read", key);
    }
    return decode(stmt, 0, 1);
}

void SqlitePreferencesStore::write(std::string_view key, const PrefValue& value) {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = set_.get();
    StatementUse use(stmt);
    int rc = bindText(stmt, 1, key);
    if (rc == SQLITE_OK) {
        rc = sqlite3_bind_int64(stmt, 2, static_cast<sqlite3_int64>(value.index()));
    }
    if (rc == SQLITE_OK) {
        rc = std::visit(
            [stmt](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, int>) {
                    return sqlite3_bind_int64(stmt, 3, v);
                } else if constexpr (std::is_same_v<T, float>) {
                    return sqlite3_bind_double(stmt, 3, static_cast<double>(v));
                } else {
                    return bindText(stmt, 3, v);
                }
            },
            value);
    }
    if (rc != SQLITE_OK || sqlite3_step(stmt) != SQLITE_DONE) {
        fail("save", key);
    }
}

int SqlitePreferencesStore::getInt(std::string_view key, int fallback) const {
    const auto value = lookup(key);
    const int* v = value ? std::get_if<int>(&*value) : nullptr;
    return v ? *v : fallback;
}

float SqlitePreferencesStore::getFloat(std::string_view key, float fallback) const {
    const auto value = lookup(key);
    const float* v = value ? std::get_if<float>(&*value) : nullptr;
    return v ? *v : fallback;
}

std::string SqlitePreferencesStore::getString(std::string_view key,
                                              std::string_view fallback) const {
    auto value = lookup(key);
    std::string* v = value ? std::get_if<std::string>(&*value) : nullptr;
    return v ? std::move(*v) : std::string(fallback);
}

bool SqlitePreferencesStore::hasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = has_.get();
    StatementUse use(stmt);
    if (bindText(stmt, 1, key) != SQLITE_OK) {
        fail("read", key);
    }
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        fail("read", key);
    }
    return rc == SQLITE_ROW;
}

void SqlitePreferencesStore::setInt(std::string_view key, int value) {
    write(key, PrefValue(std::in_place_index<0>, value));
}

void SqlitePreferencesStore::setFloat(std::string_view key, float value) {
    write(key, PrefValue(std::in_place_index<1>, value));
}

void SqlitePreferencesStore::setString(std::string_view key, std::string_view value) {
    write(key, PrefValue(std::in_place_index<2>, value));
}

void SqlitePreferencesStore::deleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = delete_.get();
    StatementUse use(stmt);
    if (bindText(stmt, 1, key) != SQLITE_OK || sqlite3_step(stmt) != SQLITE_DONE) {
        fail("delete", key);
    }
}

std::vector<PrefEntry> SqlitePreferencesStore::entries() const {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = all_.get();
    StatementUse use(stmt);
    std::vector<PrefEntry> out;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) {
            return out;
        }
        if (rc != SQLITE_ROW) {
            fail("list", "*");
        }
        // Rows this store cannot have written are skipped, as reads ignore them.
        if (auto value = decode(stmt, 1, 2)) {
            out.push_back(PrefEntry{columnString(stmt, 0), std::move(*value)});
        }
    }
}

// ------------------------------------------------------------------- open

OpenedPreferences openSqlitePreferencesWith(const std::string& path, Synchronous sync) {
    const fs::path file(path);
    if (file.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            throw std::runtime_error("Cannot create the folder for saved data file " + path + ": " +
                                     ec.message());
        }
    }
    try {
        return {std::make_unique<SqlitePreferencesStore>(tryOpen(path, sync), path), ""};
    } catch (const NotAStore&) {
        // Fall through: the connection is closed and the file untouched.
    }
    const std::string moved = moveAside(path);
    try {
        OpenedPreferences opened{
            std::make_unique<SqlitePreferencesStore>(tryOpen(path, sync), path), ""};
        opened.notice = "Saved data file " + path + " is damaged; moved it to " + moved +
                        " and started with defaults.";
        return opened;
    } catch (const NotAStore& e) {
        throw std::runtime_error("Cannot create saved data file " + path + ": " + e.reason);
    }
}

}  // namespace prefs_detail

OpenedPreferences openSqlitePreferences(const std::string& path) {
    return prefs_detail::openSqlitePreferencesWith(path, prefs_detail::Synchronous::Full);
}

}  // namespace engine
