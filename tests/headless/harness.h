#pragma once
// Shared pieces of the runner tests: the source tree's data folder, temp
// folders, and a session that keeps its host alive after a run so tests can
// look at it.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "headless/host.h"
#include "headless/runner.h"
#include "scenes/scenes.h"

namespace headlesstest {

inline std::filesystem::path sourceData() {
    return std::filesystem::path(STUNTRUN_SOURCE_DIR) / "data";
}

class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "stuntrun-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Starts on the menu scene: the consent gate, the coin bank and the sound
// manager are there before the first frame (the splash scene only hands
// over to it).
inline headless::HostOptions memoryHost() {
    headless::HostOptions o;
    o.assetsDir = sourceData();
    o.memoryPrefs = true;
    o.startScene = scenes::kMenuScene;
    return o;
}

// A host keeping its data in `data`, as an installed game does: a second
// host on the same folder is the process started again.
inline headless::HostOptions onDisk(const TempDir& data) {
    headless::HostOptions o;
    o.assetsDir = sourceData();
    o.dataDir = data.path().string();
    return o;
}

// A host and a runner; the host outlives the run.
struct Session {
    explicit Session(headless::HostOptions options = memoryHost())
        : host(std::make_unique<headless::Host>(options)) {}

    int run(std::string_view script) { return runner.runScript(*host, script); }
    // A player who has had the first-run bonus: the menu's first frame then
    // writes no coins and logs nothing.
    void returningPlayer() { host->engine().prefs().setInt("newDownload", 1); }
    std::string output() const { return out.str(); }
    // The JSON of the last `dump` line printed.
    nlohmann::json lastDump() const {
        std::istringstream lines(out.str());
        std::string line, last;
        while (std::getline(lines, line))
            if (!line.empty() && line.front() == '{')
                last = line;
        return nlohmann::json::parse(last);
    }

    std::ostringstream out;
    headless::Runner runner{out};
    std::unique_ptr<headless::Host> host;
};

}  // namespace headlesstest
