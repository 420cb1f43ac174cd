// Level completion and failure, the coin count, the Next button, restart and
// home, and the rating dialog.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/game_constant.h"
#include "gameplay_scene.h"

namespace gametest {
namespace {

// Plays levels to completion or failure and checks what follows: stored progress, dialogs, the
// coin count, advertisements, the freeze, and the ways out by Next, restart and home. A test
// prepares preferences, options and level, calls load(), raises a test flag on the controller and
// runs one frame for it to act on. Waiting is done with runFor(), which counts real seconds even
// when the time scale is lowered. A completion pays 500 coins, counted up over about 1.3 s, and
// the time freezes 7 s after it, or 5 s after a failure. Scene changes asked for by a button need
// one more frame.
class OutcomeTest : public GameplayTest {
  protected:
    void complete() {
        gp().level_complete_test = true;
        frames(1);
    }
};

TEST_F(OutcomeTest, CompletionStoresProgressAndShowsTheDialog) {
    setLevel(7);
    // Set before loading; the mode reaches the analytics event as its last part, "Sunset" here and
    // "Day" in the failure test.
    GameConstant::ModeNo = 4;
    load();
    runFor(7.1);
    // The controls must be visible first, or finding them hidden after the completion would prove
    // nothing.
    ASSERT_TRUE(scene.controls->activeSelf());
    complete();
    EXPECT_TRUE(gp().level_complete_or_fail_event);
    EXPECT_FALSE(gp().IsGameStarted);
    EXPECT_EQ(prefs().getInt("LEVEL_STATUS_0_7", 0), 1);
    // The stored selection moves on to level 8, while the status key above belongs to level 7, the
    // one just played.
    EXPECT_EQ(prefs().getInt("Selected_level", 0), 8);
    EXPECT_EQ(eng().device().vibrations(), 1);
    EXPECT_FALSE(scene.ticker->activeSelf());
    EXPECT_FALSE(scene.controls->activeSelf());
    EXPECT_FALSE(scene.ambulance->isPlaying());
    EXPECT_TRUE(scene.completeCanvas->activeSelf());
    EXPECT_FALSE(scene.rateDialog->activeSelf());
    EXPECT_FALSE(scene.levels[7]->activeSelf()) << "the level hides behind the dialog";
    EXPECT_EQ(events("User_Completed_LevelNo_7_Sunset"), 1);
    SoundManager_Script& sm = *SoundManager_Script::_instance;
    EXPECT_EQ(sm.jingleSource()->clip, sm.levelComplete);
    EXPECT_FALSE(sm.musicSource()->isPlaying());
    EXPECT_FALSE(sm.listener()->enabled());
}

TEST_F(OutcomeTest, CompletionTimelineInRealTime) {
    load();
    complete();
    // The outcome sequence waits in real time, whatever the time scale.
    eng().time().timeScale = 0.3f;
    // The checks bracket 5 s for the interstitial (4.9 and 5.1) and 7 s for the freeze (6.9 and
    // 7.1). Were the waits in game time, a scale of 0.3 would delay the interstitial to about 16.7
    // s.
    runFor(4.9);
    EXPECT_TRUE(interstitials().empty());
    runFor(0.2);
    EXPECT_EQ(interstitials(), std::vector<int>{2});
    EXPECT_FLOAT_EQ(timeScale(), 0.3f);
    runFor(1.8);
    EXPECT_FLOAT_EQ(timeScale(), 0.3f);
    runFor(0.2);
    EXPECT_FLOAT_EQ(timeScale(), GamePlayScript_Handler::kFrozenTimeScale);
}

TEST_F(OutcomeTest, FailureShowsTheDialogAndStoresNothing) {
    setLevel(9);
    load();
    runFor(10.5);  // the train of level 9 never runs; the ambulance does
    gp().level_fail_test = true;
    frames(1);
    EXPECT_TRUE(scene.fail->activeSelf());
    EXPECT_FALSE(scene.ticker->activeSelf());
    EXPECT_TRUE(scene.controls->activeSelf()) << "failure leaves the controls";
    EXPECT_FALSE(scene.ambulance->isPlaying());
    EXPECT_FALSE(scene.levels[9]->activeSelf());
    // Still 9, where a completion would have stored 10.
    EXPECT_EQ(prefs().getInt("Selected_level", 0), 9);
    EXPECT_FALSE(prefs().hasKey("LEVEL_STATUS_0_9"));
    EXPECT_EQ(events("User_Failed_LevelNo_9_Day"), 1);
    EXPECT_EQ(eng().device().vibrations(), 1);
    SoundManager_Script& sm = *SoundManager_Script::_instance;
    EXPECT_EQ(sm.jingleSource()->clip, sm.levelFail);
    EXPECT_FALSE(sm.listener()->enabled());

    // Failure runs on a shorter timeline than completion: the interstitial falls between 2.9 and
    // 3.1 s, the freeze between 4.9 and 5.1 s.
    runFor(2.9);
    EXPECT_TRUE(interstitials().empty());
    runFor(0.2);
    EXPECT_EQ(interstitials(), std::vector<int>{2});
    runFor(1.8);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    runFor(0.2);
    EXPECT_FLOAT_EQ(timeScale(), GamePlayScript_Handler::kFrozenTimeScale);
}

// ---- rating dialog -------------------------------------------------------------

TEST_F(OutcomeTest, RatingDialogComesOnceAfterLevelThree) {
    setLevel(3);
    load();
    complete();
    EXPECT_TRUE(scene.rateDialog->activeSelf());
    EXPECT_FALSE(scene.completeCanvas->activeSelf());
    EXPECT_EQ(prefs().getInt("rateDialoug_show", 0), 1);
    EXPECT_EQ(bankTotal(), 0) << "the count waits for the rating";

    // The first completion stored level 4, so 3 has to be chosen again. The reload then shows that
    // the stored rateDialoug_show value, not the state of the old scene, keeps the dialog away.
    setLevel(3);
    eng().loadSceneNow(2);
    frames(1);
    complete();
    EXPECT_FALSE(scene.rateDialog->activeSelf());
    EXPECT_TRUE(scene.completeCanvas->activeSelf());
}

TEST_F(OutcomeTest, LevelFourNeverShowsTheRatingDialog) {
    setLevel(4);
    load();
    complete();
    EXPECT_FALSE(scene.rateDialog->activeSelf());
    EXPECT_EQ(prefs().getInt("rateDialoug_show", 0), 0);
}

TEST_F(OutcomeTest, RatingStarsAndSubmitContinueToTheCompletionDialog) {
    setLevel(3);
    load();
    complete();
    RateSystem& rate = *scene.rate;
    // Reads the stars in child order, which the expected lists below rely on.
    auto sprites = [&] {
        std::vector<std::string> out;
        for (GameObject* star : scene.stars->children())
            out.push_back(star->getComponent<engine::Image>()->sprite);
        return out;
    };
    EXPECT_EQ(sprites(), std::vector<std::string>(5, "star_off"));
    rate.starCliked(3);
    EXPECT_TRUE(scene.submit->activeSelf());
    // A lower rating after a higher one must switch stars off again: going from 3 to 1 leaves just
    // the first lit.
    rate.starCliked(1);
    EXPECT_EQ(rate.starsRated, 1);
    EXPECT_EQ(sprites(), (std::vector<std::string>{"star_on", "star_off", "star_off", "star_off",
                                                   "star_off"}));
    rate.starCliked(5);
    EXPECT_EQ(sprites(), std::vector<std::string>(5, "star_on"));

    // Showing the dialog again empties the stars but keeps the submit button.
    scene.rateDialog->setActive(false);
    scene.rateDialog->setActive(true);
    EXPECT_EQ(rate.starsRated, 0);
    EXPECT_EQ(sprites(), std::vector<std::string>(5, "star_off"));
    EXPECT_TRUE(scene.submit->activeSelf());

    rate.RateUsSubmit();
    EXPECT_FALSE(scene.rateBox->activeSelf());
    EXPECT_TRUE(scene.thanksBox->activeSelf());
    EXPECT_TRUE(scene.completeCanvas->activeSelf());
    // The count starts when the completion dialog opens, so 1.4 s from the submit covers its 1.3
    // s.
    runFor(1.4);
    EXPECT_EQ(bankTotal(), 500);
}

TEST_F(OutcomeTest, DismissBoundToNotNowThenCompleteHandlerOpensTheCompletionDialog) {
    setLevel(3);
    load();
    complete();
    // The dismiss button as the scene binds it.
    auto& dismiss = scene.rateDialog->addComponent<engine::Button>();
    // Both handlers are needed, in this order: the first hides the rating dialog, the second opens
    // the completion dialog and starts the held-back count. With the first alone the player would
    // be left without a dialog, as the next test shows.
    dismiss.onClick = {{scene.gp->gameObject(), "GamePlayScript_Handler", "not_now_rate", {}},
                       {scene.gp->gameObject(), "GamePlayScript_Handler", "CompleteHandler", {}}};
    ASSERT_TRUE(dismiss.click());
    EXPECT_FALSE(scene.rateDialog->activeSelf());
    EXPECT_TRUE(scene.completeCanvas->activeSelf());
    // One click, one sound, although two handlers ran.
    EXPECT_EQ(plays("buttonClick"), 1);
    runFor(1.4);
    EXPECT_EQ(bankTotal(), 500);
}

TEST_F(OutcomeTest, NotNowAloneOnlyHidesTheDialog) {
    setLevel(3);
    load();
    complete();
    press("not_now_rate");
    EXPECT_FALSE(scene.rateDialog->activeSelf());
    EXPECT_FALSE(scene.completeCanvas->activeSelf());
}

TEST_F(OutcomeTest, SecondCompleteHandlerCallPaysNothingMore) {
    load();
    complete();
    // The completion has already opened the dialog and begun its count. A second payment would
    // bring the total to 1000.
    press("CompleteHandler");
    runFor(1.5);
    EXPECT_EQ(bankTotal(), 500);
}

TEST_F(OutcomeTest, RateButtonOpensTheStorePageAndKeepsTheDialog) {
    setLevel(3);
    load();
    complete();
    press("rateUSButton");
    // The store page of this application, as the menu's rate control opens it.
    EXPECT_EQ(eng().device().openedUrls(),
              std::vector<std::string>{sdk::services().mediation.rateUsAddress +
                                       eng().device().packageId});
    EXPECT_TRUE(scene.rateDialog->activeSelf());
}

// ---- coin count ----------------------------------------------------------------

TEST_F(OutcomeTest, CoinsCountUpIntoTheBankOverOnePointThreeGameSeconds) {
    prefs().setInt("totalCoins_Earned", 1000);
    load();
    complete();
    runFor(0.65);
    EXPECT_GT(bankTotal(), 1000);
    EXPECT_LT(bankTotal(), 1500);
    // Label and bank move together during the count, so the player does not see an amount that is
    // not yet stored.
    EXPECT_EQ(scene.coins->text, std::to_string(bankTotal()));
    runFor(0.7);
    EXPECT_EQ(bankTotal(), 1500);
    EXPECT_EQ(scene.coins->text, "1500");
    // delay counts the steps of the count, one per frame. At 60 frames per second, 1.3 s makes 78;
    // the range allows for rounding at either end.
    const int steps = gpInt("delay");
    EXPECT_GE(steps, 77);
    EXPECT_LE(steps, 80);
    // Integer division: every step count from 77 to 80 gives 11 sounds.
    EXPECT_EQ(plays("coins"), steps / 7);
}

TEST_F(OutcomeTest, AddUpSoundPlaysOnEverySeventhStep) {
    load();
    complete();  // the count's first step runs in this frame
    EXPECT_EQ(gpInt("delay"), 1);
    // Steps 2 to 6 are silent; the next frame makes step 7 and the first sound, and seven more
    // reach step 14 and the second.
    frames(5);
    EXPECT_EQ(plays("coins"), 0);
    frames(1);
    EXPECT_EQ(gpInt("delay"), 7);
    EXPECT_EQ(plays("coins"), 1);
    frames(7);
    EXPECT_EQ(plays("coins"), 2);
}

TEST_F(OutcomeTest, WithoutABankTheCountRunsOnTheLabelOnly) {
    opt.withBank = false;
    prefs().setInt("totalCoins_Earned", 1000);
    load();
    complete();
    runFor(1.4);
    // Without a bank the label counts from 0, not from the stored 1000, and the stored total stays
    // as it was.
    EXPECT_EQ(scene.coins->text, "500");
    EXPECT_EQ(bankTotal(), 1000);
}

// scene is the index expected to be active after leaving: 2 for gameplay, 1 for the menu scene.
struct LeaveCase {
    const char* name;
    const char* op;  // nullptr: the scene unloads by itself
    int scene;
};

class LeaveDuringCountTest : public GameplayTest,
                             public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveDuringCountTest, LeavingMidCountStillBanksTheWholeReward) {
    prefs().setInt("totalCoins_Earned", 1000);
    // Level 2 avoids the rating dialog of level 3, which would hold the count back. The final 1500
    // is also below the 3000 that vehicle 1 costs, so Next goes on to gameplay instead of the
    // garage.
    setLevel(2);
    load();
    gp().level_complete_test = true;
    frames(1);
    runFor(0.3);
    // Makes sure the count is still running; otherwise the exit would have nothing left to bank.
    ASSERT_LT(bankTotal(), 1500);
    if (GetParam().op)
        press(GetParam().op);
    else
        eng().loadScene(1);
    frames(1);
    EXPECT_EQ(eng().activeSceneIndex(), GetParam().scene);
    EXPECT_EQ(bankTotal(), 1500);
    // Longer than a whole count, so a remainder paid a second time after the exit would show up
    // here.
    runFor(2.0);
    EXPECT_EQ(bankTotal(), 1500);
}

INSTANTIATE_TEST_SUITE_P(Exits, LeaveDuringCountTest,
                         ::testing::Values(LeaveCase{"Next", "next_button_pressed", 2},
                                           LeaveCase{"Restart", "restart_game_play", 2},
                                           LeaveCase{"Home", "home", 1},
                                           LeaveCase{"SceneUnload", nullptr, 1}),
                         [](const ::testing::TestParamInfo<LeaveCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(OutcomeTest, NextMidCountChecksTheVehicleAgainstTheWholeTotal) {
    prefs().setInt("totalCoins_Earned", 2600);
    setLevel(2);
    load();
    complete();
    runFor(0.3);
    // The balance shown is still short of 3000, so a check against it would refuse the garage.
    // Only 2600 plus the full 500 reaches the price.
    ASSERT_LT(bankTotal(), 3000);
    press("next_button_pressed");
    // Decided during the press itself; the scene change follows in the next frame.
    EXPECT_EQ(GameConstant::screenNo, 1) << "3100 affords vehicle 1";
    frames(1);
    EXPECT_EQ(eng().activeSceneIndex(), 1);
}

// ---- Next ----------------------------------------------------------------------

struct NextCase {
    const char* name;
    int level;
    int bankBefore;  // the level pays 500 on top
    std::vector<int> unlocked;
    int scene;
    int screenNo;
    bool comingFromNext;
};

class NextRoutingTest : public GameplayTest, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextRoutingTest, NextGoesToTheGarageTheModeSelectionOrTheNextLevel) {
    const NextCase& c = GetParam();
    prefs().setInt("totalCoins_Earned", c.bankBefore);
    for (int n : c.unlocked)
        prefs().setInt("Car" + std::to_string(n), 1);
    setLevel(c.level);
    // 7 is a marker: routes that do not lead to the garage must leave it untouched, while the
    // garage route sets 1.
    GameConstant::screenNo = 7;
    load();
    gp().level_complete_test = true;
    frames(1);
    // The freeze comes at 7 s, so 8 s lets Next prove that it restores the time scale.
    runFor(8.0);  // counted and frozen
    ASSERT_FLOAT_EQ(timeScale(), GamePlayScript_Handler::kFrozenTimeScale);
    press("next_button_pressed");
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(events("next_Button_Pressed"), 1);
    EXPECT_TRUE(SoundManager_Script::_instance->listener()->enabled());
    frames(1);
    EXPECT_EQ(eng().activeSceneIndex(), c.scene);
    EXPECT_EQ(GameConstant::screenNo, c.screenNo);
    EXPECT_EQ(prefs().getString("Coming_From_GP_Next") == "Yes", c.comingFromNext);
    // The other routes end in scene 1, where there is no gameplay controller to ask.
    if (c.scene == 2) {
        EXPECT_EQ(gp().selectedLevel_Prefs, c.level + 1);
    }
}

// With the 500 added, 2499 makes 2999, one short of vehicle 1, and 2500 makes exactly 3000, which
// is enough. At level 10 the garage takes precedence over the mode selection. With vehicle 1
// unlocked, 4500 does not reach the price of vehicle 2, and with all six unlocked no balance leads
// to the garage.
INSTANTIATE_TEST_SUITE_P(
    Routes, NextRoutingTest,
    ::testing::Values(NextCase{"NextLevel", 4, 2499, {}, 2, 7, false},
                      NextCase{"GarageAtThePrice", 4, 2500, {}, 1, 1, false},
                      NextCase{"ModeSelectionAfterTen", 10, 0, {}, 1, 7, true},
                      NextCase{"GarageBeatsModeSelection", 10, 2500, {}, 1, 1, false},
                      NextCase{"NextLockedVehicleIsTwo", 4, 4000, {1}, 2, 7, false},
                      NextCase{"AllUnlockedGoesOn", 4, 99000, {1, 2, 3, 4, 5, 6}, 2, 7, false}),
    [](const ::testing::TestParamInfo<NextCase>& i) { return std::string(i.param.name); });

// The index into bankPrices is the vehicle number, so entry 0 belongs to the vehicle that is not
// searched for here.
struct PriceCase {
    const char* name;
    bool withBank;
    std::vector<int> bankPrices;
    int total;
    std::vector<int> unlocked;
    bool affordable;
};

class VehiclePriceTest : public GameplayTest, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(VehiclePriceTest, AnswersForTheNextLockedVehicle) {
    const PriceCase& c = GetParam();
    // Options and unlocks must be in place before load(), which builds the bank from them.
    opt.withBank = c.withBank;
    opt.bankPrices = c.bankPrices;
    prefs().setInt("totalCoins_Earned", c.total);
    for (int n : c.unlocked)
        prefs().setInt("Car" + std::to_string(n), 1);
    load();
    EXPECT_EQ(gp().VehiclePriceCheck(), c.affordable);
    // The answer is also kept in CheckBike, which must agree with the returned value.
    EXPECT_EQ(gpBool("CheckBike"), c.affordable);
}

// The first two rows would turn out the other way with the controller's own price of 3000: 1000
// would be too little and 3500 enough. In the third, vehicle 1 is unlocked and the table ends
// there, so no balance helps. In the fourth the next locked vehicle costs 9000, one more than the
// total.
INSTANTIATE_TEST_SUITE_P(
    Prices, VehiclePriceTest,
    ::testing::Values(
        // The bank's table is the one the garage charges.
        PriceCase{"BankPriceBelowTheOldTable", true, {0, 1000, 9000}, 1000, {}, true},
        PriceCase{"BankPriceAboveTheOldTable", true, {0, 4000, 9000}, 3500, {}, false},
        PriceCase{"BankTableLengthLimitsTheSearch", true, {0, 1000}, 99999, {1}, false},
        PriceCase{"SkipsUnlockedVehicles", true, {0, 1000, 9000}, 8999, {1}, false},
        // No bank: the controller's own prices.
        PriceCase{"NoBankJustShort", false, {}, 2999, {}, false},
        PriceCase{"NoBankAtThePrice", false, {}, 3000, {}, true},
        PriceCase{"NoBankLastVehicle", false, {}, 20000, {1, 2, 3, 4, 5}, true},
        PriceCase{"EveryVehicleUnlocked", true, kBankPrices, 99999, {1, 2, 3, 4, 5, 6}, false}),
    [](const ::testing::TestParamInfo<PriceCase>& i) { return std::string(i.param.name); });

// ---- restart and home ------------------------------------------------------------

// A restart replays the level just played, after a completion too: the
// unlock and the stored next level stay as the completion wrote them, and
// Next after a replayed completion still plays the next level.
TEST_F(OutcomeTest, RestartReplaysTheLevelJustPlayedAndKeepsTheStoredNextLevel) {
    setLevel(6);
    load();
    complete();
    // Past the freeze at 7 s, so the restart has a stopped game to set going again.
    runFor(8.0);
    press("restart_game_play");
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(events("Restrat_Clicked"), 1);
    EXPECT_TRUE(SoundManager_Script::_instance->listener()->enabled());
    frames(1);
    EXPECT_EQ(eng().activeSceneIndex(), 2);
    // The stored selection is already 7, so a restart that read it back would start the wrong
    // level.
    EXPECT_EQ(gp().selectedLevel_Prefs, 6);
    EXPECT_FALSE(gp().level_complete_or_fail_event);
    EXPECT_EQ(prefs().getInt("Selected_level", 0), 7);
    EXPECT_EQ(prefs().getInt("LEVEL_STATUS_0_6", 0), 1);

    // A failure of the replay, then a restart from the pause dialog: still 6,
    // and the stored next level is never touched.
    gp().level_fail_test = true;
    frames(1);
    press("restart_game_play");
    frames(1);
    EXPECT_EQ(gp().selectedLevel_Prefs, 6);
    // Restarting from the pause dialog is a separate way in, with no outcome reached in this run.
    press("pause_game_play");
    press("restart_game_play");
    frames(1);
    EXPECT_EQ(gp().selectedLevel_Prefs, 6);
    EXPECT_EQ(prefs().getInt("Selected_level", 0), 7);
    // A reloaded scene leaves one payer of rewarded videos, not two.
    EXPECT_EQ(sdk::services().mediation.rewardedVideoShown.subscriberCount(), 1u);

    // Completing the replay stores the same next level; Next plays it.
    complete();
    runFor(8.0);
    EXPECT_EQ(prefs().getInt("Selected_level", 0), 7);
    press("next_button_pressed");
    frames(1);
    EXPECT_EQ(eng().activeSceneIndex(), 2);
    EXPECT_EQ(gp().selectedLevel_Prefs, 7);
}

TEST_F(OutcomeTest, HomeFromAFrozenDialogLoadsTheMenu) {
    load();
    gp().level_fail_test = true;
    frames(1);
    // A failure freezes at 5 s, so by now home has to undo the freeze for the menu to run
    // normally.
    runFor(6.0);
    ASSERT_FLOAT_EQ(timeScale(), GamePlayScript_Handler::kFrozenTimeScale);
    // Stands for an earlier visit to the garage, so the 0 expected below must come from home
    // itself.
    GameConstant::screenNo = 1;
    press("home");
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(GameConstant::screenNo, 0);
    EXPECT_EQ(events("Return_Home"), 1);
    EXPECT_TRUE(SoundManager_Script::_instance->listener()->enabled());
    frames(1);
    EXPECT_EQ(eng().activeSceneIndex(), 1);
    EXPECT_FALSE(GamePlayScript_Handler::gph);
}

}  // namespace
}  // namespace gametest
