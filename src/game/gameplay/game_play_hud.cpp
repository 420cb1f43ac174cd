// The driving HUD, pause and the scene exits of the gameplay controller.

#include "engine/engine.h"
#include "engine/log.h"
#include "game/core/game_constant.h"
#include "game/gameplay/game_play_internal.h"
#include "game/gameplay/game_play_script_handler.h"
#include "game/services/ads_utility.h"
#include "game/services/custom_analytics.h"
#include "kit/camera_rig.h"
#include "kit/mobile_controls.h"
#include "kit/vehicle_controller.h"
#include "sdk/services.h"

using gameplay::setActive;
using gameplay::soundManager;

namespace {

// Null when the canvas is not wired or carries no MobileControls; the mode methods then still
// switch their buttons.
kit::MobileControls* mobileControls(const engine::Ref<engine::GameObject>& canvas) {
    engine::GameObject* o = canvas.get();
    return o ? o->getComponent<kit::MobileControls>() : nullptr;
}

}  // namespace

// ---- per-frame step --------------------------------------------------------

void GamePlayScript_Handler::update() {
    if (engine().input().backKeyDown())
        pause_game_play();
    // Completion first: with both requests in one frame the latch then
    // turns the failure away.
    if (level_complete_test) {
        // Cleared before the call, so one request leads to one call.
        level_complete_test = false;
        level_complete_dailoug();
    }
    if (level_fail_test) {
        level_fail_test = false;
        level_fail_dailoug();
    }
}

// ---- control modes ---------------------------------------------------------
// Only the next mode of the cycle arrows → tilt → steering is offered.

void GamePlayScript_Handler::ArrowsControlsActive() {
    if (kit::MobileControls* mc = mobileControls(KitCanvas))
        mc->changeController(kit::MobileControls::kArrows);
    setActive(arrowButton, false);
    setActive(steeringButton, false);
    setActive(tiltButton, true);
}

void GamePlayScript_Handler::TiltControlsActive() {
    clickSound();
    if (kit::MobileControls* mc = mobileControls(KitCanvas))
        mc->changeController(kit::MobileControls::kTilt);
    setActive(arrowButton, false);
    setActive(steeringButton, true);
    setActive(tiltButton, false);
}

void GamePlayScript_Handler::SteeringControlsActive() {
    clickSound();
    if (kit::MobileControls* mc = mobileControls(KitCanvas))
        mc->changeController(kit::MobileControls::kSteeringWheel);
    setActive(arrowButton, true);
    setActive(steeringButton, false);
    setActive(tiltButton, false);
}

void GamePlayScript_Handler::changeCamera() {
    if (engine::GameObject* o = mainCamera.get())
        if (auto* rig = o->getComponent<kit::CameraRig>())
            rig->nextCameraMode();
}

void GamePlayScript_Handler::ResetCarButton() {
    if (kit::VehicleController* v = currentVehicle())
        v->reset();
}

void GamePlayScript_Handler::hide_all_game_play_buttons() {
    setActive(gp_1, false);
    setActive(gp_2, false);
    setActive(gp_3, false);
}

void GamePlayScript_Handler::show_all_game_play_buttons() {
    setActive(gp_1, true);
    setActive(gp_2, true);
    setActive(gp_3, true);
}

void GamePlayScript_Handler::Ok_dailoug_pressed() {
    clickSound();
    startSequence(disable_game_play_buttons_on_start(2.0f));
}

// Hides nothing, despite its name: it waits and then shows the three button groups. The wait
// follows game time, so a slowed clock stretches it.
engine::Sequence GamePlayScript_Handler::disable_game_play_buttons_on_start(float disable_time) {
    co_await engine::WaitGame{disable_time};
    show_all_game_play_buttons();
}

void GamePlayScript_Handler::Ok_dailoug_pressedSec() {
    clickSound();
}

void GamePlayScript_Handler::TutorialOFF() {
    setActive(tutorialimage, false);
    // The clock returns to full speed even when no tutorial image is wired.
    engine().time().timeScale = 1.0f;
}

void GamePlayScript_Handler::showFreeRespawnNotice() {
    if (!freeRespawnNotice)
        return;
    setActive(freeRespawnNotice, true);
    // A second showing keeps it up for its own full time.
    if (freeRespawnNoticeHide_ != 0)
        stopSequence(freeRespawnNoticeHide_);
    // The id is kept while the hide is pending, so that a second showing can stop it and start a
    // fresh wait.
    freeRespawnNoticeHide_ = startSequence(hideFreeRespawnNotice());
}

engine::Sequence GamePlayScript_Handler::hideFreeRespawnNotice() {
    // Real time, so the notice also goes away while the game clock is frozen.
    co_await engine::WaitReal{kFreeRespawnNoticeSeconds};
    setActive(freeRespawnNotice, false);
    // Zero means no hide is pending; without this the next showing would try to stop a sequence
    // that has already ended.
    freeRespawnNoticeHide_ = 0;
}

// ---- pause -----------------------------------------------------------------

void GamePlayScript_Handler::pause_game_play() {
    if (SoundManager_Script* sm = soundManager()) {
        sm->buttonClickSound();
        sm->gp_Sound_Stop();
    }
    setActive(timeTicker, false);
    CustomAnalytics::logDesignEvent("pause_game_play_Clicked");
    // Each pause queues its own freeze, and the back key can pause again before the first one has
    // run. The ids are therefore collected in a list, so that a resume can cancel them all.
    if (std::uint64_t id = startSequence(delayedTimeScaler_Pause()))
        pendingPauseFreezes_.push_back(id);
    setActive(pause_dailoug, true);
}

engine::Sequence GamePlayScript_Handler::delayedTimeScaler_Pause() {
    engine::debugLog("GamePlayScript_Handler: pause, interstitial 3");
    AdsUtility::showAd(3);
    // Game time: the clock keeps running for half a second after the ad request, and a resume in
    // that span stops this sequence before it reaches the freeze.
    co_await engine::WaitGame{0.5};
    engine().time().timeScale = kFrozenTimeScale;
}

void GamePlayScript_Handler::resume_game_play() {
    if (SoundManager_Script* sm = soundManager()) {
        sm->buttonClickSound();
        sm->gp_Sound_Resume();
    }
    show_all_game_play_buttons();
    // A resume within half a second of the pause: its freeze is still
    // pending and would stop the running game behind no dialog.
    for (std::uint64_t id : pendingPauseFreezes_)
        stopSequence(id);
    // Freezes that have already run are still listed until this point, so the loop above also
    // passes ids of finished sequences to stopSequence.
    pendingPauseFreezes_.clear();
    engine().time().timeScale = 1.0f;
    setActive(pause_dailoug, false);
    AdsUtility::hideNativeAd();
}

// ---- scene exits -----------------------------------------------------------

void GamePlayScript_Handler::restart_game_play() {
    // The reward is paid in small steps by a tween that the scene load would cut short; settling
    // first stores the whole sum.
    settleCoinCount();
    clickSound();
    AdsUtility::hideNativeAd();
    // Pause, completion and failure can all leave the clock frozen, so normal speed is restored
    // before the scene loads again.
    engine().time().timeScale = 1.0f;
    CustomAnalytics::logDesignEvent("Restrat_Clicked");
    // Both outcome dialogs switch the listener off, so each exit switches it back on.
    setListenerEnabled(true);
    // A restart plays this level again. After a completion "Selected_level"
    // already holds the next one; it stays stored as it is.
    GameConstant::replayLevel = selectedLevel_Prefs;
    // The reloaded scene asks GameConstant::levelToPlay. After finishing level 3 the store holds 4
    // but replayLevel is 3, so level 3 plays again.
    engine().loadScene(engine().activeSceneIndex());
}

void GamePlayScript_Handler::home() {
    settleCoinCount();
    clickSound();
    engine().time().timeScale = 1.0f;
    // These two globals outlive the scene: screenNo 0 opens the main menu instead of the garage,
    // and clearing replayLevel lets the stored level play next.
    GameConstant::screenNo = 0;
    GameConstant::replayLevel = 0;
    AdsUtility::hideNativeAd();
    CustomAnalytics::logDesignEvent("Return_Home");
    setListenerEnabled(true);
    engine().loadScene(kMenuScene);
}

// Started after a doubled reward: the clock runs for two seconds, long enough for the 1.2 second
// coin count, and then freezes again behind the completion dialog.
engine::Sequence GamePlayScript_Handler::adjustTimeScele() {
    engine().time().timeScale = 1.0f;
    co_await engine::WaitGame{2.0};
    engine().time().timeScale = kFrozenTimeScale;
}

void GamePlayScript_Handler::SkipButton_Time() {
    setActive(WatchVideoDialogue_Time, false);
    // Leaves the failure to the next update, where a completion requested in the same frame takes
    // precedence. Skip_Dialogue below fails the level at once instead.
    level_fail_test = true;
}

void GamePlayScript_Handler::Skip_Dialogue() {
    level_fail_dailoug();
}
