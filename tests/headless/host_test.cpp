/*
 * Builds headless hosts from different options and checks what that settles: where saves and
 * analytics go, which start scene and level are taken, what is reset, and which data files are
 * refused. A refusal arrives as a HostError thrown while the host is being built, so those tests
 * look at its text. The services behind sdk::services() are shared by the whole process, so they
 * are inspected after a host has been built. Hosts that write files get a TempDir, which has to
 * outlive them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "harness.h"
#include "kit/extensions.h"
#include "scenes/assets.h"
#include "sdk/services.h"

namespace headlesstest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Overload of the harness helper for a bare path; a TempDir cannot be made from one, so calls
// passing data.path() land here. The start scene stays at the HostOptions default, unlike
// memoryHost(), which picks the menu.
headless::HostOptions onDisk(const fs::path& dataDir) {
    headless::HostOptions o;
    o.assetsDir = sourceData();
    o.dataDir = dataDir.string();
    return o;
}

TEST(Host, SavedValuesSurviveARestart) {
    // Declared outside the block below so the folder outlives both hosts; the block's end destroys
    // the first host before the second opens the same folder.
    TempDir data;
    {
        // The splash hands over to the menu at the end of the first frame;
        // the consent gate shows its dialog in the second.
        Session first(onDisk(data.path()));
        ASSERT_EQ(first.run("frames 2\nclick YesButton\ncall MyStoreHandler.setTotalCoins 1200"),
                  headless::kExitOk)
            << first.output();
    }
    EXPECT_TRUE(fs::exists(data.path() / "prefs.sqlite3"));

    Session second(onDisk(data.path()));
    // Read before any frame of the second host, so 1200 can only have come from the folder.
    EXPECT_EQ(second.host->engine().prefs().getInt("totalCoins_Earned"), 1200);
    // Answered before: the gate starts the services at once, no dialog.
    ASSERT_EQ(second.run("frames 2\n"
                         "expect active.ConsentDialog == false\n"
                         "expect ads contains {\"op\":\"initialize\",\"args\":[true]}"),
              headless::kExitOk)
        << second.output();
}

TEST(Host, WritesAnalyticsBesideTheSavedData) {
    TempDir data;
    headless::Host host(onDisk(data.path()));
    EXPECT_EQ(sdk::services().analytics.outputFile(), (data.path() / "events.jsonl").string());
}

TEST(Host, InMemoryStoreWritesNoFiles) {
    TempDir data;
    headless::HostOptions o = memoryHost();
    // A data folder is given on purpose: memoryPrefs has to win over it, so even the consent
    // answer below leaves nothing on disk.
    o.dataDir = data.path().string();
    Session s(o);
    ASSERT_EQ(s.run("frames 1\nclick NoButton"), headless::kExitOk);
    EXPECT_TRUE(fs::is_empty(data.path()));
    EXPECT_EQ(sdk::services().analytics.outputFile(), "");
}

TEST(Host, ReportsTheStoresNotice) {
    TempDir data;
    {
        // The inner block closes the stream, so the junk is on disk before the host opens it as
        // its store.
        std::ofstream junk(data.path() / "prefs.sqlite3", std::ios::binary);
        junk << "this is not a database, just some bytes that are long enough to look at";
    }
    std::ostringstream notices;
    headless::HostOptions o = onDisk(data.path());
    o.notices = &notices;
    headless::Host host(o);
    EXPECT_THAT(notices.str(), HasSubstr("prefs.sqlite3"));
}

TEST(Host, UnknownStartSceneIsAnError) {
    headless::HostOptions o = memoryHost();
    o.startScene = 9;
    try {
        headless::Host host(o);
        FAIL() << "the host started without scene 9";
    } catch (const headless::HostError& e) {
        EXPECT_THAT(e.what(), HasSubstr("scene 9 is not in the build"));
    }
}

TEST(Host, StartsFromAFreshProcessState) {
    sdk::services().adLog.record("mediation", "leftover");
    sdk::services().mediation.setRewardedAvailable(false);
    // An earlier run drew the kit's random numbers (a blow-off clip).
    const auto firstDraw = std::minstd_rand()();
    // A default-seeded minstd_rand yields 48271 first and 182605794 second. These two draws use
    // both up, so without a reset the draw after the host is built would be the third number and
    // not firstDraw.
    kit::randomNumbers()();
    kit::randomNumbers()();
    headless::Host host(memoryHost());
    EXPECT_TRUE(sdk::services().adLog.calls().empty());
    EXPECT_TRUE(sdk::services().mediation.rewardedAvailable());
    EXPECT_EQ(kit::randomNumbers()(), firstDraw);
    // The start scene is already active though no frame has run: the constructor loads it, and
    // frames come only from later calls.
    EXPECT_EQ(host.engine().frameCount(), 0u);
    EXPECT_EQ(host.engine().activeSceneIndex(), memoryHost().startScene);
}

// --level stores its level before the start scene reads it.
TEST(HostLevel, StoresTheSelectedLevelBeforeTheStartSceneIsBuilt) {
    headless::HostOptions o = memoryHost();
    o.startScene = scenes::kGameplayScene;
    o.selectedLevel = 3;
    {
        Session s(o);
        EXPECT_EQ(s.host->engine().prefs().getInt("Selected_level"), 3);
        ASSERT_EQ(s.run("expect fields.GamePlayScript_Handler.selectedLevel_Prefs == 3\n"
                        "expect active.Level_3 == true"),
                  headless::kExitOk)
            << s.output();
    }
    // The count comes from the shipped data, so the bounds tried follow it: just below the first
    // level, just past the last, and a negative number.
    const int levels = static_cast<int>(scenes::loadAssets(sourceData()).levels.size());
    for (int bad : {0, levels + 1, -1}) {
        o.selectedLevel = bad;
        try {
            headless::Host refused(o);
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining levels are still
            // tried.
            ADD_FAILURE() << "level " << bad << " was accepted";
        } catch (const headless::HostError& e) {
            EXPECT_THAT(e.what(), HasSubstr("level " + std::to_string(bad) +
                                            " is not in the game (levels 1 to " +
                                            std::to_string(levels) + ")"));
        }
    }
}

// ---- bad data ----------------------------------------------------------------

struct BadDataCase {
    const char* file;
    const char* content;  // nullptr: the file is removed
    std::vector<std::string> message;
    // GoogleTest finds this through argument-dependent lookup, so a failing case is shown as its
    // file and content and not as raw bytes.
    friend void PrintTo(const BadDataCase& c, std::ostream* os) {
        *os << c.file << ": " << (c.content ? c.content : "(removed)");
    }
};

class HostBadData : public ::testing::TestWithParam<BadDataCase> {};

TEST_P(HostBadData, NamesTheFileTheFieldAndWhatWasExpected) {
    TempDir assets;
    // Starts from a full copy of the shipped data, so the one file changed below is the only thing
    // wrong.
    fs::copy(sourceData(), assets.path(), fs::copy_options::recursive);
    const BadDataCase& c = GetParam();
    if (c.content) {
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the host reads it.
        std::ofstream(assets.path() / c.file, std::ios::trunc) << c.content;
    } else {
        fs::remove(assets.path() / c.file);
    }

    headless::HostOptions o = memoryHost();
    o.assetsDir = assets.path();
    try {
        headless::Host host(o);
        FAIL() << "the host started with a bad " << c.file;
    } catch (const headless::HostError& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.file));
        for (const std::string& part : c.message)
            EXPECT_THAT(e.what(), HasSubstr(part));
    }
}

// The cases go from an unreadable file through broken JSON to single fields. In the "lots" case
// the first vehicle is complete, so the reported index has to be 1, counted from 0. The misspelt
// mmSond must be reported itself, not passed over in favour of the missing mmSound.
INSTANTIATE_TEST_SUITE_P(
    Host, HostBadData,
    ::testing::Values(
        BadDataCase{"vehicles.json", nullptr, {"cannot be read"}},
        BadDataCase{"economy.json", "{\"videoReward\": 5,", {"not valid JSON", "line 1"}},
        BadDataCase{
            "vehicles.json",
            R"({"vehicles":[{"name":"A","price":0,"mass":900,"power":80,"grip":1.5,"topSpeed":140},{"name":"B","price":"lots"}]})",
            {"field \"vehicles[1].price\"", "expected a whole number",
             "found the string \"lots\""}},
        BadDataCase{
            "vehicles.json",
            R"({"vehicles":[{"name":"A","price":-3}]})",
            {"vehicles[0].price", "a whole number from 0 to 100000000", "found the number -3"}},
        BadDataCase{"vehicles.json", R"({"vehicles":[]})", {"at least one vehicle"}},
        BadDataCase{"vehicles.json",
                    R"({"cars":[]})",
                    {"field \"vehicles\" is missing; expected an array"}},
        BadDataCase{"economy.json",
                    R"({"totalRewardsPerLevel":[0],"costOfColors":[0],"costOfDecles":[0]})",
                    {"field \"videoReward\" is missing; expected a whole number"}},
        BadDataCase{
            "economy.json",
            R"({"totalRewardsPerLevel":[0, 1.5],"costOfColors":[0],"costOfDecles":[0],"videoReward":1})",
            {"totalRewardsPerLevel[1]", "expected a whole number", "1.5"}},
        BadDataCase{"audio.json",
                    R"({"clips":{"mmSound":{"name":"a","length":1}}})",
                    {"field \"clips.gpSound.name\" is missing; expected a string"}},
        BadDataCase{"audio.json",
                    R"({"clips":{"mmSond":{"name":"a","length":1}}})",
                    {"field \"clips.mmSond\"", "one of the sound manager's clip fields"}},
        BadDataCase{"consent.json",
                    R"({"privacyPolicyLink":"","termConditionsLink":7})",
                    {"field \"termConditionsLink\": expected a string, found the number 7"}},
        BadDataCase{
            "consent.json", "[1, 2]", {"expected an object holding \"privacyPolicyLink\""}}));

}  // namespace
}  // namespace headlesstest
