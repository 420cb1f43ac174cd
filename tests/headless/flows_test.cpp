// Whole flows through the real scenes where a rule spans several of them:
// advertising waits for the consent answer, a pause holds through a stunt,
// the two Rate controls agree, stored numbers without an entry are read as
// the nearest one everywhere, the arrows selector is silent, menu visits
// leave no subscriptions behind, and REPLAY replays the level just played.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/audio/sound_manager_script.h"
#include "game/core/game_constant.h"
#include "game/core/my_store_handler.h"
#include "game/garage/vehicle_selection_handler.h"
#include "harness.h"
#include "sdk/services.h"

namespace headlesstest {
namespace {

using headless::kExitOk;

headless::HostOptions gameplayHost(int level = 1) {
    headless::HostOptions o = memoryHost();
    o.startScene = scenes::kGameplayScene;
    o.selectedLevel = level;
    return o;
}

int shippedCount(int (*count)(const scenes::Assets&)) {
    return count(scenes::loadAssets(sourceData()));
}
int levelCount(const scenes::Assets& a) {
    return static_cast<int>(a.levels.size());
}
int vehicleCount(const scenes::Assets& a) {
    return static_cast<int>(a.vehicles.size());
}
int modeCount(const scenes::Assets& a) {
    return static_cast<int>(a.modes.size());
}

// ---- consent before ads ------------------------------------------------------------

// A first start with the consent question still open: the menu's banner, a
// coins video, the back key's exit ad, a level's interstitial, the gameplay
// scene's banner and hides, and a pause all ask for ads, and none reaches the
// ad services. The answer, on the next menu visit, starts them, and then the
// banner the menu asked for appears.
TEST(ConsentFirst, NoAdRequestOfAnyKindBeforeTheAnswerThenTheBanner) {
    Session s;
    ASSERT_EQ(s.run("advance 1\n"
                    "call Menus_Script_Handler.showRewardedAd_Coins\n"
                    "key back\n"
                    "call Menus_Script_Handler.PlayLevel 1\n"
                    "advance 4\n"
                    "expect scene == 2\n"
                    "advance 3\n"
                    "call GamePlayScript_Handler.pause_game_play\n"
                    "advance 1\n"
                    "call GamePlayScript_Handler.home\n"
                    "frames 2\n"
                    "expect scene == 1\n"
                    "advance 1\n"
                    "expect ads.# == 0\n"
                    "expect active.YesButton == true\n"),
              kExitOk)
        << s.output();
    EXPECT_EQ(sdk::services().android.exitDialogsShown(), 0);
    EXPECT_FALSE(sdk::services().mediation.bannerShowing());

    ASSERT_EQ(s.run("click YesButton\nframes 1\n"), kExitOk) << s.output();
    const std::vector<sdk::ServiceCall>& calls = sdk::services().adLog.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().service, "mediation");
    EXPECT_EQ(calls.front().op, "initialize");
    const auto banner = std::find_if(calls.begin(), calls.end(), [](const sdk::ServiceCall& c) {
        return c.service == "mediation" && c.op == "showBanner";
    });
    ASSERT_NE(banner, calls.end()) << s.output();
    EXPECT_EQ(banner->args, nlohmann::json::array({0}));
    EXPECT_TRUE(sdk::services().mediation.bannerShowing());
}

// ---- a pause during a stunt ------------------------------------------------------------

struct StuntPauseCase {
    const char* name;
    double pauseAfter;  // real seconds after entering the stunt volume
};

class PauseDuringStunt : public ::testing::TestWithParam<StuntPauseCase> {};

// The stunt's slow motion and its ramp back to full speed do not lift the
// pause's freeze: the game stays frozen behind the pause dialog until the
// player resumes, and then runs at full speed.
TEST_P(PauseDuringStunt, StaysFrozenUntilResume) {
    Session s(gameplayHost(3));
    // Level 3 opens with no cut-scene: the intro places the vehicle at once.
    ASSERT_EQ(s.run("advance 10\n"
                    "enter Stunt\n"
                    "expect time_scale == 0.6\n"
                    "advance " +
                    std::to_string(GetParam().pauseAfter) +
                    "\n"
                    "call GamePlayScript_Handler.pause_game_play\n"
                    "advance 5\n"
                    "expect time_scale < 0.001\n"
                    "expect active.pause_dailoug == true\n"
                    "call GamePlayScript_Handler.resume_game_play\n"
                    "frames 1\n"
                    "expect time_scale >= 1\n"
                    "advance 3\n"
                    "expect time_scale >= 1\n"
                    "expect time_scale < 1.01\n"),
              kExitOk)
        << s.output();
}

INSTANTIATE_TEST_SUITE_P(Flows, PauseDuringStunt,
                         ::testing::Values(StuntPauseCase{"InTheSlowMotion", 0.3},
                                           StuntPauseCase{"OnTheRampBack", 1.25}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the rate controls ------------------------------------------------------------------

// The menu's Rate control and the rating dialog's both open this
// application's page in the store.
TEST(RateControls, TheMenusAndTheRatingDialogsOpenTheSameStorePage) {
    Session menu;
    menu.returningPlayer();
    ASSERT_EQ(menu.run("frames 2\nclick RateButton\n"), kExitOk) << menu.output();
    const std::string page =
        sdk::services().mediation.rateUsAddress + menu.host->engine().device().packageId;
    EXPECT_EQ(menu.host->engine().device().openedUrls(), std::vector<std::string>{page});

    Session level(gameplayHost(3));
    ASSERT_EQ(level.run("advance 3\n"
                        "enter Levelcomplete\n"
                        "advance 7\n"
                        "expect active.rate_us_dialoug == true\n"
                        "click RateStoreButton\n"),
              kExitOk)
        << level.output();
    EXPECT_EQ(level.host->engine().device().openedUrls(), std::vector<std::string>{page});
}

// ---- stored numbers with no entry ---------------------------------------------------------

struct StoredLevelCase {
    const char* name;
    int stored;
};

class StoredLevel : public ::testing::TestWithParam<StoredLevelCase> {};

// A stored level the game does not ship plays the nearest one there is, and
// completing it stores that level's progress.
TEST_P(StoredLevel, PlaysTheNearestShippedLevel) {
    const int levels = shippedCount(levelCount);
    const int played = std::clamp(GetParam().stored, 1, levels);
    Session s;
    s.returningPlayer();
    const std::string n = std::to_string(played);
    ASSERT_EQ(
        s.run("pref set Selected_level int " + std::to_string(GetParam().stored) +
              "\n"
              "scene 2\n"
              "expect fields.GamePlayScript_Handler.selectedLevel_Prefs == " +
              n + "\nexpect active.Level_" + n +
              " == true\n"
              "advance 3\n"
              "call GamePlayScript_Handler.SkipButtonClicked\n"
              "advance 5\n"
              "enter Levelcomplete\n"
              "advance 7\n"
              "expect prefs.LEVEL_STATUS_0_" +
              n + " == 1\nexpect prefs.Selected_level == " + std::to_string(played + 1) + "\n"),
        kExitOk)
        << s.output();
}

INSTANTIATE_TEST_SUITE_P(Flows, StoredLevel,
                         ::testing::Values(StoredLevelCase{"Zero", 0},
                                           StoredLevelCase{"ThirtyOne", 31},
                                           StoredLevelCase{"MinusOne", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Vehicle 9 and mode 9 have no entry: the gameplay scene plays the last
// vehicle in the last mode and every later reader sees those, the garage
// included; nothing is bought, charged or chosen for the missing vehicle.
TEST(StoredNumbers, VehicleAndModeWithoutAnEntryAreClampedForEveryReader) {
    const int vehicles = shippedCount(vehicleCount);
    const int modes = shippedCount(modeCount);
    Session s;
    s.returningPlayer();
    constexpr int kCoins = 100000;
    ASSERT_EQ(s.run("pref set selectedCar int 9\n"
                    "pref set totalCoins_Earned int " +
                    std::to_string(kCoins) +
                    "\n"
                    "frames 1\n"
                    "call Menus_Script_Handler.ModeClick 9\n"
                    "scene 2\n"
                    "expect game_constant.vehicleNo == " +
                    std::to_string(vehicles - 1) +
                    "\nexpect game_constant.ModeNo == " + std::to_string(modes) +
                    "\n"
                    "call GamePlayScript_Handler.home\n"
                    "frames 2\n"
                    "expect scene == 1\n"
                    "call Menus_Script_Handler.GotoVehicle\n"
                    "frames 10\n"
                    "expect showroom.shown_id == " +
                    std::to_string(vehicles - 1) + "\n"),
              kExitOk)
        << s.output();

    auto* garage = static_cast<VehicleSelection_Handler*>(
        s.host->engine().findBehaviourNamed("VehicleSelection_Handler"));
    ASSERT_NE(garage, nullptr);
    engine::PreferencesStore& prefs = s.host->engine().prefs();
    garage->shownId = 9;
    garage->Confirmation_Dialogue();
    garage->unlockCar();
    garage->selectCurrentCar();
    EXPECT_FALSE(prefs.hasKey("Car9"));
    EXPECT_EQ(prefs.getInt("totalCoins_Earned"), kCoins);
    EXPECT_EQ(prefs.getInt("selectedCar"), 9);
    EXPECT_NE(GameConstant::vehicleNo, 9);
    EXPECT_FALSE(garage->confirmationDialogue->activeSelf());
}

// ---- the arrows selector -------------------------------------------------------------------

// Switching to tilt and to the steering wheel clicks; switching back to the
// arrows does not.
TEST(ArrowsSelector, IsTheOneSelectorWithoutAClick) {
    Session s(gameplayHost(3));
    ASSERT_EQ(s.run("advance 10\n"), kExitOk) << s.output();
    const std::string click = SoundManager_Script::_instance->buttonClick->name;
    engine::Audio& audio = s.host->engine().audio();
    auto clicksAfter = [&](const char* button) {
        audio.clearEvents();
        EXPECT_EQ(s.run(std::string("click ") + button + "\n"), kExitOk) << s.output();
        return std::count_if(
            audio.events().begin(), audio.events().end(),
            [&](const engine::AudioEvent& e) { return e.action == "play" && e.clip == click; });
    };
    EXPECT_EQ(clicksAfter("tiltButton"), 1);
    EXPECT_EQ(clicksAfter("steeringButton"), 1);
    EXPECT_EQ(clicksAfter("arrowButton"), 0);
    ASSERT_EQ(s.run("expect active.tiltButton == true\n"), kExitOk) << s.output();
}

// ---- subscriptions across menu visits --------------------------------------------------------

// Six visits of the menu (to a level and back) leave one live subscription to
// each of the services' notifications, and each notice is handled once.
TEST(MenuVisits, LeaveOneLiveSubscriptionEach) {
    Session s;
    s.returningPlayer();
    s.host->engine().prefs().setInt("ConsentAccepted", 1);
    std::string visits = "frames 2\n";
    for (int i = 0; i < 6; ++i)
        visits += "scene 2\nframes 2\nscene 1\nframes 2\n";
    ASSERT_EQ(s.run(visits), kExitOk) << s.output();
    sdk::AdMediation& ads = sdk::services().mediation;
    EXPECT_EQ(ads.initialized.subscriberCount(), 1u);
    EXPECT_EQ(ads.rewardedVideoShown.subscriberCount(), 1u);

    sdk::services().adLog.clear();
    ads.initialized.raise();
    EXPECT_EQ(sdk::services().adLog.calls().size(), 1u);
    const int coins = s.host->engine().prefs().getInt("totalCoins_Earned");
    ASSERT_EQ(s.run("call Menus_Script_Handler.showRewardedAd_Coins\n"
                    "ads rewarded-shown\n"),
              kExitOk)
        << s.output();
    ASSERT_NE(MyStoreHandler::myStoreInstance.get(), nullptr);
    EXPECT_EQ(s.host->engine().prefs().getInt("totalCoins_Earned"),
              coins + MyStoreHandler::myStoreInstance->videoReward);
}

// ---- replay after a completion ---------------------------------------------------------------

// Level 4 (a 110 s clock) is followed by level 5 (100 s). The completion
// dialog's REPLAY builds and plays level 4 again while the unlock and the
// stored next level stay; Next after the replay's own completion plays 5.
TEST(Replay, AfterACompletionPlaysTheSameLevelAndKeepsTheNextOneStored) {
    Session s(gameplayHost(4));
    s.returningPlayer();
    const std::string finish =
        "advance 3\n"
        "call GamePlayScript_Handler.SkipButtonClicked\n"
        "advance 5\n"
        "enter Levelcomplete\n"
        "advance 8\n"
        "expect active.LevelCompleteCanvas == true\n";
    const std::string stored =
        "expect prefs.Selected_level == 5\n"
        "expect prefs.LEVEL_STATUS_0_4 == 1\n";
    ASSERT_EQ(s.run(finish + stored +
                    "click CompleteRestartButton\n"
                    "frames 1\n"
                    "expect scene == 2\n"
                    "expect fields.GamePlayScript_Handler.selectedLevel_Prefs == 4\n"
                    "expect active.Level_4 == true\n"
                    "expect active.Level_5 == false\n"
                    "expect fields.TimeScript.TimerVal == 110\n" +
                    stored + finish + stored +
                    "click NextButton\n"
                    "frames 1\n"
                    "expect fields.GamePlayScript_Handler.selectedLevel_Prefs == 5\n"
                    "expect active.Level_5 == true\n"
                    "expect fields.TimeScript.TimerVal == 100\n"),
              kExitOk)
        << s.output();
}

// The sounds the first drive starts (the engine's start and the vehicle's
// own) are asked for ahead as the gameplay scene starts, long before the
// engine is started, so a mixer that makes its clips can make them then.
TEST(GameplaySounds, TheFirstDrivesSoundsAreAskedForAheadAtTheStart) {
    struct Asked : engine::Mixer {
        std::vector<std::string> names;
        void played(engine::AudioSource&) override {}
        void stopped(engine::AudioSource&) override {}
        void prepare(const engine::AudioClip& clip) override { names.push_back(clip.name); }
    } asked;
    headless::Host host(gameplayHost(1));
    host.engine().audio().setMixer(&asked);
    host.engine().frame(1.0 / 60.0);
    host.engine().audio().setMixer(nullptr);
    for (const char* name :
         {"EngineStart", "Engine Hum", "Tyre Squeal", "Wind Rush", "Landing Thump"})
        EXPECT_NE(std::find(asked.names.begin(), asked.names.end(), name), asked.names.end())
            << name;
}

}  // namespace
}  // namespace headlesstest
