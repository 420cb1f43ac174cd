// Driving controls, the outcome requests, pause and resume.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gameplay_scene.h"

namespace gametest {
namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class HudTest : public GameplayTest {};

struct ModeCase {
    const char* op;
    int controllerType;
    bool arrow, steering, tilt;
    int clicks;
};

class ControlModeTest : public GameplayTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ControlModeTest, EachModeOffersOnlyTheNextOneOfTheCycle) {
    const ModeCase& c = GetParam();
    load();
    auto& mc = *scene.kitCanvas->getComponent<kit::MobileControls>();
    // Starting elsewhere makes the press do the work: the case for mode 1 starts from 0, and those
    // for 0 and 2 start from 1. Otherwise the check could pass on a mode that was already set.
    mc.changeController(c.controllerType == 1 ? 0 : 1);  // start from another mode
    press(c.op);
    EXPECT_EQ(mc.controllerType, c.controllerType);
    EXPECT_EQ(scene.arrow->activeSelf(), c.arrow);
    EXPECT_EQ(scene.steering->activeSelf(), c.steering);
    EXPECT_EQ(scene.tilt->activeSelf(), c.tilt);
    EXPECT_EQ(plays("buttonClick"), c.clicks);
}

// The visible button leads to the next mode: mode 0 shows tilt (1), mode 1 shows steering (2) and
// mode 2 shows the arrows (0). The arrows operation is the one that plays no click.
INSTANTIATE_TEST_SUITE_P(
    Cycle, ControlModeTest,
    ::testing::Values(ModeCase{"ArrowsControlsActive", 0, false, false, true, 0},
                      ModeCase{"TiltControlsActive", 1, false, true, false, 1},
                      ModeCase{"SteeringControlsActive", 2, true, false, false, 1}));

TEST_F(HudTest, CameraAndResetButtonsReachTheKit) {
    // Stored before the load so that vehicle 1 is the one in play; the zero resets of vehicle 0
    // then show that the button reaches the selected vehicle.
    prefs().setInt("selectedCar", 1);
    load();
    press("changeCamera");
    press("changeCamera");
    EXPECT_EQ(scene.camera->getComponent<kit::CameraRig>()->cameraMode, 2);
    press("ResetCarButton");
    EXPECT_EQ(scene.vehicle(1).resets(), 1);
    EXPECT_EQ(scene.vehicle(0).resets(), 0);
    EXPECT_EQ(plays("buttonClick"), 0);
}

TEST_F(HudTest, CompletionAndFailureInOneFrameGiveTheCompletionOnly) {
    setLevel(6);
    load();
    // Both requests are raised between frames, so one update sees them together. Completion wins,
    // and the failure is cleared rather than kept for the next frame.
    gp().level_complete_test = true;
    gp().level_fail_test = true;
    frames(1);
    EXPECT_FALSE(gp().level_complete_test);
    EXPECT_FALSE(gp().level_fail_test);
    EXPECT_TRUE(scene.completeCanvas->activeSelf());
    EXPECT_FALSE(scene.fail->activeSelf());
    EXPECT_EQ(events("User_Completed_LevelNo_6_Day"), 1);
    EXPECT_EQ(events("User_Failed_LevelNo_6_Day"), 0);
}

TEST_F(HudTest, TheFirstOutcomeIsFinal) {
    setLevel(6);
    load();
    gp().level_fail_test = true;
    frames(1);
    ASSERT_TRUE(scene.fail->activeSelf());
    gp().level_complete_test = true;
    frames(1);
    EXPECT_FALSE(gp().level_complete_test) << "a late request is cleared";
    EXPECT_FALSE(scene.completeCanvas->activeSelf());
    // The level was not advanced and no status key was written, so the late completion had no
    // lasting effect either.
    EXPECT_EQ(prefs().getInt("Selected_level", 0), 6);
    EXPECT_FALSE(prefs().hasKey("LEVEL_STATUS_0_6"));
    press("Skip_Dialogue");
    // Asks for a second failure after the dialog was dismissed; one event and one vibration in
    // total show that the outcome is handled once.
    gp().level_fail_test = true;
    frames(1);
    EXPECT_EQ(events("User_Failed_LevelNo_6_Day"), 1);
    EXPECT_EQ(eng().device().vibrations(), 1);
}

TEST_F(HudTest, OkButtonBringsTheGameplayButtonsBackAfterTwoGameSeconds) {
    load();
    press("Ok_dailoug_pressed");
    EXPECT_EQ(plays("buttonClick"), 1);
    // The wait is tested from both sides: 114 frames (1.9 s) are too few and 126 frames (2.1 s)
    // are enough, which leaves a margin for rounding in the summed frame times.
    runFor(1.9);
    EXPECT_FALSE(scene.gp1->activeSelf());
    runFor(0.2);
    EXPECT_TRUE(scene.gp1->activeSelf());
    EXPECT_TRUE(scene.gp2->activeSelf());
    EXPECT_TRUE(scene.gp3->activeSelf());
    press("hide_all_game_play_buttons");
    EXPECT_FALSE(scene.gp1->activeSelf() || scene.gp2->activeSelf() || scene.gp3->activeSelf());
    press("Ok_dailoug_pressedSec");
    EXPECT_EQ(plays("buttonClick"), 2);
}

TEST_F(HudTest, TutorialFreezeHoldsTheOkWaitUntilTutorialOff) {
    load();
    scene.tutorial->setActive(true);
    eng().time().timeScale = GamePlayScript_Handler::kFrozenTimeScale;
    press("Ok_dailoug_pressed");
    // The wait runs on game time, so these 30 real seconds may add less than 0.1 game second.
    // Otherwise the buttons would already be back after the 1.9 s that follow TutorialOFF.
    runFor(30.0);
    EXPECT_FALSE(scene.gp1->activeSelf());
    press("TutorialOFF");
    EXPECT_FALSE(scene.tutorial->activeSelf());
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    runFor(1.9);
    EXPECT_FALSE(scene.gp1->activeSelf());
    runFor(0.2);
    EXPECT_TRUE(scene.gp1->activeSelf());
}

// ---- pause -------------------------------------------------------------------

TEST_F(HudTest, PauseAsksForAnInterstitialAtOnceAndFreezesHalfAGameSecondLater) {
    load();
    press("pause_game_play");
    EXPECT_EQ(interstitials(), std::vector<int>{3});
    EXPECT_TRUE(scene.pause->activeSelf());
    EXPECT_FALSE(scene.ticker->activeSelf());
    EXPECT_EQ(events("pause_game_play_Clicked"), 1);
    EXPECT_FALSE(SoundManager_Script::_instance->musicSource()->isPlaying());
    // 27 frames are still short of the half second; the 6 after them bring it to 0.55 s and past
    // the freeze.
    runFor(0.45);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    runFor(0.1);
    EXPECT_FLOAT_EQ(timeScale(), GamePlayScript_Handler::kFrozenTimeScale);
}

TEST_F(HudTest, BackKeyPausesAgainWhilePaused) {
    load();
    eng().input().pressBack();
    frames(1);
    EXPECT_TRUE(scene.pause->activeSelf());
    // Long enough for the freeze to take hold, so the second key press is handled while game time
    // is nearly stopped. The key does not toggle: it sends another event and another ad request.
    runFor(1.0);
    eng().input().pressBack();
    frames(1);
    EXPECT_EQ(events("pause_game_play_Clicked"), 2);
    EXPECT_EQ(interstitials(), (std::vector<int>{3, 3}));
}

TEST_F(HudTest, ResumeRunsTheGameAndLeavesTheTimerHidden) {
    load();
    press("pause_game_play");
    runFor(1.0);
    ASSERT_FLOAT_EQ(timeScale(), GamePlayScript_Handler::kFrozenTimeScale);
    press("resume_game_play");
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FALSE(scene.pause->activeSelf());
    EXPECT_TRUE(scene.gp1->activeSelf() && scene.gp2->activeSelf() && scene.gp3->activeSelf());
    EXPECT_FALSE(scene.ticker->activeSelf());
    EXPECT_TRUE(SoundManager_Script::_instance->musicSource()->isPlaying());
    // One click comes from the pause and one from the resume.
    EXPECT_EQ(plays("buttonClick"), 2);
}

TEST_F(HudTest, EarlyResumeCancelsThePendingFreeze) {
    load();
    press("pause_game_play");
    // Resumes before the half second is over. The 2 s that follow would reveal a freeze that was
    // still waiting.
    runFor(0.2);
    press("resume_game_play");
    runFor(2.0);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
}

TEST_F(HudTest, EarlyResumeAfterTwoPausesCancelsBothFreezes) {
    load();
    press("pause_game_play");
    runFor(0.1);
    // Starts a second wait while the first is pending: the freezes would fall at about 0.5 s and
    // 0.6 s, and the resume comes at about 0.2 s. Cancelling only the latest wait would let the
    // first one still freeze the game.
    eng().input().pressBack();
    frames(1);
    runFor(0.1);
    press("resume_game_play");
    runFor(2.0);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
}

// ---- the countdown -------------------------------------------------------------

struct TimerCase {
    const char* name;
    float start;
    bool mm_ss;
    std::vector<std::string> labels;  // first frame, then one per tick
};

class TimerFormatTest : public GameplayTest, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(TimerFormatTest, LabelPerTick) {
    const TimerCase& c = GetParam();
    opt.timerVal = c.start;
    opt.mm_ss = c.mm_ss;
    load();
    EXPECT_EQ(scene.timerText->text, c.labels[0]);
    // Label 0 was checked right after the load's single frame, before any tick, and shows the
    // plain starting number. From index 1 on, each label needs one more second.
    for (std::size_t i = 1; i < c.labels.size(); ++i) {
        runFor(1.0);
        EXPECT_EQ(scene.timerText->text, c.labels[i]) << "tick " << i;
    }
}

// The minutes form appears with the first tick: 125 becomes 124, which is 2 * 60 + 4 and so
// "02:04". Fractions are kept in the value but not shown: 90.25 becomes 89.25 and reads "01:29".
INSTANTIATE_TEST_SUITE_P(
    Formats, TimerFormatTest,
    ::testing::Values(TimerCase{"MinutesSeconds", 125.0f, true, {"125", "02:04", "02:03", "02:02"}},
                      TimerCase{"RoundsSeconds", 90.25f, true, {"90.25", "01:29", "01:28"}},
                      TimerCase{"PlainSeconds", 45.0f, false, {"45", "44", "43"}},
                      TimerCase{"UnderAMinute", 61.0f, true, {"61", "01:00", "00:59"}}),
    [](const ::testing::TestParamInfo<TimerCase>& i) { return std::string(i.param.name); });

TEST_F(HudTest, TimerTurnsRedOnTheTickBelowTwenty) {
    // The first tick gives 20, which is not yet red, and the second gives 19, which is, so the
    // limit itself does not count as low.
    opt.timerVal = 21.0f;
    load();
    const engine::Color red{1, 0, 0, 1};
    runFor(1.0);
    EXPECT_EQ(scene.timerText->text, "20");
    EXPECT_NE(scene.timerText->color, red);
    runFor(1.0);
    EXPECT_EQ(scene.timerText->text, "19");
    EXPECT_EQ(scene.timerText->color, red);
}

TEST_F(HudTest, TimerFollowsGameTimeAndStopsWhileHidden) {
    opt.timerVal = 100.0f;
    load();
    eng().time().timeScale = 0.6f;
    // At scale 0.6 these 1.6 s are 0.96 game seconds, just short of a tick; the next 0.1 s brings
    // the total to 1.02.
    runFor(1.6);
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 100.0f);
    runFor(0.1);
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 99.0f);
    eng().time().timeScale = 1.0f;

    // Leaves half a second of the next count unfinished. If hiding kept it, the 0.9 s after
    // showing would already cause a tick.
    runFor(0.5);
    scene.ticker->setActive(false);
    runFor(5.0);
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 99.0f);
    // A fresh count after showing: its first tick is a full second later.
    scene.ticker->setActive(true);
    runFor(0.9);
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 99.0f);
    runFor(0.2);
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 98.0f);
}

TEST_F(HudTest, StoppedTimerKeepsItsTextButStillTurnsRed) {
    // Already below 20 at the start, so the colour has to change although no tick ever lowers the
    // value.
    opt.timerVal = 15.0f;
    load();
    scene.timer->Stop = true;
    runFor(3.0);
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 15.0f);
    EXPECT_EQ(scene.timerText->text, "15");
    EXPECT_EQ(scene.timerText->color, (engine::Color{1, 0, 0, 1}));
}

TEST_F(HudTest, RunningOutOfTimeStopsAtZeroFreezesAndOffersExtraTime) {
    opt.timerVal = 2.5f;
    opt.mm_ss = true;
    load();
    // Two ticks leave 0.5; the third would give -0.5 and is held at 0, which is when the offer
    // appears.
    runFor(2.0);
    EXPECT_FALSE(scene.timeOffer->activeSelf());
    runFor(1.0);
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 0.0f);
    EXPECT_EQ(scene.timerText->text, "00:00");
    EXPECT_FLOAT_EQ(timeScale(), GamePlayScript_Handler::kFrozenTimeScale);
    EXPECT_TRUE(scene.timeOffer->activeSelf());
    EXPECT_FALSE(gp().IsGameStarted);
    // No negative time, however long the offer stays up.
    eng().time().timeScale = 1.0f;
    // The time scale was put back by hand, since under the freeze a count that was still running
    // would hardly move and would go unnoticed.
    runFor(3.0);
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 0.0f);
    EXPECT_EQ(scene.timerText->text, "00:00");
}

TEST_F(HudTest, ExtraTimeVideoAddsTheLevelsSecondsAndCountsOn) {
    opt.timerVal = 1.0f;
    load();
    // Set on level 1, the level played when none is stored, and before the video ends, because the
    // seconds are added at that point.
    scene.arch(1).extraTimeSeconds = 45.0f;
    runFor(1.1);
    ASSERT_TRUE(scene.timeOffer->activeSelf());
    press("WatchVideo_Time_Clicked");
    // The press only asks for the video; raising this event stands for its end and brings the
    // reward.
    sdk::services().mediation.raiseRewardedVideoShown();
    EXPECT_FALSE(scene.timeOffer->activeSelf());
    EXPECT_TRUE(gp().IsGameStarted);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 45.0f);
    EXPECT_EQ(scene.timerText->text, "45");
    runFor(1.05);
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 44.0f);
    EXPECT_EQ(scene.timerText->text, "44");
    // Exactly one count runs.
    runFor(1.0);
    // A count left over from before the offer, running beside the new one, would have taken the
    // value below 43.
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 43.0f);
}

TEST_F(HudTest, ExtraTimeBeforeRunningOutAddsWithoutASecondCount) {
    opt.timerVal = 50.0f;
    load();
    runFor(1.05);
    press("WatchVideo_Time_Clicked");
    sdk::services().mediation.raiseRewardedVideoShown();
    // One tick has left 49, and the level's unchanged extra time adds 30 to give 79. The single
    // step to 78 below shows that the running count was kept and no second one started.
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 79.0f);
    runFor(1.0);
    EXPECT_FLOAT_EQ(scene.timer->TimerVal, 78.0f);
}

TEST_F(HudTest, DecliningExtraTimeFailsTheLevelInTheNextFrame) {
    opt.timerVal = 1.0f;
    load();
    runFor(1.1);
    // Declining only raises the failure request, which the controller handles in its next update;
    // hence the check before and after one frame.
    press("SkipButton_Time");
    EXPECT_FALSE(scene.timeOffer->activeSelf());
    EXPECT_FALSE(scene.fail->activeSelf());
    frames(1);
    EXPECT_TRUE(scene.fail->activeSelf());
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

struct ClockCase {
    float minutes, seconds;
    const char* shown;
};

// Needs no engine or scene, as the formatter is a static function that works on its arguments
// alone.
class TimerLabelTest : public ::testing::TestWithParam<ClockCase> {};

// Any timer value makes a label: huge, infinite and NaN values included
// (no narrowing of an out-of-range float, no negation of the lowest long).
TEST_P(TimerLabelTest, FormatsAnyValue) {
    EXPECT_EQ(TimeScript::minutesSeconds(GetParam().minutes, GetParam().seconds), GetParam().shown);
}

// The sign stands outside the two-digit padding, so -1 gives "-01". 1e10 does not fit a 32-bit
// integer and -9.3e18 lies below the 64-bit minimum of about -9.22e18. Infinity is shown as the
// largest finite float, and NaN minutes as 00.
INSTANTIATE_TEST_SUITE_P(
    Values, TimerLabelTest,
    ::testing::Values(ClockCase{2, 39, "02:39"}, ClockCase{0, 5.4f, "00:05"},
                      ClockCase{-1, 30, "-01:30"}, ClockCase{1e10f, 0, "10000000000:00"},
                      ClockCase{-9.3e18f, 0, "-9300000300729368576:00"},
                      ClockCase{std::numeric_limits<float>::infinity(), 0,
                                "340282346638528859811704183484516925440:00"},
                      ClockCase{std::numeric_limits<float>::quiet_NaN(), 1, "00:01"}));

}  // namespace
}  // namespace gametest
