#pragma once
// Where the game's data files are: the folder named on the command line, else
// the one in $STUNTRUN_ASSETS, else a folder beside the running binary (the
// installed layout first, then the build tree's). A folder named by the
// player is final: when it holds no data the search stops there and says so,
// rather than quietly playing other data.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace headless {

inline constexpr const char* kAssetsEnv = "STUNTRUN_ASSETS";

struct AssetsSearch {
    std::optional<std::filesystem::path> dir;  // the data folder, when found
    std::string error;                         // one line naming where it looked, when not
};

// The search itself. `option` is --assets, `env` the variable's value (empty
// counts as unset), `binaryDir` the folder of the running binary (none when
// it cannot be told) and `besideBinary` the places to try relative to it, in
// order. A folder counts when it holds vehicles.json.
AssetsSearch findAssetsDir(const std::optional<std::string>& option,
                           const std::optional<std::string>& env,
                           const std::optional<std::filesystem::path>& binaryDir,
                           const std::vector<std::filesystem::path>& besideBinary);

// The search for this process: $STUNTRUN_ASSETS, the binary's folder from
// /proc/self/exe (else argv[0]), and the installed and build layouts.
AssetsSearch findAssetsDir(const std::optional<std::string>& option, const char* argv0);

}  // namespace headless
