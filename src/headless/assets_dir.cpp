/*
 * Settles on one data folder and answers with either its path or a one-line error, never both. The
 * two-argument overload gathers what the process knows, the environment and the binary's location,
 * and hands it to the four-argument one, which decides from its arguments and the file system
 * alone. Both explicit choices go through the same strict check; only the search beside the binary
 * tries several places.
 */
#include "headless/assets_dir.h"

#include <cstdlib>
#include <system_error>

#ifndef STUNTRUN_INSTALLED_ASSETS
#error "STUNTRUN_INSTALLED_ASSETS must name the data folder relative to the installed binary"
#endif

namespace headless {

namespace fs = std::filesystem;

namespace {

// Every data folder holds the vehicle list; a folder without it is not one.
bool holdsData(const fs::path& dir) {
    // With an error code the check does not throw for a path that cannot be examined; it answers
    // false, so such a folder counts as holding no data.
    std::error_code ec;
    return fs::is_regular_file(dir / "vehicles.json", ec);
}

// Absolute and without "..", so the message names a real place.
fs::path shown(const fs::path& dir) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(dir, ec);
    return (ec ? dir : absolute).lexically_normal();
}

AssetsSearch onlyThere(const fs::path& dir, const std::string& from) {
    if (holdsData(dir))
        return {dir, {}};
    std::error_code ec;
    const char* why = fs::is_directory(dir, ec) ? "holds no vehicles.json" : "is no folder";
    return {std::nullopt,
            "cannot find the game's data files: " + shown(dir).string() + " (" + from + ") " + why};
}

}  // namespace

AssetsSearch findAssetsDir(const std::optional<std::string>& option,
                           const std::optional<std::string>& env,
                           const std::optional<fs::path>& binaryDir,
                           const std::vector<fs::path>& besideBinary) {
    if (option)
        return onlyThere(*option, "from --assets");
    if (env && !env->empty())
        return onlyThere(*env, std::string("from ") + kAssetsEnv);
    const std::string hint = std::string("; pass --assets DIR or set ") + kAssetsEnv;
    if (!binaryDir)
        return {std::nullopt,
                "cannot find the game's data files: the folder of the stuntrun binary is "
                "unknown" +
                    hint};
    std::string looked;
    for (const fs::path& place : besideBinary) {
        const fs::path dir = *binaryDir / place;
        if (holdsData(dir))
            return {dir.lexically_normal(), {}};
        looked += (looked.empty() ? "" : ", ") + shown(dir).string();
    }
    return {std::nullopt, "cannot find the game's data files: looked in " + looked + hint};
}

AssetsSearch findAssetsDir(const std::optional<std::string>& option, const char* argv0) {
    std::optional<fs::path> binaryDir;
    std::error_code ec;
    // The link gives the binary's real path whatever the current folder is; argv[0] is the
    // fallback when it cannot be read.
    if (const fs::path exe = fs::read_symlink("/proc/self/exe", ec); !ec && exe.is_absolute()) {
        binaryDir = exe.parent_path();
    } else if (argv0 != nullptr && std::string_view(argv0).find('/') != std::string_view::npos) {
        // A bare name without a slash was skipped above, since it would be resolved against the
        // current folder, not PATH.
        if (const fs::path exe = fs::canonical(argv0, ec); !ec)
            binaryDir = exe.parent_path();
    }
    std::optional<std::string> env;
    // getenv answers null for an unset variable, and a std::string must not be built from null.
    if (const char* value = std::getenv(kAssetsEnv))
        env = value;
    // The build tree keeps a link to the source data beside the binary.
    return findAssetsDir(option, env, binaryDir, {STUNTRUN_INSTALLED_ASSETS, "data"});
}

}  // namespace headless
