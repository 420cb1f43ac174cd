/*
 * Checks how CustomAnalytics turns its calls into service events and debug lines, and that a
 * failing service does not disturb the caller. A table of cases holds a call with the event name
 * and log lines it should produce; one parameterised test runs each entry and compares complete
 * lists, so an extra event or line fails just as a missing one does. Events with parameters,
 * failures and the cached consent value have tests of their own. The logger, the services and the
 * cached value are shared state, so the expected results depend on what was logged or read earlier
 * in the same test.
 */
#include "game/services/custom_analytics.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/pref_keys.h"
#include "game/game_test.h"

namespace gametest {
namespace {

class CustomAnalyticsTest : public GameTest {
  protected:
    // Returns the text of all lines in the logger, whoever wrote them, in order. An expectation on
    // it therefore covers the complete log up to that point.
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const engine::LogLine& l : engine::logger().lines())
            out.push_back(l.text);
        return out;
    }
    static std::vector<std::string> sent() { return sdk::services().analytics.eventNames(); }
};

using Lines = std::vector<std::string>;

// One call and its expected traces. The name becomes part of the GoogleTest test name, so it must
// be unique and hold just letters, digits or underscores.
struct EventCase {
    const char* name;
    std::function<void()> call;
    // The event name as the service receives it, after spaces have been replaced.
    std::string event;
    // Expected log lines in the order they are written, each with the "Analytics: " prefix.
    Lines debugLines;
};

class AnalyticsEventTest : public CustomAnalyticsTest,
                           public ::testing::WithParamInterface<EventCase> {};

TEST_P(AnalyticsEventTest, SendsTheNormalisedNameAndWritesItsDebugLines) {
    const EventCase& c = GetParam();
    c.call();
    // Both comparisons take in everything sent or logged so far, so set-up code that logs a line
    // would break each case.
    EXPECT_EQ(sent(), Lines{c.event});
    EXPECT_EQ(lines(), c.debugLines);
}

// Each space turns into its own underscore, so the two spaces in "Level  Up now" give
// "Level__Up_now". The level number is passed through untouched: "4 b" keeps its space. The world
// argument stays out of the event name; the three-argument logLevelFailed writes it to its second
// debug line as given, "Ice World" with the space.
INSTANTIATE_TEST_SUITE_P(
    Events, AnalyticsEventTest,
    ::testing::Values(
        EventCase{"DesignDoubleSpace",
                  [] { CustomAnalytics::logDesignEvent("Level  Up now"); },
                  "Level__Up_now",
                  {"Analytics: Level__Up_now"}},
        EventCase{"DesignComposed",
                  [] { CustomAnalytics::logDesignEvent("User_Started_LevelNo_7_Snow Hills"); },
                  "User_Started_LevelNo_7_Snow_Hills",
                  {"Analytics: User_Started_LevelNo_7_Snow_Hills"}},
        EventCase{
            "StartedTwoArgs",
            [] { CustomAnalytics::logLevelStarted("Snow Hills", "4"); },
            "level_started_Snow_Hills_4",
            {"Analytics: level_started_Snow_Hills_4", "Analytics: logLevelStarted:Snow_Hills:4"}},
        EventCase{"StartedIgnoresWorld",
                  [] { CustomAnalytics::logLevelStarted("Ice World", "Snow Hills", "4"); },
                  "level_started_Snow_Hills_4",
                  {"Analytics: level_started_Snow_Hills_4"}},
        EventCase{"LevelNoIsNotNormalised",
                  [] { CustomAnalytics::logLevelStarted("Snow Hills", "4 b"); },
                  "level_started_Snow_Hills_4 b",
                  {"Analytics: level_started_Snow_Hills_4 b",
                   "Analytics: logLevelStarted:Snow_Hills:4 b"}},
        EventCase{"FailedTwoArgs",
                  [] { CustomAnalytics::logLevelFailed("Snow Hills", "2"); },
                  "level_failed_Snow_Hills_2",
                  {"Analytics: level_failed_Snow_Hills_2"}},
        EventCase{"FailedWorldOnlyInTheLine",
                  [] { CustomAnalytics::logLevelFailed("Ice World", "Snow Hills", "2"); },
                  "level_failed_Snow_Hills_2",
                  {"Analytics: level_failed_Snow_Hills_2",
                   "Analytics: logLevelFailed:Ice World:Snow_Hills:2"}},
        EventCase{"CompletedTwoArgs",
                  [] { CustomAnalytics::logLevelCompleted("Dune Run", "9"); },
                  "level_completed_Dune_Run_9",
                  {"Analytics: level_completed_Dune_Run_9"}},
        EventCase{"CompletedIgnoresWorld",
                  [] { CustomAnalytics::logLevelCompleted("W", "Dune Run", "9"); },
                  "level_completed_Dune_Run_9",
                  {"Analytics: level_completed_Dune_Run_9"}}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST_F(CustomAnalyticsTest, ParameterEventsKeepNamesAsGivenAndWriteNoLine) {
    CustomAnalytics::spent_virtual_currency("gems pack", 100);
    CustomAnalytics::earn_virtual_currency("coins", 250);
    CustomAnalytics::upgrade_item("engine part", "level 2");
    // Compared as JSON in call order, so the kind of value counts too: amounts are numbers, while
    // the upgrade detail is a string. Names such as "gems pack" keep their spaces, unlike the
    // names of design events.
    const nlohmann::json expected = nlohmann::json::array({
        {{"event", "spend_virtual_currency"}, {"param", "gems pack"}, {"value", 100}},
        {{"event", "earn_virtual_currency"}, {"param", "coins"}, {"value", 250}},
        {{"event", "item_updrade"}, {"param", "engine part"}, {"value", "level 2"}},
    });
    EXPECT_EQ(sdk::services().analytics.events(), expected);
    EXPECT_TRUE(lines().empty());
}

// Every logging operation, for the failure test.
const std::vector<std::pair<const char*, std::function<void()>>> kAllOperations = {
    {"logDesignEvent", [] { CustomAnalytics::logDesignEvent("a b"); }},
    {"logLevelStarted2", [] { CustomAnalytics::logLevelStarted("a", "1"); }},
    {"logLevelStarted3", [] { CustomAnalytics::logLevelStarted("w", "a", "1"); }},
    {"logLevelFailed2", [] { CustomAnalytics::logLevelFailed("a", "1"); }},
    {"logLevelFailed3", [] { CustomAnalytics::logLevelFailed("w", "a", "1"); }},
    {"logLevelCompleted2", [] { CustomAnalytics::logLevelCompleted("a", "1"); }},
    {"logLevelCompleted3", [] { CustomAnalytics::logLevelCompleted("w", "a", "1"); }},
    {"spent_virtual_currency", [] { CustomAnalytics::spent_virtual_currency("gems", 1); }},
    {"earn_virtual_currency", [] { CustomAnalytics::earn_virtual_currency("gems", 1); }},
    {"upgrade_item", [] { CustomAnalytics::upgrade_item("n", "d"); }},
};

TEST_F(CustomAnalyticsTest, ServiceFailureIsCaughtWithExactlyOneErrorLine) {
    sdk::services().analytics.setFailing(true);
    for (const auto& [name, call] : kAllOperations) {
        // Cleared for each operation, because the check below compares the whole log and would
        // otherwise see the error lines of earlier operations.
        engine::logger().clear();
        EXPECT_NO_THROW(call()) << name;
        // The debug lines seen on success are absent here, so an operation must not write them
        // before the service has accepted the event. The two-argument logLevelStarted, for
        // example, goes from two lines to this single one.
        EXPECT_EQ(lines(), Lines{"Analytics: Error in Analytics: analytics service unavailable"})
            << name;
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(CustomAnalyticsTest, UnwritableOutputFileIsCaughtToo) {
    // A folder cannot be opened as the output file.
    const std::string folder = std::filesystem::temp_directory_path().string();
    // Setting the path raises no error here; the failure shows when an event is logged and the
    // file has to be opened.
    sdk::services().analytics.setOutputFile(folder);
    CustomAnalytics::logDesignEvent("First_Open");
    EXPECT_EQ(lines(), Lines{"Analytics: Error in Analytics: analytics output file cannot be "
                             "opened: " +
                             folder});
}

// A value above 1 is final for the process, anything lower is read from the preferences again.
// Traced: no stored value gives 0, a stored 1 gives 1 and is not kept, a stored 5 gives 5 and is
// kept, so the 0 stored afterwards is not seen.
TEST_F(CustomAnalyticsTest, ConsentValueIsReadAgainUntilItExceedsOne) {
    // The cache is static, so this holds only if no earlier code in the test has asked for the
    // value.
    EXPECT_EQ(CustomAnalytics::ConsentValue, -1);
    EXPECT_EQ(CustomAnalytics::getConsentValue(), 0);
    prefs().setInt(keys::ConsentValue, 1);
    EXPECT_EQ(CustomAnalytics::getConsentValue(), 1);
    prefs().setInt(keys::ConsentValue, 5);
    EXPECT_EQ(CustomAnalytics::getConsentValue(), 5);
    prefs().setInt(keys::ConsentValue, 0);
    EXPECT_EQ(CustomAnalytics::getConsentValue(), 5) << "cached for the rest of the process";

    // Puts the cache back to its starting state; the next call then reads the 0 that was stored
    // while 5 was cached.
    CustomAnalytics::resetForNewProcess();
    EXPECT_EQ(CustomAnalytics::getConsentValue(), 0);
}

}  // namespace
}  // namespace gametest
