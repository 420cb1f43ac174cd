#pragma once
// Implementation details of the preferences stores. Not part of the public
// engine API: only the prefs sources, their tests and the benchmarks include
// this header. Game code uses preferences.h.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/prefs/preferences.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine::prefs_detail {

// The `type` column of the prefs table holds the variant index of the value.
enum class StoredType : std::int64_t { Int = 0, Float = 1, String = 2 };
static_assert(std::is_same_v<std::variant_alternative_t<0, PrefValue>, int>);
static_assert(std::is_same_v<std::variant_alternative_t<1, PrefValue>, float>);
static_assert(std::is_same_v<std::variant_alternative_t<2, PrefValue>, std::string>);

// How SQLite syncs commits to disk. The game always uses Full (see
// sqlite_preferences.cpp); Normal exists so the benchmark can compare.
enum class Synchronous { Normal, Full };

// openSqlitePreferences() with an explicit synchronous level.
OpenedPreferences openSqlitePreferencesWith(const std::string& path, Synchronous sync);

// "<path>.broken-<stamp>", or "<path>.broken-<stamp>-<n>" with the smallest
// n >= 1 for which neither that name nor its -wal/-shm/-journal companions exist.
std::string chooseBrokenPath(const std::string& path, std::string_view stamp);

// The std::map store behind makeMemoryPreferences().
class MemoryPreferencesStore final : public PreferencesStore {
  public:
    MemoryPreferencesStore() = default;
    MemoryPreferencesStore(const MemoryPreferencesStore&) = delete;
    MemoryPreferencesStore& operator=(const MemoryPreferencesStore&) = delete;

    int getInt(std::string_view key, int fallback = 0) const override;
    float getFloat(std::string_view key, float fallback = 0.0f) const override;
    std::string getString(std::string_view key, std::string_view fallback = "") const override;
    bool hasKey(std::string_view key) const override;

    void setInt(std::string_view key, int value) override;
    void setFloat(std::string_view key, float value) override;
    void setString(std::string_view key, std::string_view value) override;
    void deleteKey(std::string_view key) override;

    std::vector<PrefEntry> entries() const override;

  private:
    void write(std::string_view key, PrefValue value);

    mutable std::mutex mutex_;
    std::map<std::string, PrefValue, std::less<>> values_;
};

// Owns a prepared statement; finalizes it on destruction.
class Statement {
  public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Owns a connection; closes it on destruction.
class Connection {
  public:
    Connection() = default;
    explicit Connection(sqlite3* db) : db_(db) {}
    Connection(Connection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* get() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

// The SQLite store behind openSqlitePreferences(). Takes over a connection
// that has been validated and configured; prepares its statements once and
// reuses them for every call. Writes go to `pending_` first and are saved by
// save(): at once outside a batch, at the end of the outermost batch inside
// one. A failed save keeps them pending and records the problem; a failed
// read throws std::runtime_error naming the file. One mutex serialises calls,
// so a store may be shared by threads.
class SqlitePreferencesStore final : public PreferencesStore {
  public:
    SqlitePreferencesStore(Connection db, std::string path);
    SqlitePreferencesStore(const SqlitePreferencesStore&) = delete;
    SqlitePreferencesStore& operator=(const SqlitePreferencesStore&) = delete;
    ~SqlitePreferencesStore() override;

    int getInt(std::string_view key, int fallback = 0) const override;
    float getFloat(std::string_view key, float fallback = 0.0f) const override;
    std::string getString(std::string_view key, std::string_view fallback = "") const override;
    bool hasKey(std::string_view key) const override;

    void setInt(std::string_view key, int value) override;
    void setFloat(std::string_view key, float value) override;
    void setString(std::string_view key, std::string_view value) override;
    void deleteKey(std::string_view key) override;

    std::vector<PrefEntry> entries() const override;

    void beginBatch() override;
    void endBatch() override;
    std::string saveProblem() const override;

    const std::string& path() const { return path_; }
    // Writes not yet saved (after a failed save, or inside a batch).
    std::size_t pendingWrites() const;

  private:
    std::optional<PrefValue> lookup(std::string_view key) const;
    void hold(std::string_view key, std::optional<PrefValue> value);
    // Saves the pending writes in one transaction; the mutex is held.
    void save();
    [[noreturn]] void fail(std::string_view action, std::string_view key) const;

    // Pending writes by key; nullopt = deleted.
    std::map<std::string, std::optional<PrefValue>, std::less<>> pending_;
    int batchDepth_ = 0;
    bool retryDue_ = false;  // a write came in since the last save was tried
    std::string problem_;

    mutable std::mutex mutex_;
    std::string path_;
    // Declared after db_ so the statements are finalized before it closes.
    Connection db_;
    Statement get_;
    Statement has_;
    Statement set_;
    Statement delete_;
    Statement all_;
    Statement begin_;
    Statement commit_;
    Statement rollback_;
};

// How long a save waits for another program's lock before it is reported as
// failed and left for the next write: a frame must not stall for long.
inline constexpr int kBusyTimeoutMs = 250;

// What a failed SQLite call means for the player, by result code ("disk
// full", "the saved data is in use by another program" ...).
std::string describeSaveFailure(int resultCode);

// Whether a write-ahead log of `size` bytes starting with `header` (at least
// 32 bytes when size >= 32) has a valid header. Shorter logs hold no commit.
bool walHeaderValid(std::string_view header);

}  // namespace engine::prefs_detail
