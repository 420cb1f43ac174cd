// A restart of the process in the middle of the flow: a new host on the same
// data folder finds every coin, unlock and level status written before it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.h"

namespace headlesstest {
namespace {

TEST(Restart, KeepsAPurchaseAndACompletionWrittenBeforeIt) {
    TempDir data;
    {
        // Buy vehicle 1 (3000 of 3200 coins) and choose it; the process ends.
        Session first(onDisk(data));
        first.host->engine().prefs().setInt("newDownload", 1);
        first.host->engine().prefs().setInt("ConsentAccepted", 1);
        first.host->engine().prefs().setInt("totalCoins_Earned", 3200);
        ASSERT_EQ(first.run("frames 2\n"
                            "click GarageButton\n"
                            "click unlockButton\n"
                            "click ConfirmYesButton\n"
                            "click selectButton\n"),
                  headless::kExitOk)
            << first.output();
    }
    {
        Session second(onDisk(data));
        engine::PreferencesStore& prefs = second.host->engine().prefs();
        EXPECT_EQ(prefs.getInt("totalCoins_Earned"), 200);
        EXPECT_EQ(prefs.getInt("Car1"), 1);
        EXPECT_EQ(prefs.getInt("selectedCar"), 1);
        // The garage shows it bought; level 1 is played with it. The process
        // ends while the completion dialog counts the coins in.
        ASSERT_EQ(second.run("frames 2\n"
                             "click GarageButton\n"
                             "click rightButton\n"
                             "expect fields.VehicleSelection_Handler.shownId == 1\n"
                             "expect active.carLocked == false\n"
                             "expect active.selectButton == true\n"
                             "click selectButton\n"
                             "click ModeButton1\n"
                             "click LevelButton1\n"
                             "advance 3.1\n"
                             "expect vehicle.name == Vehicle1\n"
                             "click skipbutton\n"
                             "click engineButton\n"
                             "enter Levelcomplete\n"
                             "advance 6.2\n"
                             "expect active.LevelCompleteCanvas == true\n"
                             "advance 0.5\n"
                             "expect prefs.totalCoins_Earned < 300\n"),
                  headless::kExitOk)
            << second.output();
    }
    Session third(onDisk(data));
    engine::PreferencesStore& prefs = third.host->engine().prefs();
    // The count was cut short; its coins are in the bank all the same.
    EXPECT_EQ(prefs.getInt("totalCoins_Earned"), 300);
    EXPECT_EQ(prefs.getInt("LEVEL_STATUS_0_1"), 1);
    EXPECT_EQ(prefs.getInt("Selected_level"), 2);
    EXPECT_EQ(prefs.getInt("Car1"), 1);
    EXPECT_EQ(prefs.getInt("selectedCar"), 1);
    EXPECT_EQ(prefs.getInt("newDownload"), 1);
    ASSERT_EQ(third.run("frames 2\n"
                        "expect active.bonusDialogue == false\n"
                        "expect texts.storeCoinBar == \"300\"\n"
                        "click PlayButton\n"
                        "click ModeButton1\n"
                        "expect active.LevelLock2 == false\n"
                        "expect active.LevelLock3 == true\n"),
              headless::kExitOk)
        << third.output();
}

}  // namespace
}  // namespace headlesstest
