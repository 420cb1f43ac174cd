/*
 * Picks the folders for saved data and for the cache by trying sources in order and returning at
 * the first that is set. Nothing is created or checked on disk; the result is only a path string.
 * With no home folder to fall back on, the data lookup throws while the cache lookup returns an
 * empty string.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "engine/prefs/preferences.h"

namespace engine {

namespace {

// The value of an environment variable; empty values count as unset.
std::optional<std::string> envValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> homeDir() {
    if (auto home = envValue("HOME")) {
        return home;
    }
    // HOME unset: ask the password database, as the shell would.
    if (const passwd* pw = getpwuid(getuid());
        pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir != '\0') {
        // Copied out because a later getpwuid call may overwrite the storage behind pw.
        return std::string(pw->pw_dir);
    }
    return std::nullopt;
}

}  // namespace

std::string resolveDataDir(const std::optional<std::string>& cliDir) {
    namespace fs = std::filesystem;
    if (cliDir && !cliDir->empty()) {
        // Used as given, with no subfolder added: "/tmp/x" stays "/tmp/x", but
        // XDG_DATA_HOME=/tmp/x gives "/tmp/x/stuntrun".
        return *cliDir;
    }
    if (auto dir = envValue("STUNTRUN_DATA_DIR")) {
        return *dir;
    }
    if (auto xdg = envValue("XDG_DATA_HOME")) {
        return (fs::path(*xdg) / "stuntrun").string();
    }
    if (auto home = homeDir()) {
        return (fs::path(*home) / ".local" / "share" / "stuntrun").string();
    }
    throw std::runtime_error(
        "Cannot find a folder for saved data: HOME is not set; pass a data folder or set "
        "STUNTRUN_DATA_DIR");
}

std::string resolveCacheDir() {
    namespace fs = std::filesystem;
    if (auto xdg = envValue("XDG_CACHE_HOME")) {
        return (fs::path(*xdg) / "stuntrun").string();
    }
    if (auto home = homeDir()) {
        return (fs::path(*home) / ".cache" / "stuntrun").string();
    }
    return {};
}

}  // namespace engine
