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
// Durability: the file uses WAL journal mode with synchronous=FULL. A write
// outside a batch is its own transaction; the writes of a batch (one frame of
// the game) share one. With FULL SQLite fsyncs the WAL before the commit
// returns, so a saved write survives not only the process being killed
// (which any level would survive: the WAL bytes are in the kernel's page
// cache once write() returns) but also an OS crash or power loss. NORMAL
// would skip that fsync and could lose the last writes on power loss (never
// corrupt the file). bench/prefs_bench.cpp measures both.
//
// Only prepared statements touch the data; keys and values are always bound,
// never spliced into SQL text.
//
// Rows this store cannot read (an unknown type, a value out of range, a key
// that is not text) are moved to
//     prefs_unreadable(key, type, value, reason TEXT)
// when the file is opened, so one bad row costs only itself.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "engine/log.h"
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
// `salvaged` holds the values that could still be read from it.
struct NotAStore {
    NotAStore() = default;
    explicit NotAStore(std::string why, std::vector<PrefEntry> values = {})
        : reason(std::move(why)), salvaged(std::move(values)) {}
    std::string reason;
    std::vector<PrefEntry> salvaged;
};

// Result codes that mean the file's contents are at fault, not the
// machine: our own statements are fixed and valid, so a plain SQLITE_ERROR
// while checking a file (e.g. "unsupported file format" from a damaged
// header) is damage too.
bool isDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_ERROR ||
           primary == SQLITE_FORMAT || primary == SQLITE_SCHEMA;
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

// Why a row cannot be read, or "" when it can.
std::string unreadableReason(sqlite3_stmt* stmt, int keyColumn, int typeColumn, int valueColumn) {
    if (sqlite3_column_type(stmt, keyColumn) != SQLITE_TEXT)
        return "the key is not text";
    if (!decode(stmt, typeColumn, valueColumn))
        return "the value does not fit its type " +
               std::to_string(sqlite3_column_int64(stmt, typeColumn));
    return "";
}

// A key as it may be shown in a message: printable, and short.
std::string shownKey(std::string_view key) {
    std::string out;
    for (unsigned char c : key.substr(0, 60))
        out += (c < ' ' || c >= 0x7f) ? '?' : static_cast<char>(c);
    return key.size() > 60 ? out + "..." : out;
}

struct UnreadableRow {
    sqlite3_int64 rowid;
    std::string key;
    std::string reason;
};

std::vector<UnreadableRow> findUnreadableRows(sqlite3* db, const std::string& path) {
    Statement all = prepare(db, "SELECT rowid, key, type, value FROM prefs", path);
    std::vector<UnreadableRow> out;
    for (;;) {
        const int rc = sqlite3_step(all.get());
        if (rc == SQLITE_DONE)
            return out;
        if (rc != SQLITE_ROW)
            failOpen(db, rc, path, "reading the stored values");
        std::string reason = unreadableReason(all.get(), 1, 2, 3);
        if (!reason.empty())
            out.push_back({sqlite3_column_int64(all.get(), 0), columnString(all.get(), 1),
                           std::move(reason)});
    }
}

// Moves the rows to prefs_unreadable in one transaction; answers the notice.
std::string setAsideUnreadable(sqlite3* db, const std::string& path,
                               const std::vector<UnreadableRow>& rows) {
    run(db, "BEGIN IMMEDIATE", path);
    try {
        run(db, "CREATE TABLE IF NOT EXISTS prefs_unreadable(key, type, value, reason TEXT)", path);
        Statement copy = prepare(db,
                                 "INSERT INTO prefs_unreadable(key, type, value, reason) "
                                 "SELECT key, type, value, ?2 FROM prefs WHERE rowid = ?1",
                                 path);
        Statement drop = prepare(db, "DELETE FROM prefs WHERE rowid = ?1", path);
        for (const UnreadableRow& row : rows) {
            for (sqlite3_stmt* stmt : {copy.get(), drop.get()}) {
                sqlite3_bind_int64(stmt, 1, row.rowid);
                if (stmt == copy.get())
                    bindText(stmt, 2, row.reason);
                const int rc = sqlite3_step(stmt);
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
                if (rc != SQLITE_DONE)
                    failOpen(db, rc, path, "setting unreadable values aside");
            }
        }
        run(db, "COMMIT", path);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    std::string keys;
    for (std::size_t i = 0; i < rows.size() && i < 5; ++i)
        keys += (i ? ", \"" : "\"") + shownKey(rows[i].key) + "\"";
    if (rows.size() > 5)
        keys += " and " + std::to_string(rows.size() - 5) + " more";
    return "Saved data file " + path + ": " + std::to_string(rows.size()) +
           (rows.size() == 1 ? " saved value" : " saved values") + " could not be read (" + keys +
           "); set aside in its table prefs_unreadable, the rest of the progress kept.";
}

// Every value that can still be read from a damaged file, by a scan of the
// table itself (its index may be what is damaged). A scan that stops on
// damage keeps what it read up to there.
std::vector<PrefEntry> salvage(sqlite3* db) {
    std::vector<PrefEntry> out;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs NOT INDEXED", -1, &raw,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return out;
    }
    Statement stmt(raw);
    std::map<std::string, PrefValue, std::less<>> byKey;  // a later row wins
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        if (!unreadableReason(stmt.get(), 0, 1, 2).empty())
            continue;
        if (auto value = decode(stmt.get(), 1, 2))
            byKey[columnString(stmt.get(), 0)] = std::move(*value);
    }
    for (auto& [key, value] : byKey)
        out.push_back(PrefEntry{key, std::move(value)});
    return out;
}

// salvage() of a file opened read-only as it is on disk, its log ignored.
std::vector<PrefEntry> salvageFile(const std::string& path) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        // Percent-encode what a URI path may not hold as it is.
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
            uri += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    uri += "?immutable=1";
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK)
        return {};
    return salvage(db.get());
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

bool walLooksDamaged(const std::string& path) {
    std::error_code ec;
    const std::string wal = path + "-wal";
    const auto size = fs::file_size(wal, ec);
    if (ec || size < 32)
        return false;  // no log, or one that holds no commit
    std::ifstream in(wal, std::ios::binary);
    std::string head(32, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in.gcount() == 32 && !walHeaderValid(head);
}

// Opens, validates and configures the file. Throws NotAStore when the file
// exists but is not a valid store (the connection is closed by then, without
// touching the file), std::runtime_error for anything else. `notice` gets
// what the player should hear about (values set aside).
Connection tryOpen(const std::string& path, Synchronous sync, std::string& notice) {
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
        // SQLite ignores a log whose header is damaged, and with it every
        // commit it holds; then deletes it. Keep it for the player instead.
        if (!ec && size > 0 && walLooksDamaged(path)) {
            throw NotAStore{"its write-ahead log is damaged", salvageFile(path)};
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
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        throw std::runtime_error("Cannot open saved data file " + path + ": it is read-only");
    }

    bool needsTable = false;
    std::vector<UnreadableRow> unreadable;
    try {
        // Validation only reads, so a damaged file is moved aside untouched.
        // The full check compares every index with its table: a damaged key
        // index would otherwise miss rows and let a second row of a key in.
        std::vector<std::string> check;
        try {
            check = run(db.get(), "PRAGMA main.integrity_check", path);
        } catch (NotAStore& e) {
            e.salvaged = salvage(db.get());
            throw;
        }
        if (check.size() != 1 || check.front() != "ok") {
            throw NotAStore{"integrity check failed: " + (check.empty() ? "" : check.front()),
                            salvage(db.get())};
        }
        needsTable = checkSchema(db.get(), path);
        if (!needsTable) {
            unreadable = findUnreadableRows(db.get(), path);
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
    if (!unreadable.empty()) {
        notice = setAsideUnreadable(db.get(), path, unreadable);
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

std::string describeSaveFailure(int resultCode) {
    switch (resultCode & 0xff) {
        case SQLITE_FULL:
            return "disk full";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "the saved data is in use by another program";
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
            return "the saved data cannot be written";
        case SQLITE_IOERR:
            return "the disk could not be written";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return "the saved data file is damaged";
        default:
            return sqlite3_errstr(resultCode);
    }
}

bool walHeaderValid(std::string_view header) {
    if (header.size() < 32)
        return false;
    const auto word = [&](std::size_t at, bool bigEndian) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint8_t>(header[at + (bigEndian ? i : 3 - i)]);
            v = (v << 8) | byte;
        }
        return v;
    };
    const std::uint32_t magic = word(0, true);
    if ((magic & 0xfffffffe) != 0x377f0682 || word(4, true) != 3007000)
        return false;
    // The checksum of the first 24 bytes, in the byte order the magic names.
    const bool big = (magic & 1) != 0;
    std::uint32_t s0 = 0, s1 = 0;
    for (std::size_t at = 0; at < 24; at += 8) {
        s0 += word(at, big) + s1;
        s1 += word(at + 4, big) + s0;
    }
    return s0 == word(24, true) && s1 == word(28, true);
}

SqlitePreferencesStore::SqlitePreferencesStore(Connection db, std::string path)
    : path_(std::move(path)), db_(std::move(db)) {
    get_ = prepare(db_.get(), kGet, path_);
    has_ = prepare(db_.get(), kHas, path_);
    set_ = prepare(db_.get(), kSet, path_);
    delete_ = prepare(db_.get(), kDelete, path_);
    all_ = prepare(db_.get(), kAll, path_);
    begin_ = prepare(db_.get(), "BEGIN IMMEDIATE", path_);
    commit_ = prepare(db_.get(), "COMMIT", path_);
    rollback_ = prepare(db_.get(), "ROLLBACK", path_);
}

SqlitePreferencesStore::~SqlitePreferencesStore() {
    // A last try for writes a failed save left behind.
    std::lock_guard lock(mutex_);
    if (!pending_.empty())
        save();
}

void SqlitePreferencesStore::fail(std::string_view action, std::string_view key) const {
    throw std::runtime_error("Could not " + std::string(action) + " \"" + std::string(key) +
                             "\" in saved data file " + path_ + ": " + sqlite3_errmsg(db_.get()));
}

std::optional<PrefValue> SqlitePreferencesStore::lookup(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (auto held = pending_.find(key); held != pending_.end())
        return held->second;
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

void SqlitePreferencesStore::hold(std::string_view key, std::optional<PrefValue> value) {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(key);
    if (it == pending_.end())
        pending_.emplace(std::string(key), std::move(value));
    else
        it->second = std::move(value);
    retryDue_ = true;
    if (batchDepth_ == 0)
        save();
}

void SqlitePreferencesStore::save() {
    retryDue_ = false;
    if (pending_.empty())
        return;
    sqlite3* db = db_.get();
    const auto step = [](sqlite3_stmt* stmt) {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rc;
    };
    int rc = step(begin_.get());
    const bool began = rc == SQLITE_DONE;
    std::string failedKey;
    for (auto it = pending_.begin(); began && it != pending_.end() && rc == SQLITE_DONE; ++it) {
        const std::string& key = it->first;
        if (!it->second) {
            sqlite3_stmt* stmt = delete_.get();
            rc = bindText(stmt, 1, key);
            rc = rc == SQLITE_OK ? step(stmt) : rc;
        } else {
            const PrefValue& value = *it->second;
            sqlite3_stmt* stmt = set_.get();
            rc = bindText(stmt, 1, key);
            if (rc == SQLITE_OK)
                rc = sqlite3_bind_int64(stmt, 2, static_cast<sqlite3_int64>(value.index()));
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
            rc = rc == SQLITE_OK ? step(stmt) : rc;
        }
        if (rc != SQLITE_DONE)
            failedKey = key;
    }
    if (began && rc == SQLITE_DONE)
        rc = step(commit_.get());
    if (rc == SQLITE_DONE) {
        pending_.clear();
        if (!problem_.empty())
            logger().warning("Saved data file " + path_ + " is written again");
        problem_.clear();
        return;
    }
    const int code = sqlite3_extended_errcode(db);
    const std::string detail = sqlite3_errmsg(db);
    if (!sqlite3_get_autocommit(db))
        step(rollback_.get());
    problem_ = describeSaveFailure(code);
    std::string keys;
    std::size_t named = 0;
    for (const auto& entry : pending_) {
        if (named == 5) {
            keys += " and " + std::to_string(pending_.size() - named) + " more";
            break;
        }
        keys += (named++ ? ", \"" : "\"") + shownKey(entry.first) + "\"";
    }
    if (!failedKey.empty())
        keys = "\"" + shownKey(failedKey) + "\" (with " + keys + ")";
    logger().error("Could not save " + keys + " in saved data file " + path_ + ": " + detail +
                   "; kept in memory and tried again with the next write");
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
    if (auto held = pending_.find(key); held != pending_.end())
        return held->second.has_value();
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
    hold(key, PrefValue(std::in_place_index<0>, value));
}

void SqlitePreferencesStore::setFloat(std::string_view key, float value) {
    hold(key, PrefValue(std::in_place_index<1>, value));
}

void SqlitePreferencesStore::setString(std::string_view key, std::string_view value) {
    hold(key, PrefValue(std::in_place_index<2>, std::string(value)));
}

void SqlitePreferencesStore::deleteKey(std::string_view key) {
    hold(key, std::nullopt);
}

std::vector<PrefEntry> SqlitePreferencesStore::entries() const {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = all_.get();
    StatementUse use(stmt);
    std::map<std::string, PrefValue, std::less<>> merged;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            fail("list", "*");
        }
        // Rows this store cannot have written are skipped, as reads ignore them.
        if (auto value = decode(stmt, 1, 2)) {
            merged.emplace(columnString(stmt, 0), std::move(*value));
        }
    }
    for (const auto& [key, value] : pending_) {
        if (value)
            merged.insert_or_assign(key, *value);
        else
            merged.erase(key);
    }
    std::vector<PrefEntry> out;
    out.reserve(merged.size());
    for (auto& [key, value] : merged)
        out.push_back(PrefEntry{key, std::move(value)});
    return out;
}

void SqlitePreferencesStore::beginBatch() {
    std::lock_guard lock(mutex_);
    ++batchDepth_;
}

void SqlitePreferencesStore::endBatch() {
    std::lock_guard lock(mutex_);
    if (batchDepth_ > 0 && --batchDepth_ == 0 && retryDue_)
        save();
}

std::string SqlitePreferencesStore::saveProblem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

std::size_t SqlitePreferencesStore::pendingWrites() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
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
    NotAStore damage;
    try {
        std::string notice;
        Connection db = tryOpen(path, sync, notice);
        return {std::make_unique<SqlitePreferencesStore>(std::move(db), path), notice};
    } catch (NotAStore& e) {
        // Fall through: the connection is closed and the file untouched.
        damage = std::move(e);
    }
    const std::string moved = moveAside(path);
    try {
        std::string unused;
        OpenedPreferences opened{
            std::make_unique<SqlitePreferencesStore>(tryOpen(path, sync, unused), path), ""};
        if (damage.salvaged.empty()) {
            opened.notice = "Saved data file " + path + " is damaged; moved it to " + moved +
                            " and started with defaults.";
            return opened;
        }
        // The values that could still be read start the new file, saved together.
        opened.store->beginBatch();
        for (const PrefEntry& entry : damage.salvaged) {
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, int>)
                        opened.store->setInt(entry.key, v);
                    else if constexpr (std::is_same_v<T, float>)
                        opened.store->setFloat(entry.key, v);
                    else
                        opened.store->setString(entry.key, v);
                },
                entry.value);
        }
        opened.store->endBatch();
        const std::size_t n = damage.salvaged.size();
        opened.notice = "Saved data file " + path + " is damaged (" + damage.reason +
                        "); moved it to " + moved + " and kept the " + std::to_string(n) +
                        (n == 1 ? " saved value" : " saved values") + " that could still be read.";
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
