#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "harness.h"

namespace headlesstest {
namespace {

namespace fs = std::filesystem;

// File names of the shipped scenarios, in order.
std::vector<std::string> scenarioFiles() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(sourceData() / "scenarios"))
        if (entry.path().extension() == ".txt")
            out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Scenarios, ThereAreSome) {
    EXPECT_FALSE(scenarioFiles().empty());
}

// One test per scenario file, named after it, so the test runner can run
// them side by side and a failure names its scenario.
class Scenario : public ::testing::TestWithParam<std::string> {};

// Each scenario passes on a fresh data folder and again on the one its first
// run left behind, as a player's folder would be.
TEST_P(Scenario, PassesOnAFreshAndAUsedDataFolder) {
    const fs::path file = sourceData() / "scenarios" / GetParam();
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

std::string scenarioName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = fs::path(info.param).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, Scenario, ::testing::ValuesIn(scenarioFiles()), scenarioName);

}  // namespace
}  // namespace headlesstest
