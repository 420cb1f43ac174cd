#pragma once
// The persistent key/value store of typed values (int, float, string) that
// holds all of the game's saved state. A write is seen by every later read at
// once. Outside a batch it is durable when the call returns; inside a batch
// (the engine opens one per frame) the batch's writes become durable together
// when it ends. A write that cannot be saved never throws: it stays held in
// memory, saveProblem() says why, and it is tried again with the next write.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

using PrefValue = std::variant<int, float, std::string>;

struct PrefEntry {
    std::string key;
    PrefValue value;
};

class PreferencesStore {
  public:
    virtual ~PreferencesStore() = default;

    // Reads answer `fallback` when the key is absent or holds another type.
    virtual int getInt(std::string_view key, int fallback = 0) const = 0;
    virtual float getFloat(std::string_view key, float fallback = 0.0f) const = 0;
    virtual std::string getString(std::string_view key, std::string_view fallback = "") const = 0;
    virtual bool hasKey(std::string_view key) const = 0;

    // Writes replace any previous value of the key, whatever its type.
    virtual void setInt(std::string_view key, int value) = 0;
    virtual void setFloat(std::string_view key, float value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void deleteKey(std::string_view key) = 0;

    // Every stored key with its value, sorted by key (for dumps and tests).
    virtual std::vector<PrefEntry> entries() const = 0;

    // Writes between the two are saved together, in one transaction, when
    // the outermost batch ends.
    virtual void beginBatch() {}
    virtual void endBatch() {}
    // Why the last save failed, for the player ("disk full"), or "" when
    // every write has been saved.
    virtual std::string saveProblem() const { return ""; }
};

// A store that lives only as long as the object: for tests and --no-save runs.
std::unique_ptr<PreferencesStore> makeMemoryPreferences();

struct OpenedPreferences {
    std::unique_ptr<PreferencesStore> store;
    // Empty when the file opened cleanly. Otherwise a message for the player
    // naming the file, e.g. when a damaged file was moved aside.
    std::string notice;
};

// Opens (creating if needed) the SQLite store at `path`, creating parent
// folders. A file that is not a valid store is renamed to
// "<path>.broken-<timestamp>" (never deleted) and a fresh store is created;
// `notice` says so. Throws std::runtime_error only when no store can be
// created at all (e.g. the folder is not writable), with the path in the text.
// Opening checks the whole file (integrity_check): a damaged file, header or
// write-ahead log is moved aside as above, and the values that can still be
// read are carried into the fresh store. A row this store cannot read is
// moved to the table prefs_unreadable and the rest kept. `notice` says what
// happened in each case. A failed save is logged naming the file and SQLite's
// message and reported by saveProblem(); a failed read throws
// std::runtime_error naming the file. Each save (a write outside a batch, or
// a batch) costs one fsync; bench/prefs_bench.cpp measures it.
OpenedPreferences openSqlitePreferences(const std::string& path);

// The folder for saved data: `cliDir` when given, else $STUNTRUN_DATA_DIR,
// else $XDG_DATA_HOME/stuntrun, else $HOME/.local/share/stuntrun.
// An empty `cliDir` or empty variable counts as not given. Without HOME the
// password database's home folder is used; throws std::runtime_error when
// there is none either.
std::string resolveDataDir(const std::optional<std::string>& cliDir);

// The game's folder for what can be made again (compiled shader programs):
// $XDG_CACHE_HOME/stuntrun, else the home folder's .cache/stuntrun; empty
// when there is no home folder either.
std::string resolveCacheDir();

}  // namespace engine
