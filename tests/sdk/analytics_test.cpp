/*
 * Checks the analytics service's two outputs, the in-memory event list and the optional file with
 * one JSON object per line. An event either reaches its destinations or, when the service is
 * failing or the file cannot be opened, throws and is recorded nowhere. The tests log events and
 * then compare the list with what they read back from the file, often while the service still has
 * it open.
 */
#include "sdk/analytics.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives each test its own temporary folder, named after the test plus a random number so that
// repeated or parallel runs do not share files.
class AnalyticsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::temp_directory_path() /
              ("stuntrun_analytics_" + name + "_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        analytics.setOutputFile("");  // close before removing
        // Passing an error code picks the overload of remove_all that reports failure through it,
        // so a clean-up problem does not throw out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Parses each line separately, so json::parse throws if an event was cut short or spread over
    // several lines. A file that cannot be opened gives an empty result, not an error.
    std::vector<json> readLines(const fs::path& file) const {
        std::ifstream in(file);
        std::vector<json> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(json::parse(line));
        }
        return lines;
    }

    fs::path dir;
    sdk::AnalyticsService analytics;
};

// An event without a parameter has no param or value keys at all, and a number stays a JSON number
// rather than turning into text.
TEST_F(AnalyticsTest, EventsAreKeptInOrderWithTypedValues) {
    analytics.logEvent("start");
    analytics.logEvent("level_done", "level", 3);
    analytics.logEvent("car_bought", "car", "buggy");

    EXPECT_EQ(analytics.eventNames(),
              (std::vector<std::string>{"start", "level_done", "car_bought"}));
    const json expected = json::parse(R"([
        {"event": "start"},
        {"event": "level_done", "param": "level", "value": 3},
        {"event": "car_bought", "param": "car", "value": "buggy"}
    ])");
    EXPECT_EQ(analytics.events(), expected);
}

TEST_F(AnalyticsTest, EachEventIsOneJsonLineInTheOutputFile) {
    const fs::path file = dir / "events.jsonl";
    analytics.setOutputFile(file.string());
    analytics.logEvent("start");
    analytics.logEvent("level_done", "level", 3);
    // Flushed per line: readable while the service still holds the file open.
    EXPECT_EQ(readLines(file), (std::vector<json>{analytics.events()[0], analytics.events()[1]}));

    analytics.logEvent("car_bought", "car", "buggy");
    const auto lines = readLines(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(json(lines), analytics.events());
    // The comparison above shows that file and memory agree; these two checks pin the value types
    // after the round trip through text.
    EXPECT_TRUE(lines[1]["value"].is_number_integer());
    EXPECT_TRUE(lines[2]["value"].is_string());
}

TEST_F(AnalyticsTest, OutputFileIsAppendedNotTruncated) {
    const fs::path file = dir / "events.jsonl";
    std::ofstream(file) << R"({"event":"earlier"})" << '\n';
    analytics.setOutputFile(file.string());
    analytics.logEvent("later");
    // An empty path stops file output, but events are still kept in memory. The file therefore
    // ends with "earlier" and "later", while memory holds "later" and "not_in_file"; lines that
    // were already in the file are never loaded.
    analytics.setOutputFile("");
    analytics.logEvent("not_in_file");

    const auto lines = readLines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "earlier");
    EXPECT_EQ(lines[1]["event"], "later");
    EXPECT_EQ(analytics.eventNames().size(), 2u);
}

TEST_F(AnalyticsTest, UnopenableFileThrowsNamingThePathAndRecordsNothing) {
    const std::string path = (dir / "missing_folder" / "events.jsonl").string();
    // Setting a bad path does not fail by itself. The error surfaces at the first event, which is
    // then missing from memory as well.
    analytics.setOutputFile(path);
    try {
        analytics.logEvent("start");
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    EXPECT_TRUE(analytics.eventNames().empty());
    EXPECT_TRUE(analytics.events().empty());

    // Once the folder exists the next event gets through.
    fs::create_directories(dir / "missing_folder");
    // The path is not set again, so the service has to retry opening the file on the next event
    // instead of remembering the earlier failure.
    analytics.logEvent("start");
    EXPECT_EQ(readLines(path).size(), 1u);
}

// While failing is switched on, each form of logEvent throws, and neither memory nor the file
// grows beyond "before". Switching it off restores logging without any other setup.
TEST_F(AnalyticsTest, FailingServiceThrowsAndRecordsNothing) {
    const fs::path file = dir / "events.jsonl";
    analytics.setOutputFile(file.string());
    analytics.logEvent("before");
    analytics.setFailing(true);

    EXPECT_THROW(analytics.logEvent("a"), std::runtime_error);
    EXPECT_THROW(analytics.logEvent("b", "p", 1), std::runtime_error);
    EXPECT_THROW(analytics.logEvent("c", "p", "v"), std::runtime_error);
    try {
        analytics.logEvent("d");
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "analytics service unavailable");
    }
    EXPECT_EQ(analytics.eventNames(), (std::vector<std::string>{"before"}));
    EXPECT_EQ(analytics.events().size(), 1u);
    EXPECT_EQ(readLines(file).size(), 1u);

    analytics.setFailing(false);
    analytics.logEvent("after");
    EXPECT_EQ(analytics.eventNames().size(), 2u);
}

// Clearing empties the in-memory list only. The file keeps its first line and stays the output
// target, so it has two lines after the next event.
TEST_F(AnalyticsTest, ClearForgetsEventsButKeepsSettings) {
    const fs::path file = dir / "events.jsonl";
    analytics.setOutputFile(file.string());
    analytics.logEvent("one");
    analytics.clear();
    EXPECT_TRUE(analytics.eventNames().empty());
    EXPECT_TRUE(analytics.events().empty());
    analytics.logEvent("two");
    EXPECT_EQ(readLines(file).size(), 2u);
}

}  // namespace
