// Scenarios and saved data that are not what a QA author would write: too
// long, not text, a folder, numbers out of range, saved strings that are not
// UTF-8. Each ends in a message with a line number, never a library's raw
// message or an abort.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"
#include "headless/runner.h"

namespace headlesstest {
namespace {

using ::testing::HasSubstr;

struct BadScript {
    const char* name;
    std::string text;
    std::string message;  // printed, with the line number
};

class BadScriptTest : public ::testing::TestWithParam<BadScript> {};

TEST_P(BadScriptTest, IsRefusedWithALineNumber) {
    Session s;
    EXPECT_EQ(s.run(GetParam().text), headless::kExitBadScript);
    EXPECT_THAT(s.output(), HasSubstr(GetParam().message));
    EXPECT_THAT(s.output(), Not(HasSubstr("json.exception")));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, BadScriptTest,
    ::testing::Values(BadScript{"InvalidUtf8", "frames 1\nframes 1 # caf\xe9\n",
                                "line 2: not text: the line holds bytes that are not UTF-8"},
                      BadScript{"NulByte", std::string("frames 1\n\nframes\0 1\n", 20),
                                "line 3: not text: the line holds a NUL byte"},
                      BadScript{"TooLong", std::string(headless::kMaxScriptBytes + 1, '#'),
                                "line 1: the scenario is 1048577 bytes long; the limit is 1048576"},
                      BadScript{"JsonNumberOverflow", "frames 1\nexpect prefs == [1e999]\n",
                                "line 2: expect: VALUE is not valid JSON: number overflow"},
                      BadScript{"FloatOutOfRange", "pref set k float 1e300\n",
                                "line 1: pref: expected a number that fits a float for VALUE"},
                      BadScript{"WholeNumberOverflow", "frames 99999999999999999999\n",
                                "line 1: frames: expected a whole number"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder or an endless device as --script: a one-line refusal.
TEST(ScenarioFile, FolderAndEndlessInputAreRefused) {
    TempDir dir;
    std::ostringstream out;
    headless::RunOptions options;
    options.host = memoryHost();
    EXPECT_EQ(headless::runScenarioFile(dir.path().string(), out, options),
              headless::kExitBadScript);
    EXPECT_THAT(out.str(), HasSubstr("is a folder, not a file"));
    std::ostringstream endless;
    EXPECT_EQ(headless::runScenarioFile("/dev/zero", endless, options), headless::kExitBadScript);
    EXPECT_THAT(endless.str(), HasSubstr("is longer than the limit of 1048576 bytes"));
}

// A saved string that is not UTF-8 (another program, an old version) is
// dumped with its bad bytes replaced, not thrown on.
TEST(DumpPrefs, SavedStringThatIsNotUtf8) {
    Session s;
    s.host->engine().prefs().setString("name", "caf\xe9");
    EXPECT_EQ(s.run("dump prefs\n"), headless::kExitOk) << s.output();
    EXPECT_EQ(s.lastDump()["prefs"]["name"], "caf\xef\xbf\xbd");
}

}  // namespace
}  // namespace headlesstest
