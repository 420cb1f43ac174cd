/*
 * Sets up a gameplay run and carries it from scene load to the moment the player drives. awake()
 * publishes the controller, pulls the stored mode, level and vehicle numbers onto entries the
 * scene has, activates the level object and applies the mode's environment. start() relies on
 * those results: it runs either the level's cut-scene or IntializeBus() directly, and the
 * cut-scene, played out or skipped, also leads to IntializeBus(). That intro places the vehicle
 * and reveals the controls. StartEngine() then starts the run's clock, which finishCrossed() stops
 * and drivingSeconds() reads.
 */
#include "game/gameplay/game_play_script_handler.h"

#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/core/game_constant.h"
#include "game/core/pref_keys.h"
#include "game/gameplay/game_kit_extensions.h"
#include "game/gameplay/game_play_internal.h"
#include "game/services/ads_utility.h"
#include "game/services/custom_analytics.h"
#include "kit/camera_rig.h"
#include "kit/vehicle_controller.h"
#include "kit/vehicle_effects.h"
#include "sdk/services.h"

using gameplay::setActive;
using gameplay::soundManager;

// The strings are the contract: scene buttons and the repeating invoke in start() find an
// operation by this text, so renaming a C++ method is harmless while changing its string breaks
// the binding.
void GamePlayScript_Handler::describe(engine::ClassBuilder<GamePlayScript_Handler>& c) {
    // Start-up.
    c.op("LightingModified", &GamePlayScript_Handler::LightingModified);
    c.op("SkipButtonClicked", &GamePlayScript_Handler::SkipButtonClicked);
    c.op("StartEngine", &GamePlayScript_Handler::StartEngine);
    c.op("TrainEngine", &GamePlayScript_Handler::TrainEngine);  // repeating invoke
    // Controls and HUD.
    c.op("ArrowsControlsActive", &GamePlayScript_Handler::ArrowsControlsActive);
    c.op("TiltControlsActive", &GamePlayScript_Handler::TiltControlsActive);
    c.op("SteeringControlsActive", &GamePlayScript_Handler::SteeringControlsActive);
    c.op("changeCamera", &GamePlayScript_Handler::changeCamera);
    c.op("ResetCarButton", &GamePlayScript_Handler::ResetCarButton);
    c.op("hide_all_game_play_buttons", &GamePlayScript_Handler::hide_all_game_play_buttons);
    c.op("show_all_game_play_buttons", &GamePlayScript_Handler::show_all_game_play_buttons);
    c.op("Ok_dailoug_pressed", &GamePlayScript_Handler::Ok_dailoug_pressed);
    c.op("Ok_dailoug_pressedSec", &GamePlayScript_Handler::Ok_dailoug_pressedSec);
    c.op("TutorialOFF", &GamePlayScript_Handler::TutorialOFF);
    // Pause and exits.
    c.op("pause_game_play", &GamePlayScript_Handler::pause_game_play);
    c.op("resume_game_play", &GamePlayScript_Handler::resume_game_play);
    c.op("restart_game_play", &GamePlayScript_Handler::restart_game_play);
    c.op("home", &GamePlayScript_Handler::home);
    c.op("SkipButton_Time", &GamePlayScript_Handler::SkipButton_Time);
    c.op("Skip_Dialogue", &GamePlayScript_Handler::Skip_Dialogue);
    // Outcome.
    c.op("level_complete_dailoug", &GamePlayScript_Handler::level_complete_dailoug);
    c.op("level_fail_dailoug", &GamePlayScript_Handler::level_fail_dailoug);
    c.op("CompleteHandler", &GamePlayScript_Handler::CompleteHandler);
    c.op("next_button_pressed", &GamePlayScript_Handler::next_button_pressed);
    c.op("VehiclePriceCheck", &GamePlayScript_Handler::VehiclePriceCheck);
    c.op("rateUSButton", &GamePlayScript_Handler::rateUSButton);
    c.op("not_now_rate", &GamePlayScript_Handler::not_now_rate);
    // Rewarded-video offers.
    c.op("WatchVideo_Revive_Clicked", &GamePlayScript_Handler::WatchVideo_Revive_Clicked);
    c.op("WatchVideo_Time_Clicked", &GamePlayScript_Handler::WatchVideo_Time_Clicked);
    c.op("WatchVideo_Nos_Clicked", &GamePlayScript_Handler::WatchVideo_Nos_Clicked);
    c.op("WatchVideo_2x_Clicked", &GamePlayScript_Handler::WatchVideo_2x_Clicked);
    c.op("TimeReward", &GamePlayScript_Handler::TimeReward);
    c.op("WatchVideoSkiped", &GamePlayScript_Handler::WatchVideoSkiped);

    c.field("Videoreward", &GamePlayScript_Handler::Videoreward);
    c.field("level_complete_or_fail_event", &GamePlayScript_Handler::level_complete_or_fail_event);
    c.field("level_complete_test", &GamePlayScript_Handler::level_complete_test);
    c.field("level_fail_test", &GamePlayScript_Handler::level_fail_test);
    c.field("IsGameStarted", &GamePlayScript_Handler::IsGameStarted);
    c.field("isNosActive", &GamePlayScript_Handler::isNosActive);
    c.field("selectedLevel_Prefs", &GamePlayScript_Handler::selectedLevel_Prefs);
    c.field("isGameplay", &GamePlayScript_Handler::isGameplay);
    c.field("FailCount", &GamePlayScript_Handler::FailCount);
    c.field("isCutSceneSkipped", &GamePlayScript_Handler::isCutSceneSkipped);
    c.field("CheckBike", &GamePlayScript_Handler::CheckBike);
    c.field("coins", &GamePlayScript_Handler::coins);
    c.field("delay", &GamePlayScript_Handler::delay);
}

// ---- lookups ---------------------------------------------------------------

engine::GameObject* GamePlayScript_Handler::currentBus() const {
    // Vehicle numbers count from 0, so 0 is the lowest index allowed. The result is null when
    // there is no entry to pick or when the picked entry is empty, and callers have to check for
    // it.
    auto index = gameplay::nearestEntry(buses.size(), GameConstant::vehicleNo, 0, "buses");
    return index ? buses[*index].get() : nullptr;
}

kit::VehicleController* GamePlayScript_Handler::currentVehicle() const {
    engine::GameObject* bus = currentBus();
    return bus ? bus->getComponent<kit::VehicleController>() : nullptr;
}

engine::GameObject* GamePlayScript_Handler::currentSpawnPoint() const {
    // Uses the level number as index, like stuntLevels. The lowest usable index comes from the
    // list itself, because entry 0 may be left empty.
    auto index = gameplay::nearestEntry(spawnPos.size(), selectedLevel_Prefs,
                                        gameplay::firstLevelIndex(spawnPos), "spawnPos");
    return index ? spawnPos[*index].get() : nullptr;
}

// Finds the camera purely by position in the hierarchy: first child of the rig, then first child
// of that. Inserting another object ahead of either one in the scene makes this return null or a
// different camera.
engine::Camera* GamePlayScript_Handler::renderCamera() const {
    engine::GameObject* rig = mainCamera.get();
    engine::GameObject* rain = rig ? rig->child(0) : nullptr;
    engine::GameObject* cam = rain ? rain->child(0) : nullptr;
    return cam ? cam->getComponent<engine::Camera>() : nullptr;
}

std::string GamePlayScript_Handler::modeName() const {
    // With no entry for the mode the name is empty, so an event built from it simply ends in its
    // underscore, as in "User_Started_LevelNo_4_".
    const std::string* name = gameplay::modeEntry(ModeNames, GameConstant::ModeNo, "ModeNames");
    return name ? *name : std::string();
}

bool GamePlayScript_Handler::hasCutScene() const {
    // A run without a level object counts as having no cut-scene, so IntializeBus() still goes
    // through its timed waits, only without a lift animation.
    const LevelArchitechture* arch = currentArchitecture.get();
    return arch && arch->containsCutScene;
}

void GamePlayScript_Handler::clickSound() const {
    SoundManager_Script::clickIfPresent();
}

void GamePlayScript_Handler::setListenerEnabled(bool on) const {
    if (SoundManager_Script* sm = soundManager())
        if (engine::AudioListener* listener = sm->listener())
            listener->setEnabled(on);
}

// ---- start-up --------------------------------------------------------------

void GamePlayScript_Handler::awake() {
    // Set before the level object is activated below, so that behaviours waking with the level can
    // already reach the controller.
    gph = this;
    installGameKitExtensions();
    engine::Engine& e = engine();

    // Stored numbers with no entry read as the nearest one, here and for every
    // later reader (the garage opens on GameConstant::vehicleNo).
    if (auto mode =
            GameConstant::nearestNumber(GameConstant::ModeNo, 1, static_cast<int>(ModeNames.size()),
                                        "GamePlayScript_Handler: ModeNames"))
        GameConstant::ModeNo = *mode;
    selectedLevel_Prefs = GameConstant::levelToPlay();
    GameConstant::replayLevel = 0;
    // The level after the last one (restart after completing it) or an old
    // save: play the nearest level that exists.
    if (auto level = gameplay::nearestEntry(stuntLevels.size(), selectedLevel_Prefs,
                                            gameplay::firstLevelIndex(stuntLevels), "stuntLevels"))
        selectedLevel_Prefs = static_cast<int>(*level);
    FailCount = 0;

    // Logged after the corrections above, so the event names the level and mode that are really
    // played rather than the stored numbers.
    if (GameConstant::selectedMode == 0)
        CustomAnalytics::logDesignEvent("User_Started_LevelNo_" +
                                        std::to_string(selectedLevel_Prefs) + "_" + modeName());

    if (SoundManager_Script* sm = soundManager()) {
        sm->playMusic_Sound(sm->gpSound, 0.5f);
        setListenerEnabled(false);
        if (engine::AudioSource* music = sm->musicSource())
            music->loop = true;
    }

    engine::debugLog("GamePlayScript_Handler: gameplay scene started");
    AdsUtility::showBanner();
    AdsUtility::hideBigBanner();
    AdsUtility::hideNativeAd();
    engine::debugLog("GamePlayScript_Handler: level " + std::to_string(selectedLevel_Prefs));

    // A previous scene may have left the game frozen.
    e.time().timeScale = 1.0f;
    e.prefs().setInt(keys::ChartBoastPart, 1);

    // The range is checked again because an empty stuntLevels gives no nearest entry and leaves
    // selectedLevel_Prefs at its stored value. When this block is skipped, currentArchitecture is
    // not set here, and the later steps take their path for a run without a level.
    if (GameConstant::selectedMode == 0 && selectedLevel_Prefs >= 0 &&
        static_cast<std::size_t>(selectedLevel_Prefs) < stuntLevels.size()) {
        if (engine::GameObject* level = stuntLevels[selectedLevel_Prefs].get()) {
            level->setActive(true);
            currentArchitecture = level->getComponent<LevelArchitechture>();
        }
    }

    // Mode environment.
    const int modeNo = GameConstant::ModeNo;
    // Mode numbers start at 1 and the lists at 0, so mode 5 reads entry 4. Each list is looked up
    // separately: a missing entry leaves just that render setting as it was.
    if (const std::string* sky = gameplay::modeEntry(ModeSkyBoxes, modeNo, "ModeSkyBoxes"))
        e.renderSettings().skybox = *sky;
    if (const engine::Color* c = gameplay::modeEntry(skycolor, modeNo, "skycolor"))
        e.renderSettings().ambientSkyColor = *c;
    if (const engine::Color* c = gameplay::modeEntry(equatorcolr, modeNo, "equatorcolr"))
        e.renderSettings().ambientEquatorColor = *c;
    if (const engine::Color* c = gameplay::modeEntry(groundcolor, modeNo, "groundcolor"))
        e.renderSettings().ambientGroundColor = *c;
    if (modeNo == 5)
        setActive(snowfallParticles, true);

    // Has to be settled before start(), which looks the vehicle up through currentBus(). With
    // seven vehicles configured and a stored number of 9, vehicleNo becomes 6.
    GameConstant::vehicleNo = e.prefs().getInt(keys::selectedCar, 0);
    if (auto vehicle = gameplay::nearestEntry(buses.size(), GameConstant::vehicleNo, 0, "buses"))
        GameConstant::vehicleNo = static_cast<int>(*vehicle);

    startSequence(loadScreenDisplay());
    // Needs currentArchitecture from above to know whether the level is rainy.
    LightingModified();

    // Smaller devices draw less and not as far.
    const bool lowMemory = e.device().systemMemoryMB < 2049;
    // The limit is exclusive at 2049, so a device reporting 2048 MB gets quality level 0 and a far
    // plane of 350, and one reporting 2049 MB gets level 2 and 500.
    e.setQualityLevel(lowMemory ? 0 : 2);
    if (engine::Camera* cam = renderCamera())
        cam->farClipPlane = lowMemory ? 350.0f : 500.0f;

    // These counters live outside this object, so each run has to put them back to their starting
    // values itself.
    GameConstant::respawnCount = 1;
    GameConstant::nosCount = 0;
}

void GamePlayScript_Handler::LightingModified() {
    // Only ever switches the rain on; a dry level leaves the object in whatever state the scene
    // gave it.
    const LevelArchitechture* arch = currentArchitecture.get();
    if (!arch || !arch->isRain)
        return;
    if (engine::GameObject* rig = mainCamera.get())
        if (engine::GameObject* rain = rig->child(0))
            rain->setActive(true);
}

engine::Sequence GamePlayScript_Handler::loadScreenDisplay() {
    setActive(loadingScreenObject, true);
    // Game time, so this depends on awake() having put the time scale back to 1 first. At the
    // frozen scale of 0.00001 the two seconds would last 200,000 real seconds.
    co_await engine::WaitGame{2.0};
    setActive(loadingScreenObject, false);
}

void GamePlayScript_Handler::start() {
    // The engine's start sound and the vehicle's own sounds (which start
    // when it first drives) are made while the intro plays, not in the
    // frames the player starts the engine in.
    if (SoundManager_Script* sm = soundManager())
        engine().audio().prepare(sm->carStart);
    if (kit::VehicleController* v = currentVehicle())
        if (auto* fx = v->gameObject().getComponent<kit::VehicleEffects>())
            for (const engine::ClipPtr& clip :
                 {fx->engineClip, fx->squealClip, fx->windClip, fx->thumpClip})
                engine().audio().prepare(clip);
    // Only one branch may start the intro here, since the cut-scene starts IntializeBus() itself
    // when it ends and the skip button does so when it is cut short.
    if (LevelArchitechture* arch = currentArchitecture.get(); arch && arch->containsCutScene) {
        startSequence(arch->cutSceneInitilized());
    } else {
        engine::debugLog("GamePlayScript_Handler: no cut-scene, starting the intro");
        startSequence(IntializeBus());
    }
    if (LevelArchitechture* arch = currentArchitecture.get())
        setActive(arch->directional_light, true);

    // The sound first plays after ten seconds and then every ten. The name must match the one
    // registered in describe().
    if (selectedLevel_Prefs == 3 || selectedLevel_Prefs == 16 || selectedLevel_Prefs == 26)
        invokeRepeating("TrainEngine", 10.0, 10.0);
}

// Without a cut-scene the controls appear after 2 + 5 = 7 real seconds. With one, neither wait is
// reached and the whole body runs in one go, so the vehicle and the controls are ready as soon as
// the cut-scene ends or is skipped.
engine::Sequence GamePlayScript_Handler::IntializeBus() {
    // Another behaviour may own this sequence; the controller may go first.
    engine::Ref<GamePlayScript_Handler> self(this);
    // Picked once and held as a Ref, so the steps after the wait work on the same vehicle and can
    // tell if it has gone meanwhile.
    engine::Ref<engine::GameObject> bus = currentBus();
    if (engine::GameObject* v = bus.get()) {
        // The vehicle is placed before it is activated, so it never wakes at its old position.
        // Without a spawn point it keeps the pose it has in the scene.
        if (engine::GameObject* spawn = currentSpawnPoint()) {
            v->transform.setPosition(spawn->transform.position());
            v->transform.setEulerAngles(spawn->transform.eulerAngles());
        }
        v->setActive(true);
    }

    // Real time: a tutorial freeze must not hold the intro back.
    if (!hasCutScene()) {
        // After each wait the controller may have been destroyed, so self must be tested before
        // any member is touched again.
        co_await engine::WaitReal{2.0};
        if (!self)
            co_return;
    }

    setActive(mainCamera, true);
    if (engine::GameObject* rigObject = mainCamera.get())
        if (auto* rig = rigObject->getComponent<kit::CameraRig>())
            if (engine::GameObject* v = bus.get())
                rig->setPlayerVehicle(*v);

    if (!hasCutScene()) {
        if (engine::AudioSource* lift = haydrolic_lifting.get())
            lift->play();
        // Taken before the wait as a Ref of its own, so the cleanup afterwards does not depend on
        // the level object still being there.
        engine::Ref<engine::Animation> anim =
            currentArchitecture ? currentArchitecture->startAnim : engine::Ref<engine::Animation>();
        if (engine::Animation* a = anim.get())
            a->play("StartEffect");
        co_await engine::WaitReal{5.0};
        if (!self)
            co_return;
        if (engine::AudioSource* lift = haydrolic_lifting.get())
            lift->stop();
        // The lift has done its work: the first grandchild of the animated object is hidden. It is
        // found by position, so the order of the children in the level matters.
        if (engine::Animation* a = anim.get())
            if (engine::GameObject* first = a->gameObject().child(0))
                if (engine::GameObject* platform = first->child(0))
                    platform->setActive(false);
    }

    if (engine::AudioSource* siren = ambulance.get())
        siren->play();
    // cutSceneInitilized() shows this button, and a cut-scene that plays to its end has nothing
    // else to hide it.
    setActive(skipbutton, false);
    setActive(controls, true);
}

void GamePlayScript_Handler::SkipButtonClicked() {
    // The cut-scene sequence is still waiting and reads this flag when it resumes; without it the
    // intro would run a second time and put the vehicle back on its spawn point. Until then it may
    // go on switching shots, unseen under the root deactivated below.
    isCutSceneSkipped = true;
    startSequence(IntializeBus());
    if (LevelArchitechture* arch = currentArchitecture.get())
        setActive(arch->cutscene, false);
    setActive(skipbutton, false);
}

void GamePlayScript_Handler::StartEngine() {
    // Pressing the button again keeps the first start time, so the run cannot be shortened that
    // way.
    if (drivingStartedAt < 0.0)
        drivingStartedAt = engine().time().time;
    if (kit::VehicleController* v = currentVehicle())
        v->canControl = true;
    if (SoundManager_Script* sm = soundManager())
        sm->CarStartSound();
    setActive(engineButton, false);
    setActive(controls, true);
}

void GamePlayScript_Handler::finishCrossed() {
    // A finish reported before the engine start is ignored, which keeps drivingSeconds() from
    // going negative.
    if (drivingStartedAt >= 0.0 && finishCrossedAt < 0.0)
        finishCrossedAt = engine().time().time;
}

double GamePlayScript_Handler::drivingSeconds() const {
    if (drivingStartedAt < 0.0)
        return 0.0;
    // Started at 12.0 and finished at 57.5 gives 45.5 from then on; asked at 30.0, before the
    // finish, it gives 18.0. Since this is game time, a minute behind a frozen dialog adds only
    // about 0.0006 seconds.
    const double end = finishCrossedAt >= 0.0 ? finishCrossedAt : engine().time().time;
    return end - drivingStartedAt;
}

void GamePlayScript_Handler::TrainEngine() {
    if (engine::AudioSource* train = trainEngine.get())
        train->play();
}
