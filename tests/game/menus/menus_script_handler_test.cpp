/*
 * Drives the menu controller inside the built scene and checks what it leaves behind: visible
 * panels, screen flags, saved prefs, coin balance, sounds, logs and calls to the ad and analytics
 * services. A typical test prepares prefs and statics, opens the menu, calls an operation or
 * advances frames, then compares. Behaviour that varies by input is held in case tables run by
 * parameterized suites. Delays in the menu follow game time, so several tests change the time
 * scale to separate it from real time.
 */
#include "game/menus/menus_script_handler.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log.h"
#include "game/core/game_constant.h"
#include "game/core/pref_keys.h"
#include "game/menus/menu_scene.h"
#include "game/menus/splash_video.h"
#include "sdk/services.h"

namespace gametest {
namespace {

// Whole-string matches, so a name that merely contains the searched text is not counted.
int count(const std::vector<std::string>& names, const std::string& name) {
    int n = 0;
    for (const std::string& s : names)
        if (s == name)
            ++n;
    return n;
}

// Counts events of the current process; the log starts empty after restartProcess.
int analyticsCount(const std::string& event) {
    return count(sdk::services().analytics.eventNames(), event);
}

// Keeps the order of the calls, which lets a test check what was asked of the ad services first.
std::vector<std::string> adOps() {
    std::vector<std::string> ops;
    for (const sdk::ServiceCall& c : sdk::services().adLog.calls())
        ops.push_back(c.op);
    return ops;
}

using MenuOpen = MenuTest;

// ---- opening the scene ---------------------------------------------------------------

struct MemoryCase {
    int memoryMB;
    int quality;
};

class QualityFromMemory : public MenuTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(QualityFromMemory, LowMemoryRunsTheLowestLevel) {
    // Level 1 is neither of the expected results, so a menu that left the setting alone would fail
    // each case.
    eng().setQualityLevel(1);
    eng().device().systemMemoryMB = GetParam().memoryMB;
    openMenu();
    EXPECT_EQ(eng().qualityLevel(), GetParam().quality);
}

// The limit is inclusive: 2048 MB still gives level 0, and 2049 MB is the first value to give
// level 2.
INSTANTIATE_TEST_SUITE_P(Menu, QualityFromMemory,
                         ::testing::Values(MemoryCase{1024, 0}, MemoryCase{2048, 0},
                                           MemoryCase{2049, 2}, MemoryCase{8192, 2}));

TEST_F(MenuOpen, SetsTimeScaleToOneAndPublishesItself) {
    // A clock this slow has to be reset on opening: the half-second loading overlay would
    // otherwise last 50,000 real seconds.
    eng().time().timeScale = 0.00001f;
    openMenu();
    EXPECT_EQ(eng().time().timeScale, 1.0f);
    EXPECT_EQ(Menus_Script_Handler::msh.get(), s.menu.get());
}

TEST_F(MenuOpen, PlaysMenuMusicAtThreeTenthsWhileTheSlidersShowTheSavedVolumes) {
    // The saved values differ from each other and from the fixed 0.3, so mixing up any two of the
    // three volumes would show.
    prefs().setFloat(keys::savedVolume, 0.6f);
    prefs().setFloat(keys::savedMusicVolume, 0.8f);
    openMenu();

    SoundManager_Script& sm = *SoundManager_Script::_instance;
    engine::AudioSource& music = *sm.musicSource();
    ASSERT_TRUE(music.clip);
    EXPECT_EQ(music.clip->name, "mmSound");
    EXPECT_TRUE(music.isPlaying());
    // The source plays at the menu's own level, not at the saved 0.8, which reaches the slider
    // alone.
    EXPECT_FLOAT_EQ(music.volume, 0.3f);
    EXPECT_FLOAT_EQ(eng().audio().listenerVolume, 0.6f);
    // The menu hands its sliders to the sound manager, whose volume operations read them.
    EXPECT_EQ(sm.volumeSilder.get(), s.volumeSlider.get());
    EXPECT_EQ(sm.musicSilder.get(), s.musicSlider.get());
    EXPECT_FLOAT_EQ(s.volumeSlider->value(), 0.6f);
    EXPECT_FLOAT_EQ(s.musicSlider->value(), 0.8f);
    // Applying them stores nothing.
    EXPECT_FLOAT_EQ(prefs().getFloat(keys::savedMusicVolume), 0.8f);

    // The first move of the music slider applies and stores the player's choice.
    s.musicSlider->onValueChanged.push_back({{}, "SoundManager_Script", "changeMusic_Vol", {}});
    s.musicSlider->setValue(0.5f);
    EXPECT_FLOAT_EQ(music.volume, 0.5f);
    EXPECT_FLOAT_EQ(prefs().getFloat(keys::savedMusicVolume), 0.5f);
}

TEST_F(MenuOpen, AbsentVolumesCountAsFull) {
    // Starts away from full volume, so the 1.0 below must have been applied by the menu.
    eng().audio().listenerVolume = 0.2f;
    openMenu();
    EXPECT_FLOAT_EQ(eng().audio().listenerVolume, 1.0f);
    EXPECT_FLOAT_EQ(s.volumeSlider->value(), 1.0f);
    EXPECT_FLOAT_EQ(s.musicSlider->value(), 1.0f);
    EXPECT_FLOAT_EQ(SoundManager_Script::_instance->musicSource()->volume, 0.3f);
    // The default is used without being written back, so the key remains absent until the player
    // chooses.
    EXPECT_FALSE(prefs().hasKey(keys::savedVolume));
}

TEST_F(MenuOpen, LoadingOverlayCoversHalfASecondOfGameTimeThenTheBannerIsAskedFor) {
    openMenu();
    EXPECT_TRUE(s.loading->activeSelf());
    EXPECT_TRUE(adCalls("mediation", "showBanner").empty());

    // Half speed: the overlay stays for a second of real time.
    eng().time().timeScale = 0.5f;
    // 0.9 s at half speed is 0.45 s of game time, still short of 0.5 even with the opening frame
    // added. The next 0.2 s brings it to 0.55, past the limit.
    seconds(0.9);
    EXPECT_TRUE(s.loading->activeSelf());
    EXPECT_TRUE(adCalls("mediation", "showBanner").empty());
    seconds(0.2);
    EXPECT_FALSE(s.loading->activeSelf());
    // Exactly one request, made when the overlay closes.
    EXPECT_EQ(adCalls("mediation", "showBanner"), std::vector<nlohmann::json>{{0}});
    EXPECT_EQ(engine::logger().count("Banner Call Sent Now Show Ad = Banner"), 1u);
}

TEST_F(MenuOpen, FirstLaunchSetsTheBalanceTo500OnceAndWelcomesThePlayer) {
    // The prefs have to outlive the restart below.
    useFileStore();
    prefs().deleteKey(keys::newDownload);
    // An earlier balance shows that the bonus replaces it: adding would give 1734, not 500.
    prefs().setInt(keys::totalCoins_Earned, 1234);
    openMenu();
    EXPECT_TRUE(s.bonus->activeSelf());
    EXPECT_EQ(prefs().getInt(keys::newDownload), 1);
    EXPECT_EQ(bank().getTotalCoins(), 500);
    EXPECT_EQ(analyticsCount("First_Open"), 1);

    menu().closeWelcome();
    EXPECT_FALSE(s.bonus->activeSelf());

    // A later launch pays nothing and does not welcome again.
    bank().setTotalCoins(800);
    // The balance of 800 is neither 500 nor 1300, so paying the bonus again would show whether it
    // replaced or added.
    restartProcess();
    openMenu();
    EXPECT_FALSE(s.bonus->activeSelf());
    EXPECT_EQ(bank().getTotalCoins(), 800);
    // The event log is new in this process, so zero means the event was not sent a second time.
    EXPECT_EQ(analyticsCount("First_Open"), 0);
}

// ---- arriving from the gameplay scene ------------------------------------------------

struct ArrivalCase {
    const char* stored;  // nullptr = absent
    bool opensModeSelection;
};

class ComingFromGpNext : public MenuTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(ComingFromGpNext, OnlyAnExactYesOpensModeSelectionAndIsDeleted) {
    const ArrivalCase& c = GetParam();
    // A null case leaves the key absent, which differs from storing an empty string.
    if (c.stored)
        prefs().setString(keys::Coming_From_GP_Next, c.stored);
    openMenu();

    EXPECT_EQ(s.modeSelection->activeSelf(), c.opensModeSelection);
    EXPECT_EQ(s.mainMenu->activeSelf(), !c.opensModeSelection);
    EXPECT_EQ(menu().inModeSelection, c.opensModeSelection);
    // One frame after opening, the overlay's own banner request is still waiting, so a call seen
    // here comes from opening mode selection.
    EXPECT_EQ(adCalls("mediation", "showBanner").size(), c.opensModeSelection ? 1u : 0u);
    // The key is used up by a match alone; any other stored value is left as it was.
    if (c.opensModeSelection) {
        EXPECT_FALSE(prefs().hasKey(keys::Coming_From_GP_Next));
    } else if (c.stored) {
        EXPECT_EQ(prefs().getString(keys::Coming_From_GP_Next), c.stored);
    }
}

// Near misses in letter case and a trailing space, then empty and absent, all lead to the main
// menu.
INSTANTIATE_TEST_SUITE_P(Menu, ComingFromGpNext,
                         ::testing::Values(ArrivalCase{"Yes", true}, ArrivalCase{"yes", false},
                                           ArrivalCase{"YES", false}, ArrivalCase{"Yes ", false},
                                           ArrivalCase{"", false}, ArrivalCase{nullptr, false}));

TEST_F(MenuOpen, AfterTheReturnToModeSelectionTheNextLaunchOpensTheMainMenu) {
    prefs().setString(keys::Coming_From_GP_Next, "Yes");
    openMenu();
    ASSERT_TRUE(s.modeSelection->activeSelf());
    // Reloads in the same process. The key was deleted on the first arrival, so nothing redirects
    // this one.
    eng().loadSceneNow(1);
    frames(1);
    EXPECT_TRUE(s.mainMenu->activeSelf());
    EXPECT_FALSE(s.modeSelection->activeSelf());
}

TEST_F(MenuOpen, ScreenNoOneOpensTheGarage) {
    // Read while the menu opens, so it must be set first. Cars 1 and 2 are marked owned so that
    // vehicle 2 can be offered for selection.
    GameConstant::screenNo = 1;
    GameConstant::vehicleNo = 2;
    prefs().setInt(keys::Car(1), 1);
    prefs().setInt(keys::Car(2), 1);
    openMenu();
    EXPECT_FALSE(s.mainMenu->activeSelf());
    EXPECT_TRUE(s.canvas->activeSelf());
    EXPECT_TRUE(s.showroom->activeSelf());
    EXPECT_FALSE(menu().notInStore) << "initializeData clears it";
    EXPECT_EQ(garage().shownId, 2);
    EXPECT_TRUE(s.select->activeSelf());
    // The value therefore still asks for the garage on the next load unless other code changes it.
    EXPECT_EQ(GameConstant::screenNo, 1) << "the menu never writes it";
}

TEST_F(MenuOpen, ScreenNoOneWithComingFromGpNextShowsModeSelectionThenTheGarage) {
    GameConstant::screenNo = 1;
    prefs().setString(keys::Coming_From_GP_Next, "Yes");
    openMenu();
    // The two requests do not exclude each other: mode selection is handled and its key deleted,
    // and the garage opens as well, leaving both visible.
    EXPECT_TRUE(menu().inModeSelection);
    EXPECT_TRUE(s.modeSelection->activeSelf());
    EXPECT_TRUE(s.canvas->activeSelf());
    EXPECT_TRUE(s.showroom->activeSelf());
    EXPECT_FALSE(s.mainMenu->activeSelf());
    EXPECT_FALSE(prefs().hasKey(keys::Coming_From_GP_Next));
}

// ---- screens ---------------------------------------------------------------------------

TEST_F(MenuOpen, PlayButtonShowsModeSelectionAndAsksForTheBanner) {
    openMenu();
    // Enters the garage first, so the checks that canvas and showroom are hidden test a real
    // change.
    menu().GotoVehicle();
    const int before = clicks();
    menu().playButton();
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_TRUE(menu().inModeSelection);
    EXPECT_FALSE(s.mainMenu->activeSelf());
    EXPECT_FALSE(s.canvas->activeSelf());
    EXPECT_FALSE(s.showroom->activeSelf());
    EXPECT_TRUE(s.modeSelection->activeSelf());
    // The overlay's banner is not due yet, so this single request belongs to the play button.
    EXPECT_EQ(adCalls("mediation", "showBanner").size(), 1u);
}

TEST_F(MenuOpen, GarageIsEnteredWithoutAClickAndLeftToTheMainMenu) {
    openMenu();
    menu().GotoVehicle();
    EXPECT_EQ(clicks(), 0);
    EXPECT_FALSE(s.mainMenu->activeSelf());
    EXPECT_TRUE(s.canvas->activeSelf());
    EXPECT_TRUE(s.showroom->activeSelf());
    EXPECT_FALSE(menu().notInStore);

    menu().backFromVehicleSelection();
    EXPECT_EQ(clicks(), 0);
    // Leaving this way sets the flag again; leaving through playButton does not, which the back
    // key cases below depend on.
    EXPECT_TRUE(menu().notInStore);
    EXPECT_TRUE(s.mainMenu->activeSelf());
    EXPECT_FALSE(s.canvas->activeSelf());
    EXPECT_FALSE(s.showroom->activeSelf());
}

TEST_F(MenuOpen, BackButtonTakesOneStepFromTheLevelListAndAnotherFromModeSelection) {
    openMenu();
    menu().playButton();
    // Choosing a mode moves the flag from mode selection to level selection, so one of them is set
    // at a time.
    menu().ModeClick(2);
    ASSERT_TRUE(menu().inLevelSelection);
    ASSERT_FALSE(menu().inModeSelection);

    const int before = clicks();
    menu().backButton();
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_FALSE(menu().inLevelSelection);
    EXPECT_TRUE(menu().inModeSelection);
    EXPECT_FALSE(s.levelList->activeSelf());
    EXPECT_TRUE(s.modeSelection->activeSelf());
    // If one press ran both steps, the garage would already be open here.
    EXPECT_FALSE(s.canvas->activeSelf());

    // Back to the garage as it was; only its enable step runs.
    menu().notInStore = true;
    // notInStore serves as a marker: a full garage setup would clear it, so finding it still true
    // shows that the garage was just switched back on.
    menu().backButton();
    EXPECT_FALSE(menu().inModeSelection);
    EXPECT_FALSE(s.modeSelection->activeSelf());
    EXPECT_TRUE(s.canvas->activeSelf());
    EXPECT_TRUE(s.showroom->activeSelf());
    EXPECT_TRUE(menu().notInStore) << "initializeData did not run";
}

TEST_F(MenuOpen, DialogsOpenAndClose) {
    openMenu();
    menu().settingsDialoug(true);
    EXPECT_TRUE(s.settings->activeSelf());
    menu().settingsDialoug(false);
    EXPECT_FALSE(s.settings->activeSelf());
    // One click for opening and one for closing.
    EXPECT_EQ(clicks(), 2);

    // Shown directly, because reaching it with the back key would also request an ad and the
    // platform's dialog.
    s.exitDialog->setActive(true);
    menu().closeExitDialogue();
    EXPECT_FALSE(s.exitDialog->activeSelf());
    EXPECT_FALSE(eng().device().quitRequested());
}

// The name doubles as the test name, so it may hold only letters, digits and underscores.
struct SilentCase {
    const char* op;
    std::function<void(Menus_Script_Handler&)> run;
};

class SilentOperations : public MenuTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentOperations, MakeNoClickSound) {
    openMenu();
    GetParam().run(menu());
    // Zero also covers opening the menu, which makes no click of its own.
    EXPECT_EQ(clicks(), 0) << GetParam().op;
}

INSTANTIATE_TEST_SUITE_P(
    Menu, SilentOperations,
    ::testing::Values(SilentCase{"GotoVehicle", [](Menus_Script_Handler& m) { m.GotoVehicle(); }},
                      SilentCase{"Quit_Game", [](Menus_Script_Handler& m) { m.Quit_Game(); }},
                      SilentCase{"showRewardedAd_Coins",
                                 [](Menus_Script_Handler& m) { m.showRewardedAd_Coins(); }},
                      SilentCase{"showRewardedAd",
                                 [](Menus_Script_Handler& m) { m.showRewardedAd(); }},
                      SilentCase{"ModeClick", [](Menus_Script_Handler& m) { m.ModeClick(1); }}),
    [](const auto& info) { return std::string(info.param.op); });

TEST_F(MenuOpen, QuitGameAsksTheEngineToQuit) {
    openMenu();
    menu().Quit_Game();
    // The device records the request, so the test process keeps running.
    EXPECT_TRUE(eng().device().quitRequested());
}

// ---- the back key ------------------------------------------------------------------------

TEST_F(MenuOpen, BackKeyOnTheMainMenuOpensTheExitDialogOnEveryPress) {
    openMenu();
    pressBack();
    EXPECT_TRUE(s.exitDialog->activeSelf());
    EXPECT_TRUE(s.mainMenu->activeSelf());
    // The platform dialog is counted apart from the scene's own panel; one press brings up both.
    EXPECT_EQ(sdk::services().android.exitDialogsShown(), 1);
    EXPECT_EQ(adCalls("mediation", "showInterstitial"), std::vector<nlohmann::json>{{0}});
    EXPECT_EQ(engine::logger().count("escape pressed"), 1u);
    EXPECT_EQ(engine::logger().count("Interstitial Call Sent Now Show Ad = AppExit Interstitial"),
              1u);
    // The logger's count ignores severity, so the lines are searched for the level of this
    // message.
    bool errorLevel = false;
    for (const engine::LogLine& l : engine::logger().lines())
        if (l.text == "escape pressed")
            errorLevel = l.level == engine::LogLevel::Error;
    EXPECT_TRUE(errorLevel);

    // A frame without a new press must add nothing; reacting to a held state would raise the count
    // to 2 here.
    frames(1);
    EXPECT_EQ(sdk::services().android.exitDialogsShown(), 1) << "only a press counts";
    // The panel is already open, yet a second press asks for both the dialog and the ad again.
    pressBack();
    EXPECT_EQ(sdk::services().android.exitDialogsShown(), 2);
    EXPECT_EQ(adCalls("mediation", "showInterstitial").size(), 2u);
}

// Each case names a route to a screen and what must be visible after one press of the back key
// there.
struct BackKeyCase {
    const char* screen;
    // Runs after the menu has opened and before the key is pressed.
    std::function<void(Menus_Script_Handler&)> reach;
    // Stands for both the scene's panel and the platform dialog, which must agree.
    bool exitDialog;
    bool levelListAfter;
    bool modeSelectionAfter;
    bool garageAfter;
};

class BackKey : public MenuTest, public ::testing::WithParamInterface<BackKeyCase> {};

TEST_P(BackKey, FollowsTheScreen) {
    const BackKeyCase& c = GetParam();
    openMenu();
    c.reach(menu());
    pressBack();
    EXPECT_EQ(s.exitDialog->activeSelf(), c.exitDialog);
    EXPECT_EQ(sdk::services().android.exitDialogsShown(), c.exitDialog ? 1 : 0);
    EXPECT_EQ(s.levelList->activeSelf(), c.levelListAfter);
    EXPECT_EQ(s.modeSelection->activeSelf(), c.modeSelectionAfter);
    EXPECT_EQ(s.canvas->activeSelf(), c.garageAfter);
}

// The outcome depends on notInStore as well as on the screen: while it is true the key steps back
// from level list to mode selection and from there to the garage; while it is false the key leaves
// both screens as they are.
INSTANTIATE_TEST_SUITE_P(
    Menu, BackKey,
    ::testing::Values(BackKeyCase{"Garage", [](Menus_Script_Handler& m) { m.GotoVehicle(); }, true,
                                  false, false, true},
                      BackKeyCase{"ModeSelectionFromTheMainMenu",
                                  [](Menus_Script_Handler& m) {
                                      // Set explicitly, so this case holds whatever the scene
                                      // option says.
                                      m.notInStore = true;
                                      m.playButton();
                                  },
                                  false, false, false, true},
                      // The garage clears notInStore; leaving it by selecting does not set it.
                      BackKeyCase{"ModeSelectionThroughTheGarage",
                                  [](Menus_Script_Handler& m) {
                                      // GotoVehicle clears the flag and playButton leaves it
                                      // cleared, so mode selection stays open and the garage stays
                                      // closed.
                                      m.GotoVehicle();
                                      m.playButton();
                                  },
                                  false, false, true, false},
                      BackKeyCase{"LevelList",
                                  [](Menus_Script_Handler& m) {
                                      // The flag keeps its true value from the scene options, so
                                      // the press goes back one step to mode selection.
                                      m.playButton();
                                      m.ModeClick(1);
                                  },
                                  false, false, true, false},
                      BackKeyCase{"LevelListThroughTheGarage",
                                  [](Menus_Script_Handler& m) {
                                      // The same two screens, but with the flag cleared on the
                                      // way, so the press leaves the level list showing.
                                      m.GotoVehicle();
                                      m.playButton();
                                      m.ModeClick(1);
                                  },
                                  false, true, false, false},
                      BackKeyCase{"Loading",
                                  [](Menus_Script_Handler& m) {
                                      // PlayLevel hides the list but leaves inLevelSelection set,
                                      // so a press during the three-second wait is treated as one
                                      // on the level list and shows mode selection.
                                      m.playButton();
                                      m.ModeClick(1);
                                      m.PlayLevel(1);
                                  },
                                  false, false, true, false}),
    [](const auto& info) { return std::string(info.param.screen); });

TEST_F(MenuOpen, OnScreenBackWorksInModeSelectionReachedThroughTheGarage) {
    openMenu();
    menu().GotoVehicle();
    menu().playButton();
    // The key does nothing on this route, as notInStore is false. The on-screen button does not
    // consult that flag and still returns to the garage.
    pressBack();
    ASSERT_TRUE(s.modeSelection->activeSelf());
    menu().backButton();
    EXPECT_TRUE(s.canvas->activeSelf());
    EXPECT_FALSE(s.modeSelection->activeSelf());
}

// ---- rewarded videos -----------------------------------------------------------------------

TEST_F(MenuOpen, EveryShownNotificationAfterOneCoinsRequestPaysTheVideoReward) {
    openMenu();
    bank().setTotalCoins(1000);
    menu().showRewardedAd_Coins();
    // One request is sent; both payments below come from it.
    EXPECT_EQ(adCalls("mediation", "showRewardedVideo"), std::vector<nlohmann::json>{{4}});

    // The menu stays subscribed and remembers that coins were asked for, so each notification adds
    // 250: 1000 to 1250, then to 1500. Both displays are refreshed each time.
    sdk::services().mediation.raiseRewardedVideoShown();
    EXPECT_EQ(bank().getTotalCoins(), 1250);
    EXPECT_EQ(s.storeCoins->text, "1250");
    EXPECT_EQ(s.garageCoins->text, "1250");
    sdk::services().mediation.raiseRewardedVideoShown();
    EXPECT_EQ(bank().getTotalCoins(), 1500);
    EXPECT_EQ(s.storeCoins->text, "1500");
    // Written on each notification, even when the reward is coins, so the message does not prove
    // that a level was unlocked.
    EXPECT_EQ(engine::logger().count("levels unlocked out side"), 2u);
    // Index 0 counts as unlocked with nothing stored for it.
    EXPECT_TRUE(GameConstant::GetLevelStatus(0, 0));
    EXPECT_FALSE(GameConstant::GetLevelStatus(0, 1)) << "coins, not a level";
}

TEST_F(MenuOpen, AWatchedVideoPaysThroughTheServicesNotification) {
    openMenu();
    bank().setTotalCoins(0);
    // Here the service raises the notification itself after one second: nothing is paid at 0.5 s,
    // and 250 coins are there by 1.1 s.
    sdk::services().mediation.setWatchSeconds(1.0);
    menu().showRewardedAd_Coins();
    seconds(0.5);
    EXPECT_EQ(bank().getTotalCoins(), 0);
    seconds(0.6);
    EXPECT_EQ(bank().getTotalCoins(), 250);
}

TEST_F(MenuOpen, LeavingTheMenuSceneEndsTheSubscription) {
    openMenu();
    menu().showRewardedAd_Coins();
    EXPECT_EQ(sdk::services().mediation.rewardedVideoShown.subscriberCount(), 1u);
    bank().setTotalCoins(100);
    eng().loadSceneNow(2);
    // The subscription has to end with the scene; otherwise the next notification would reach a
    // menu that no longer exists.
    EXPECT_EQ(sdk::services().mediation.rewardedVideoShown.subscriberCount(), 0u);
    sdk::services().mediation.raiseRewardedVideoShown();
    EXPECT_EQ(bank().getTotalCoins(), 100);
}

// A starting set of unlocked levels and the one index, if any, that a single video should open.
struct LevelUnlockCase {
    const char* name;
    std::vector<int> unlocked;  // stored indices besides index 0
    int selectedMode;
    int expectUnlocked;  // -1 = none
    bool buttonShownAfter;
};

class RewardedLevelUnlock : public MenuTest,
                            public ::testing::WithParamInterface<LevelUnlockCase> {};

TEST_P(RewardedLevelUnlock, FillsTheFirstGapOnly) {
    const LevelUnlockCase& c = GetParam();
    opt.levels = 5;
    // Stored before opening, under track 0, which is the track the level list shows.
    for (int i : c.unlocked)
        GameConstant::SetLevelStatus(0, i);
    openMenu();
    GameConstant::selectedMode = c.selectedMode;
    // The coins request comes first on purpose: the later level request must replace it, or the
    // notification would pay 250 coins.
    menu().showRewardedAd_Coins();
    menu().showRewardedAd();
    EXPECT_FALSE(menu().xpRewarded);
    const int coins = bank().getTotalCoins();
    // The notification must bring the clock back to normal speed.
    eng().time().timeScale = 0.00001f;

    sdk::services().mediation.raiseRewardedVideoShown();

    EXPECT_EQ(bank().getTotalCoins(), coins);
    EXPECT_EQ(eng().time().timeScale, 1.0f);
    EXPECT_EQ(s.unlockLevels->activeSelf(), c.buttonShownAfter);
    for (int i = 0; i < 5; ++i) {
        // Index 0 is open without being stored, so it is added to the case's list by hand.
        const bool was =
            i == 0 || std::find(c.unlocked.begin(), c.unlocked.end(), i) != c.unlocked.end();
        const bool now = was || i == c.expectUnlocked;
        EXPECT_EQ(GameConstant::GetLevelStatus(0, i), now) << "index " << i;
        // Overlays must match the stored state in every case, including those where the video
        // opens nothing.
        EXPECT_EQ(s.lockOf(i).activeSelf(), !now) << "overlay " << i;
    }
}

// With 2 and 3 stored, index 1 is the first gap and index 4 stays locked. The button is hidden by
// the unlock that fills the last index, 4; filling 3 keeps it, and so does having nothing left to
// open. With another mode selected, nothing is unlocked.
INSTANTIATE_TEST_SUITE_P(
    Menu, RewardedLevelUnlock,
    ::testing::Values(LevelUnlockCase{"FirstGap", {2, 3}, 0, 1, true},
                      LevelUnlockCase{"NextInLine", {1}, 0, 2, true},
                      LevelUnlockCase{"SecondToLastKeepsTheButton", {1, 2}, 0, 3, true},
                      LevelUnlockCase{"LastIndexHidesTheButton", {1, 2, 3}, 0, 4, false},
                      LevelUnlockCase{"AllUnlocked", {1, 2, 3, 4}, 0, -1, true},
                      LevelUnlockCase{"OtherLevelFamily", {}, 1, -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- mode and level selection --------------------------------------------------------------

TEST_F(MenuOpen, FreshInstallShowsOnlyTheFirstLevelOpen) {
    openMenu();
    // The builder leaves all locks showing, so the hidden one at index 0 is the menu's doing.
    menu().levelCheck();
    EXPECT_FALSE(s.lockOf(0).activeSelf());
    for (int i = 1; i < opt.levels; ++i)
        EXPECT_TRUE(s.lockOf(i).activeSelf()) << i;
}

TEST_F(MenuOpen, ModeClickOpensTheLevelListWithTheLocksOfTheOneTrack) {
    GameConstant::SetLevelStatus(0, 1);
    GameConstant::SetLevelStatus(3, 2);  // another track: never shown
    openMenu();
    menu().playButton();
    eng().time().timeScale = 0.5f;
    // The mode number is stored but does not choose the locks: index 1 is open from track 0, while
    // index 2 stays locked although track 3 has it stored.
    menu().ModeClick(3);
    EXPECT_EQ(GameConstant::ModeNo, 3);
    EXPECT_EQ(eng().time().timeScale, 1.0f);
    EXPECT_TRUE(menu().inLevelSelection);
    EXPECT_FALSE(menu().inModeSelection);
    EXPECT_FALSE(s.modeSelection->activeSelf());
    EXPECT_TRUE(s.levelList->activeSelf());
    EXPECT_FALSE(s.lockOf(0).activeSelf());
    EXPECT_FALSE(s.lockOf(1).activeSelf());
    EXPECT_TRUE(s.lockOf(2).activeSelf());
}

TEST_F(MenuOpen, BiggnerLevelsShowsTheListWithoutChangingAScreenFlag) {
    openMenu();
    // Any value but 0 would do; the operation has to set it back to 0.
    GameConstant::selectedMode = 4;
    menu().BiggnerLevels();
    EXPECT_EQ(clicks(), 1);
    EXPECT_TRUE(s.levelList->activeSelf());
    EXPECT_EQ(GameConstant::selectedMode, 0);
    EXPECT_EQ(adCalls("mediation", "hideNativeAd").size(), 1u);
    EXPECT_EQ(analyticsCount("User_Selected_Racing_Mode"), 1);
    // With both flags false, backButton finds no screen to leave, which is why the list is still
    // showing at the end.
    EXPECT_FALSE(menu().inLevelSelection);
    EXPECT_FALSE(menu().inModeSelection);

    // Not a screen of its own: the back controls do not leave it.
    menu().backButton();
    EXPECT_TRUE(s.levelList->activeSelf());
}

TEST_F(MenuOpen, LevelSelectionHelpersSetTheTimeScaleAndTheFlag) {
    GameConstant::SetLevelStatus(0, 2);
    openMenu();
    eng().time().timeScale = 0.00001f;
    // Resets the clock and refreshes the locks in one call.
    menu().level_selection_initaliztion();
    EXPECT_EQ(eng().time().timeScale, 1.0f);
    EXPECT_FALSE(s.lockOf(2).activeSelf());

    menu().inLevelSelection = true;
    // Not the same operation as levelCheck, from which it differs by one capital: this one clears
    // the level selection flag.
    menu().levelcheck();
    EXPECT_FALSE(menu().inLevelSelection);
}

TEST_F(MenuOpen, PlayLevelLoadsTheGameplaySceneThreeSecondsOfGameTimeLater) {
    openMenu();
    menu().playButton();
    menu().ModeClick(1);
    const int before = clicks();
    menu().PlayLevel(4);

    EXPECT_EQ(clicks(), before + 1);
    EXPECT_EQ(adCalls("mediation", "showInterstitial"), std::vector<nlohmann::json>{{5}});
    // The number is stored as passed, without conversion to an index counted from zero.
    EXPECT_EQ(prefs().getInt(keys::Selected_level), 4);
    EXPECT_TRUE(engine::logger().contains("4"));
    EXPECT_FALSE(s.levelList->activeSelf());
    EXPECT_TRUE(s.loading->activeSelf());
    // The flag stays set during the wait, and the Loading case of the back key relies on that.
    EXPECT_TRUE(menu().inLevelSelection);

    // Half speed: three seconds of game time are six of real time.
    eng().time().timeScale = 0.5f;
    // At half speed 5.9 s is 2.95 s of game time, just short of three. The next 0.2 s brings it to
    // 3.05, and the scene changes.
    seconds(5.9);
    EXPECT_EQ(eng().activeSceneIndex(), 1);
    seconds(0.2);
    EXPECT_EQ(eng().activeSceneIndex(), 2);
}

// ---- coin displays and outside links --------------------------------------------------------

TEST_F(MenuOpen, UpdateAllCoinsWritesTheBalanceIntoBothDisplays) {
    openMenu();
    // A negative balance is shown as it is, with its sign, and not raised to zero.
    bank().setTotalCoins(-20);
    menu().updateAllCoins();
    EXPECT_EQ(s.storeCoins->text, "-20");
    EXPECT_EQ(s.garageCoins->text, "-20");
}

struct LinkCase {
    const char* op;
    std::function<void(Menus_Script_Handler&)> run;
    std::string url;
};

class OutsideLinks : public MenuTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(OutsideLinks, ClickThenOpenTheAddress) {
    openMenu();
    GetParam().run(menu());
    EXPECT_EQ(clicks(), 1);
    // Compares the whole list, so a second address opened by the same button would fail too.
    EXPECT_EQ(eng().device().openedUrls(), std::vector<std::string>{GetParam().url});
}

// The two privacy operations differ in source: PrivacyButton opens the built-in address, while
// privacyButton_Click reads currentPrivacyLink, which the scene builder sets. The rating address
// is a base with the application id appended.
INSTANTIATE_TEST_SUITE_P(
    Menu, OutsideLinks,
    ::testing::Values(
        LinkCase{"rateUSButton", [](Menus_Script_Handler& m) { m.rateUSButton(); },
                 std::string(sdk::AdMediation::kDefaultRateUsAddress) + "com.stuntrun.game"},
        LinkCase{"MoreGames", [](Menus_Script_Handler& m) { m.MoreGames(); },
                 sdk::AdMediation::kDefaultMoreGamesAddress},
        LinkCase{"moreAppsButton", [](Menus_Script_Handler& m) { m.moreAppsButton(); },
                 Menus_Script_Handler::kDefaultDeveloperPageLink},
        LinkCase{"PrivacyButton", [](Menus_Script_Handler& m) { m.PrivacyButton(); },
                 Menus_Script_Handler::kDefaultPrivacyPolicyLink},
        LinkCase{"privacyButton_Click", [](Menus_Script_Handler& m) { m.privacyButton_Click(); },
                 "https://menu.example/current-privacy"}),
    [](const auto& info) { return std::string(info.param.op); });

TEST_F(MenuOpen, MoreAppsLogsItsEvent) {
    openMenu();
    menu().moreAppsButton();
    EXPECT_EQ(analyticsCount("more_Button"), 1);
}

// ---- bindings, splash and the consent gate ---------------------------------------------------

TEST_F(MenuOpen, ScenesAndTheScenarioRunnerReachEveryOperationByName) {
    using engine::ArgKind;
    // Scenes bind these by string, so renaming an operation breaks them without a compile error.
    // The argument kind is part of the contract as well. The two names that differ only in letter
    // case are separate entries.
    const std::vector<std::pair<const char*, ArgKind>> ops = {
        {"playButton", ArgKind::None},
        {"GotoVehicle", ArgKind::None},
        {"backFromVehicleSelection", ArgKind::None},
        {"backButton", ArgKind::None},
        {"settingsDialoug", ArgKind::Bool},
        {"closeWelcome", ArgKind::None},
        {"closeExitDialogue", ArgKind::None},
        {"Quit_Game", ArgKind::None},
        {"showRewardedAd_Coins", ArgKind::None},
        {"showRewardedAd", ArgKind::None},
        {"rewardedAdCompleted", ArgKind::None},
        {"updateAllCoins", ArgKind::None},
        {"rateUSButton", ArgKind::None},
        {"MoreGames", ArgKind::None},
        {"moreAppsButton", ArgKind::None},
        {"PrivacyButton", ArgKind::None},
        {"privacyButton_Click", ArgKind::None},
        {"ModeClick", ArgKind::Int},
        {"BiggnerLevels", ArgKind::None},
        {"levelCheck", ArgKind::None},
        {"level_selection_initaliztion", ArgKind::None},
        {"levelcheck", ArgKind::None},
        {"PlayLevel", ArgKind::Int},
    };
    // The class information belongs to the type, so this part needs no open scene.
    const engine::ClassInfo& info = engine::classInfoOf<Menus_Script_Handler>();
    for (const auto& [name, arg] : ops) {
        const engine::OperationInfo* op = info.operation(name);
        ASSERT_NE(op, nullptr) << name;
        EXPECT_EQ(op->arg, arg) << name;
    }
    for (const char* field :
         {"inLevelSelection", "notInStore", "currentPrivacyLink", "inModeSelection", "xpRewarded"})
        EXPECT_NE(info.field(field), nullptr) << field;

    // A level button bound by name, as the scene binds it.
    openMenu();
    // Opens the level list, so the button is on a visible panel when it is clicked.
    menu().ModeClick(1);
    engine::Button& level3 = *s.levelButtons[2]->getComponent<engine::Button>();
    // Index 2 is the third button, and the binding supplies the level number 3 that PlayLevel
    // stores.
    level3.onClick.push_back({s.menu->gameObject(), "Menus_Script_Handler", "PlayLevel", 3});
    ASSERT_TRUE(level3.click());
    EXPECT_EQ(prefs().getInt(keys::Selected_level), 3);
}

TEST_F(MenuOpen, SplashHandsOverToTheMenuScene) {
    // Registers the scenes by hand, since openMenu would go straight to scene 1 and skip the
    // splash.
    eng().setScene(0,
                   [](engine::Engine& e) { e.createObject("Splash").addComponent<SplashVideo>(); });
    eng().setScene(1, [this](engine::Engine& e) { buildMenuScene(e, opt, s); });
    eng().loadSceneNow(0);
    // Loading the splash does not switch scenes at once; the handover takes place in the frame
    // that follows.
    EXPECT_EQ(eng().activeSceneIndex(), 0);
    frames(1);
    EXPECT_EQ(eng().activeSceneIndex(), 1);
    // Filled by the builder, so it shows that the menu scene was really built and not just made
    // active.
    EXPECT_TRUE(s.menu);
}

// The consent gate is created before the menu controller, so it wakes first
// and starts the ad services before the menu asks for any ad, also when the
// menu asks in its first frame (the return to mode selection).
TEST_F(MenuOpen, ConsentGateStartsTheAdServicesBeforeTheMenusFirstRequest) {
    opt.consentGateFirst = true;
    // An accepted answer is already stored, so the gate can start the services without waiting for
    // the player.
    prefs().setInt(keys::ConsentAccepted, 1);
    prefs().setString(keys::Coming_From_GP_Next, "Yes");
    openMenu();
    // Long enough for the half-second overlay to end, which adds its banner request to the one
    // made on arriving in mode selection: two in all.
    seconds(1.0);
    const std::vector<std::string> ops = adOps();
    ASSERT_FALSE(ops.empty());
    // Covers every recorded ad call and not just banners, so no other request may come before the
    // start either.
    EXPECT_EQ(ops.front(), "initialize");
    EXPECT_EQ(count(ops, "showBanner"), 2);
}

}  // namespace
}  // namespace gametest
