#pragma once
// The persistent key/value store of typed values (int, float, string) that
// holds all of the game's saved state. Every write is durable when the call
// returns: nothing is buffered in memory.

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
// The store's own reads and writes throw std::runtime_error naming the file
// and SQLite's message when SQLite fails (e.g. disk full); nothing fails
// silently. Each write costs one fsync; bench/prefs_bench.cpp measures it.
OpenedPreferences openSqlitePreferences(const std::string& path);

// The folder for saved data: `cliDir` when given, else $STUNTRUN_DATA_DIR,
// else $XDG_DATA_HOME/stuntrun, else $HOME/.local/share/stuntrun.
// An empty `cliDir` or empty variable counts as not given. Without HOME the
// password database's home folder is used; throws std::runtime_error when
// there is none either.
std::string resolveDataDir(const std::optional<std::string>& cliDir);

}  // namespace engine
