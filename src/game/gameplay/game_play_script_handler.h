#pragma once
// The controller of the gameplay scene (build index 2): level set-up and the
// intro, the driving HUD, pause and scene exits, the level outcome and the
// rewarded-video offers. One instance lives in the scene and publishes itself
// in `gph`; every other behaviour of the scene reaches it only through there.
//
// Scene wiring: the fields below marked "scene" are configured by the scene
// builder and no operation writes them. Buttons bind to the operations by the
// names registered in describe().

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/event.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/render.h"
#include "engine/sequence.h"
#include "engine/ui.h"
#include "game/gameplay/level_architechture.h"
#include "game/gameplay/reward_type.h"

namespace kit {
class VehicleController;
}

class GamePlayScript_Handler : public engine::Behaviour {
    STUNT_BEHAVIOUR(GamePlayScript_Handler)

    // The live controller; set by its creation handler, never cleared.
    static inline engine::Ref<GamePlayScript_Handler> gph;

    // Time scale behind a dialog. Never exactly 0: game-time waits would hang.
    static constexpr float kFrozenTimeScale = 0.00001f;
    static constexpr int kMenuScene = 1;
    static constexpr int kGameplayScene = 2;

    RewardType Videoreward = RewardType::Nos;  // what the next shown video pays

    // Scene: one level object per level number (index = level number; entry
    // 0 may stay empty), each with a LevelArchitechture, all inactive.
    std::vector<engine::Ref<engine::GameObject>> stuntLevels;
    // Scene: one vehicle per vehicle number, each with a kit::VehicleController,
    // all inactive.
    std::vector<engine::Ref<engine::GameObject>> buses;
    engine::Ref<engine::GameObject> pause_dailoug;
    engine::Ref<engine::GameObject> level_fail;
    engine::Ref<engine::GameObject> level_fail_timeOver;  // carried by the scene; never shown
    engine::Ref<engine::GameObject> loadingScreenObject;  // shown for the first 2 s
    engine::Ref<engine::GameObject> WatchVideoDialogue_Revive;
    engine::Ref<engine::GameObject> WatchVideoDialogue_Nos;
    engine::Ref<engine::GameObject> WatchVideoDialogue_Time;
    engine::Ref<engine::GameObject> rate_us_dialoug;
    engine::Ref<engine::GameObject> gp_1, gp_2, gp_3;  // HUD buttons hidden and shown as a group
    // Scene: carries the kit::CameraRig; child 0 is the rain effect, child 0
    // of that carries the rendering engine::Camera.
    engine::Ref<engine::GameObject> mainCamera;
    engine::Ref<engine::GameObject> boostEffect;  // shown while the nitro burns

    bool level_complete_or_fail_event = false;  // outcome latch: the first outcome is final
    bool level_complete_test = false;           // completion request, served by update()
    bool level_fail_test = false;               // failure request, served by update()
    bool IsGameStarted = false;                 // run-in-progress status for other behaviours
    bool isNosActive = false;                   // inside a boost volume: full throttle and boost
    int selectedLevel_Prefs = 1;                // the level being played

    engine::Ref<engine::AudioSource> trainEngine;        // levels 3, 16 and 26
    engine::Ref<engine::AudioSource> haydrolic_lifting;  // during "StartEffect"
    engine::Ref<engine::AudioSource> ambulance;          // from the controls' appearance
    engine::Ref<LevelArchitechture> currentArchitecture;
    engine::Ref<engine::GameObject> controls;  // the driving-controls canvas
    engine::Ref<engine::GameObject> skipbutton;
    engine::Ref<engine::GameObject> tutorialimage;
    engine::Ref<engine::GameObject> latestNos;  // the nitro pick-up collected last
    engine::Ref<engine::Text> Coins;            // completion dialog's coin counter
    // Scene, optional: under the counter, what it counts (the balance) and
    // what this level paid into it.
    engine::Ref<engine::Text> CoinsCaption;
    // Scene, optional: shown for a moment after the free first fall.
    engine::Ref<engine::GameObject> freeRespawnNotice;
    engine::Ref<engine::GameObject> LevelCompleteCanvas;
    // Scene: the countdown's display; the TimeScript sits on or under it.
    engine::Ref<engine::GameObject> timeTicker;
    engine::Ref<engine::GameObject> slowMoButton;
    engine::Ref<engine::GameObject> engineButton;
    engine::Ref<engine::GameObject> KitCanvas;  // carries the kit::MobileControls
    engine::Ref<engine::GameObject> steeringButton, arrowButton, tiltButton;
    bool isGameplay = false;  // scene: vehicles take the rendering camera for their nitro effect
    // Scene: spawn position and rotation per level number, indexed like stuntLevels.
    std::vector<engine::Ref<engine::GameObject>> spawnPos;
    int FailCount = 0;  // falls in this run
    // Scene, per mode (index ModeNo - 1).
    std::vector<std::string> ModeSkyBoxes;
    std::vector<engine::Color> skycolor;
    std::vector<engine::Color> equatorcolr;
    std::vector<engine::Color> groundcolor;
    engine::Ref<engine::GameObject> snowfallParticles;  // switched on in mode 5
    std::vector<std::string> ModeNames;
    bool isCutSceneSkipped = false;

    // The run's clock, in game time: when the engine was started and when
    // the vehicle crossed the finish (-1 until then).
    double drivingStartedAt = -1.0;
    double finishCrossedAt = -1.0;
    // The finish line (or the closing gravity flight) was reached; the first
    // call counts.
    void finishCrossed();
    // Game seconds from the engine start to the finish (to now before it);
    // 0 before the engine start.
    double drivingSeconds() const;

    // ---- start-up ----------------------------------------------------------
    void awake() override;
    void start() override;
    void LightingModified();          // rainy level: switch the rain effect on
    engine::Sequence IntializeBus();  // the intro; the caller starts it
    void SkipButtonClicked();         // the cut-scene's skip button
    void StartEngine();               // the engine-start button

    // ---- driving controls and HUD -----------------------------------------
    void update() override;
    void ArrowsControlsActive();
    void TiltControlsActive();
    void SteeringControlsActive();
    void changeCamera();
    void ResetCarButton();
    void hide_all_game_play_buttons();
    void show_all_game_play_buttons();
    void Ok_dailoug_pressed();     // the gameplay buttons return 2 s of game time later
    void Ok_dailoug_pressedSec();  // click only
    void TutorialOFF();            // ends the tutorial freeze
    // The first fall of a run respawns free; the player is told so briefly
    // (kFreeRespawnNoticeSeconds of real time).
    static constexpr double kFreeRespawnNoticeSeconds = 2.5;
    void showFreeRespawnNotice();

    // ---- pause and scene exits ---------------------------------------------
    void pause_game_play();
    void resume_game_play();
    void restart_game_play();
    void home();
    void SkipButton_Time();  // declines the extra-time offer: fails the level next frame
    void Skip_Dialogue();    // declined revive: fails the level at once

    // ---- level outcome -----------------------------------------------------
    void level_complete_dailoug();
    void level_fail_dailoug();
    void CompleteHandler();  // the completion dialog and its coin count
    void next_button_pressed();
    bool VehiclePriceCheck();  // can the player afford the next locked vehicle?
    void rateUSButton();
    // Only hides the rating dialog. Scene: the dismiss button binds
    // not_now_rate and then CompleteHandler, so the completion dialog and its
    // coins follow whichever way the player leaves the rating.
    void not_now_rate();

    // ---- rewarded-video offers ---------------------------------------------
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void WatchVideo_Revive_Clicked();
    void WatchVideo_Time_Clicked();
    void WatchVideo_Nos_Clicked();
    void WatchVideo_2x_Clicked();
    void TimeReward();
    void WatchVideoSkiped();

    // ---- lookups other behaviours share -----------------------------------
    // The vehicle of GameConstant::vehicleNo (nearest entry when it has none).
    engine::GameObject* currentBus() const;
    kit::VehicleController* currentVehicle() const;
    // The spawn point of the level being played (nearest entry when none).
    engine::GameObject* currentSpawnPoint() const;
    // The rendering camera under mainCamera, or null.
    engine::Camera* renderCamera() const;
    // Name of GameConstant::ModeNo for analytics ("" when none is configured).
    std::string modeName() const;

  private:
    engine::Sequence loadScreenDisplay();
    void TrainEngine();
    engine::Sequence disable_game_play_buttons_on_start(float disable_time);
    engine::Sequence delayedTimeScaler_Pause();
    engine::Sequence adjustTimeScele();
    engine::Sequence starsCalculate();
    engine::Sequence delayedTimeScaler_CompleteFail();
    void Calculete(int coins);
    // Tells the outcome's subscribers how the run ended; once per run, as
    // the outcome latch allows.
    void raiseOutcome(bool completed);
    void RewardedVideoComplete1();
    void After_WatchVideoNos();
    void After_WatchVideo_2x();

    bool hasCutScene() const;
    void clickSound() const;
    void setListenerEnabled(bool on) const;
    void requestRewardedVideo(RewardType reward, const char* event);
    // Counts `coins` up by `reward` over `seconds` of game time.
    void startCoinCount(int reward, float seconds);
    // Ends an unfinished count at its target, so leaving early loses nothing.
    void settleCoinCount();

    std::vector<int> VehiclePrices{0, 3000, 5000, 8000, 10000, 15000, 20000};
    bool CheckBike = false;
    int coins = 0;
    int delay = 0;

    std::vector<std::uint64_t> pendingPauseFreezes_;
    std::uint64_t coinTween_ = 0;
    int coinTarget_ = 0;
    int rewardCounted_ = 0;  // what this level's counts paid in, for CoinsCaption
    std::uint64_t freeRespawnNoticeHide_ = 0;
    engine::Sequence hideFreeRespawnNotice();
    bool completionShown_ = false;
    engine::Subscription rewardedSubscription_;  // while enabled
};
