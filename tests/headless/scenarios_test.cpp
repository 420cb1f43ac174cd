#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "harness.h"

namespace headlesstest {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> scenarioFiles() {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(sourceData() / "scenarios"))
        if (entry.path().extension() == ".txt")
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Scenarios, ThereAreSome) {
    EXPECT_FALSE(scenarioFiles().empty());
}

// Each scenario passes on a fresh data folder and again on the one its first
// run left behind, as a player's folder would be.
TEST(Scenarios, EveryScenarioPassesOnAFreshAndAUsedDataFolder) {
    for (const fs::path& file : scenarioFiles()) {
        TempDir data;
        headless::RunOptions options;
        options.host.assetsDir = sourceData();
        options.host.dataDir = data.path().string();
        for (const char* run : {"fresh", "used"}) {
            std::ostringstream out;
            EXPECT_EQ(headless::runScenarioFile(file.string(), out, options), headless::kExitOk)
                << file.filename() << " on a " << run << " data folder:\n"
                << out.str();
        }
    }
}

}  // namespace
}  // namespace headlesstest
