// Saves that fail during play: another program holds the saved data's lock
// while the autopilot plays a level. The game carries on to the outcome,
// tells the player once, and saves everything with the next write after the
// lock is gone.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "engine/log.h"
#include "harness.h"
#include "headless/autopilot.h"

namespace headlesstest {
namespace {

TEST(SaveFailure, LockHeldDuringAnAutopilotRunIsShownAndRetried) {
    TempDir dir;
    headless::HostOptions options = memoryHost();
    options.memoryPrefs = false;
    options.dataDir = dir.path().string();
    options.startScene = scenes::kGameplayScene;
    options.selectedLevel = 1;
    headless::Host host(options);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "prefs.sqlite3").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    const headless::AutopilotResult result = headless::playWithAutopilot(host);
    EXPECT_EQ(result.outcome, headless::AutopilotResult::Outcome::Completed);
    const auto& notices = host.engine().device().notices();
    EXPECT_EQ(std::count(notices.begin(), notices.end(),
                         "Could not save: the saved data is in use by another program"),
              1);
    const int coins = host.engine().prefs().getInt("totalCoins_Earned");
    EXPECT_GT(coins, 0);  // the game's view kept every write

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    host.engine().prefs().setInt("rateDialoug_show", 1);  // the next write
    EXPECT_EQ(host.engine().prefs().saveProblem(), "");
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT value FROM prefs WHERE key = 'totalCoins_Earned'",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), coins);
    sqlite3_finalize(stmt);
    sqlite3_close(other);
}

}  // namespace
}  // namespace headlesstest
