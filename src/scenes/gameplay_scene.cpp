// Scene 2, the gameplay scene: the controller with every dialog, button,
// label and HUD object under its field name, one level object per level,
// the vehicles, the camera rig, the timer, the rating dialog and the kit's
// controls.

#include <algorithm>
#include <memory>
#include <string>

#include "engine/physics/colliders.h"
#include "engine/render.h"
#include "game/core/game_constant.h"
#include "game/core/pref_keys.h"
#include "game/gameplay/game_play_script_handler.h"
#include "game/gameplay/look_camera.h"
#include "game/gameplay/rate_system.h"
#include "game/gameplay/time_script.h"
#include "game/records/run_records.h"
#include "game/settings/game_settings.h"
#include "game/settings/player_settings.h"
#include "kit/camera_rig.h"
#include "kit/mobile_controls.h"
#include "scenes/foundation.h"
#include "scenes/scene_behaviours.h"
#include "scenes/scenes.h"
#include "scenes/track_builder.h"
#include "scenes/vehicle_builder.h"
#include "scenes/vehicle_models.h"
#include "scenes/widgets.h"

namespace scenes {

namespace {

using engine::GameObject;
// Component name passed to `binding` along with `ctl`. The buttons are built before the controller
// component is added to `ctl`, so a binding can only carry the object and this name, not the
// component itself. The name has to stay in step with the class added in `buildGameplayScene`.
constexpr const char* kGp = "GamePlayScript_Handler";

// Makes an object without a parent that holds one audio source, and hands back a reference to the
// source so the controller can use it directly. Playback is not started here.
engine::Ref<engine::AudioSource> soundSource(engine::Engine& e, const char* name,
                                             const engine::AudioClip& clip, bool loop) {
    auto& source = e.createObject(name).addComponent<engine::AudioSource>();
    // The source shares ownership of its own `AudioClip` object, made from the one in the assets,
    // so it does not point into the asset tables.
    source.clip = std::make_shared<const engine::AudioClip>(clip);
    source.loop = loop;
    return source;
}

// Scratch list of what the canvas builders make, filled in step by step and then copied field by
// field into the controller and RunRecords. It owns nothing and lives only as long as
// `buildGameplayScene` runs, so keep the pointers in it, never a pointer to the struct. A field
// stays null until its builder has run, which makes the order of the builders matter.
struct Hud {
    GameObject* controls = nullptr;
    GameObject* ticker = nullptr;
    GameObject* gp[3] = {};
    GameObject *engineButton = nullptr, *slowMo = nullptr, *kitCanvas = nullptr;
    GameObject *arrow = nullptr, *tilt = nullptr, *steering = nullptr;
    GameObject *boost = nullptr, *skip = nullptr, *tutorial = nullptr, *loading = nullptr;
    GameObject *pause = nullptr, *fail = nullptr, *timeOver = nullptr;
    GameObject *revive = nullptr, *timeOffer = nullptr, *nosOffer = nullptr, *help = nullptr;
    GameObject* complete = nullptr;
    engine::Text *coins = nullptr, *coinsCaption = nullptr;
    GameObject* respawnNotice = nullptr;
    engine::Text *recordTime = nullptr, *recordMedal = nullptr, *recordNext = nullptr;
    engine::Image* medalImage = nullptr;
    GameObject* rate = nullptr;
};

// The driving-controls canvas: timer, engine start, the three gameplay
// buttons, control-mode selectors and the kit's mobile controls.
void buildControls(engine::Engine& e, GameObject& canvas, GameObject& ctl, const LevelData& level,
                   Hud& h) {
    // Parent of the whole driving HUD, created inactive: nothing under it shows until this node is
    // switched on, whatever the active state of the single buttons.
    h.controls = &node(e, "controls", &canvas, false);
    GameObject* c = h.controls;

    h.ticker = &node(e, "timeTicker", c);
    auto& timerText = h.ticker->addComponent<engine::Text>();
    timerText.rect = {860, 30, 200, 80};
    timerText.fontSize = 64;
    // The countdown sits on the same object as its label, so hiding `timeTicker` takes both away.
    // Start value and display format come from the level being played, not from a fixed default.
    auto& timer = h.ticker->addComponent<TimeScript>();
    timer.TimerText = &timerText;
    timer.TimerVal = level.timerStart;
    timer.mm_ss = level.timerMinutesSeconds;

    // Bottom centre, clear of the pedals and the steering: the first thing
    // to press. Enter, Space or the throttle press it too.
    engine::Button& start = button(e, "engineButton", c, {760, 800, 400, 170}, "START",
                                   {clickSound(), binding(&ctl, kGp, "StartEngine")});
    start.keys = engine::Button::kConfirmKey | engine::Button::kThrottleKey;
    h.engineButton = &start.gameObject();
    engine::Button& pause =
        button(e, "gp_1", c, {40, 30, 120, 120}, "II", {binding(&ctl, kGp, "pause_game_play")});
    pause.keys = engine::Button::kPauseKey;
    // The slots follow the button names shifted by one: `gp[0]` is `gp_1` (pause), `gp[1]` is
    // `gp_2` (camera) and `gp[2]` is `gp_3` (reset). The controller's fields are filled from them
    // in that order.
    h.gp[0] = &pause.gameObject();
    h.gp[1] = &button(e, "gp_2", c, {180, 30, 120, 120}, "CAM",
                      {clickSound(), binding(&ctl, kGp, "changeCamera")})
                   .gameObject();
    h.gp[2] = &button(e, "gp_3", c, {320, 30, 120, 120}, "RESET",
                      {clickSound(), binding(&ctl, kGp, "ResetCarButton")})
                   .gameObject();
    // The kit starts on arrows: only the next mode, tilt, is offered.
    // Choosing arrows is the one selector that plays no click.
    h.arrow = &button(e, "arrowButton", c, {1760, 30, 120, 120}, "ARROWS",
                      {binding(&ctl, kGp, "ArrowsControlsActive")})
                   .gameObject();
    // The three mode selectors share one rectangle, so at most one may be active at a time or they
    // would lie on top of each other. Arrows and steering are therefore switched off here and tilt
    // is left on.
    h.arrow->setActive(false);
    h.tilt = &button(e, "tiltButton", c, {1760, 30, 120, 120}, "TILT",
                     {binding(&ctl, kGp, "TiltControlsActive")})
                  .gameObject();
    h.steering = &button(e, "steeringButton", c, {1760, 30, 120, 120}, "WHEEL",
                         {binding(&ctl, kGp, "SteeringControlsActive")})
                      .gameObject();
    h.steering->setActive(false);
    // A plain picture, not a button: no operation is bound to it here, and the controller receives
    // the object as `slowMoButton`.
    h.slowMo = &panel(e, "slowMoButton", c, {1620, 30, 120, 120}, "nitro_ready");
    h.kitCanvas = &node(e, "KitCanvas", c);
    h.kitCanvas->addComponent<kit::MobileControls>();
}

// Builds what lies over the play view. These hang on the canvas and not on `controls`, so they can
// be shown while the driving HUD is switched off. All of them start hidden.
void buildOverlays(engine::Engine& e, GameObject& canvas, GameObject& ctl, Hud& h) {
    h.boost = &panel(e, "boostEffect", &canvas, {0, 0, 1920, 1080}, "speed_lines", false);
    h.skip = &button(e, "skipbutton", &canvas, {1640, 940, 240, 100}, "SKIP",
                     {clickSound(), binding(&ctl, kGp, "SkipButtonClicked")})
                  .gameObject();
    h.skip->setActive(false);

    // Up for a moment after the free first fall, under the HUD's top row.
    h.respawnNotice =
        &panel(e, "FreeRespawnNotice", &canvas, {510, 190, 900, 100}, "lock_panel", false);
    text(e, "FreeRespawnText", h.respawnNotice, {530, 200, 860, 80},
         "Free respawn! The next fall costs a video.", 40);

    h.tutorial = &panel(e, "tutorialimage", &canvas, {0, 0, 1920, 1080}, "tutorial_overlay", false);
    h.tutorial->addComponent<engine::Dialog>();
    engine::Text& tip = text(e, "TutorialText", h.tutorial, {360, 300, 1200, 300},
                             "Hold the pedal to drive, steer with the arrows and press NITRO on "
                             "the straights. Reach the chequered arch to finish.",
                             48);
    // A second wording of the same hint that names keys instead of the pedal and the on-screen
    // arrows. A change to the controls needs both texts edited.
    tip.keyboardText =
        "Hold Up or W to drive, steer with Left and Right (A and D), brake with Down or S and "
        "press Shift for NITRO on the straights. Reach the chequered arch to finish. "
        "Enter carries on.";
    button(e, "TutorialOkButton", h.tutorial, {810, 700, 300, 120}, "GOT IT",
           {clickSound(), binding(&ctl, kGp, "TutorialOFF")});

    h.loading = &panel(e, "loadingScreenObject", &canvas, {0, 0, 1920, 1080}, "loading", false);
    text(e, "LoadingText", h.loading, {760, 900, 400, 80}, "Loading...", 56);
}

// Builds the dialogs with their buttons, and also two buttons of the HUD. It must run after
// `buildControls`, because those two are placed under `h.controls`. Dialog buttons call the
// controller by operation name, so renaming an operation there means changing the string here too.
void buildDialogs(engine::Engine& e, GameObject& canvas, GameObject& ctl, Hud& h) {
    h.pause = &dialog(e, "pause_dailoug", &canvas, "Paused");
    // RESUME carries the same key as the HUD's pause button, so one key serves for both pausing
    // and carrying on.
    button(e, "ResumeButton", h.pause, {760, 400, 400, 120}, "RESUME",
           {binding(&ctl, kGp, "resume_game_play")})
        .keys = engine::Button::kPauseKey;
    button(e, "PauseRestartButton", h.pause, {560, 620, 360, 110}, "RESTART",
           {binding(&ctl, kGp, "restart_game_play")});
    button(e, "PauseHomeButton", h.pause, {1000, 620, 360, 110}, "HOME",
           {binding(&ctl, kGp, "home")});

    h.fail = &dialog(e, "level_fail", &canvas, "Level failed");
    button(e, "FailRestartButton", h.fail, {560, 620, 360, 110}, "RETRY",
           {binding(&ctl, kGp, "restart_game_play")});
    button(e, "FailHomeButton", h.fail, {1000, 620, 360, 110}, "HOME",
           {binding(&ctl, kGp, "home")});

    h.timeOver = &dialog(e, "level_fail_timeOver", &canvas, "Time over");
    button(e, "TimeOverRestartButton", h.timeOver, {560, 620, 360, 110}, "RETRY",
           {binding(&ctl, kGp, "restart_game_play")});
    button(e, "TimeOverHomeButton", h.timeOver, {1000, 620, 360, 110}, "HOME",
           {binding(&ctl, kGp, "home")});

    h.revive = &dialog(e, "WatchVideoDialogue_Revive", &canvas, "Revive?");
    text(e, "ReviveText", h.revive, {510, 360, 900, 160},
         "Watch a video to carry on from the last checkpoint.", 40);
    button(e, "ReviveWatchButton", h.revive, {560, 620, 360, 110}, "WATCH",
           {clickSound(), binding(&ctl, kGp, "WatchVideo_Revive_Clicked")});
    button(e, "ReviveDeclineButton", h.revive, {1000, 620, 360, 110}, "NO THANKS",
           {clickSound(), binding(&ctl, kGp, "WatchVideoSkiped")});

    h.timeOffer = &dialog(e, "WatchVideoDialogue_Time", &canvas, "Out of time");
    text(e, "TimeOfferText", h.timeOffer, {510, 360, 900, 160},
         "Watch a video for extra seconds on the clock.", 40);
    button(e, "TimeWatchButton", h.timeOffer, {560, 620, 360, 110}, "WATCH",
           {clickSound(), binding(&ctl, kGp, "WatchVideo_Time_Clicked")});
    button(e, "TimeDeclineButton", h.timeOffer, {1000, 620, 360, 110}, "NO THANKS",
           {clickSound(), binding(&ctl, kGp, "SkipButton_Time")});

    // Opened from the HUD; no game operation opens or closes it.
    h.nosOffer = &dialog(e, "WatchVideoDialogue_Nos", &canvas, "More nitro?");
    h.nosOffer->addComponent<PanelSwitch>();
    text(e, "NosOfferText", h.nosOffer, {510, 360, 900, 160},
         "Watch a video for three nitro refills.", 40);
    button(e, "NosWatchButton", h.nosOffer, {560, 620, 360, 110}, "WATCH",
           {clickSound(), binding(&ctl, kGp, "WatchVideo_Nos_Clicked")});
    // Closing takes two bindings: the controller's operation does its own part but leaves this
    // dialog open, and `PanelSwitch` hides it.
    button(e, "NosCloseButton", h.nosOffer, {1000, 620, 360, 110}, "OK",
           {binding(&ctl, kGp, "Ok_dailoug_pressed"), binding(h.nosOffer, "PanelSwitch", "hide")});
    // Made here and not in `buildControls` because its binding needs `h.nosOffer`, which does not
    // exist earlier. It continues the HUD's top row, where buttons 120 wide start every 140: 40,
    // 180, 320, then 460 here and 600 for help.
    button(e, "NitroOfferButton", h.controls, {460, 30, 120, 120}, "+NOS",
           {clickSound(), binding(&ctl, kGp, "hide_all_game_play_buttons"),
            binding(h.nosOffer, "PanelSwitch", "show")});

    h.help = &dialog(e, "HelpDialog", &canvas, "How to play");
    h.help->addComponent<PanelSwitch>();
    text(e, "HelpText", h.help, {510, 360, 900, 200},
         "Boost strips give full nitro, stunt ramps slow time, checkpoints bring you back "
         "after a fall.",
         40);
    button(e, "HelpOkButton", h.help, {760, 620, 400, 110}, "OK",
           {binding(&ctl, kGp, "Ok_dailoug_pressedSec"), binding(h.help, "PanelSwitch", "hide")});
    button(e, "HelpButton", h.controls, {600, 30, 120, 120}, "?",
           {clickSound(), binding(h.help, "PanelSwitch", "show")});

    h.complete = &dialog(e, "LevelCompleteCanvas", &canvas, "Level complete!");
    h.coins = &text(e, "Coins", h.complete, {760, 360, 400, 100}, "0", 72);
    h.coinsCaption = &text(e, "CoinsCaption", h.complete, {740, 452, 440, 40}, "your coins", 30);
    button(e, "NextButton", h.complete, {760, 500, 400, 120}, "NEXT",
           {binding(&ctl, kGp, "next_button_pressed")});
    button(e, "DoubleRewardButton", h.complete, {760, 640, 400, 100}, "2X COINS",
           {clickSound(), binding(&ctl, kGp, "WatchVideo_2x_Clicked")});
    button(e, "CompleteRestartButton", h.complete, {560, 770, 360, 90}, "REPLAY",
           {binding(&ctl, kGp, "restart_game_play")});
    button(e, "CompleteHomeButton", h.complete, {1000, 770, 360, 90}, "HOME",
           {binding(&ctl, kGp, "home")});
    // The run's record, filled in by RunRecords when the level is completed.
    h.recordTime = &text(e, "RecordTimeText", h.complete, {475, 360, 280, 130}, "", 36);
    h.medalImage = &image(e, "RecordMedalImage", h.complete, {1255, 355, 90, 90}, "medal");
    // The image has a sprite from the start, so it must be hidden until there is a medal to show.
    // The record texts start empty and need no hiding.
    h.medalImage->gameObject().setActive(false);
    h.recordMedal = &text(e, "RecordMedalText", h.complete, {1165, 450, 280, 45}, "", 32);
    h.recordNext = &text(e, "RecordNextMedalText", h.complete, {1165, 500, 280, 70}, "", 28);
}

// Recolours every mesh of the object and, by calling itself, of all its descendants. Each colour
// is squeezed towards pale blue but keeps a trace of the paint: pure red (1, 0, 0) becomes (0.65,
// 0.8, 1.0), black becomes (0.35, 0.8, 1.0), both at opacity 0.45. Run it once per model, since a
// second pass would shift the colours again: the red's 0.65 would turn into 0.545.
void tintGhost(GameObject& o) {
    for (engine::MeshRenderer* r : o.getComponents<engine::MeshRenderer>()) {
        const engine::Color c = r->material.color;
        r->material.color = {0.35f + 0.3f * c.r, 0.8f + 0.2f * c.g, 1.0f, 0.45f};
    }
    for (GameObject* child : o.children())
        tintGhost(*child);
}

// The ghost of the best run in each vehicle's look: meshes only, tinted and
// see-through, inactive until RunRecords has a ghost to show, and made then.
std::vector<engine::Ref<GameObject>> buildGhostLooks(engine::Engine& e, const Assets& assets) {
    // Filled in vehicle order, so entry i is the look of `assets.vehicles[i]`. Skipping a vehicle
    // would shift all later entries.
    std::vector<engine::Ref<GameObject>> looks;
    GameObject& root = node(e, "Ghosts", nullptr);
    for (std::size_t i = 0; i < assets.vehicles.size(); ++i) {
        GameObject& look = node(e, "GhostCar" + std::to_string(i), &root, false);
        // The stored function keeps a reference to the vehicle's entry in the assets, not a copy.
        // It may run long after this builder has returned, so the assets must stay alive and the
        // vehicle list must not be resized while the scene can still show a ghost.
        look.addComponent<BuiltWhenShown>().build = [&vehicle = assets.vehicles[i]](
                                                        engine::Engine& eng, GameObject& o) {
            buildVehicleModel(eng, o, vehicle);
            // Must follow the model's construction: the tint walks the meshes and children that
            // exist at that moment.
            tintGhost(o);
        };
        looks.emplace_back(&look);
    }
    return looks;
}

// The rating dialog: RateSystem on the dialog, five stars under "Stars",
// the submit button hidden until a star is chosen.
void buildRating(engine::Engine& e, GameObject& canvas, GameObject& ctl, Hud& h) {
    // Everything hangs on this one dialog object. The star and submit buttons name a `RateSystem`
    // that is added to it only at the end of this function, which works because a binding holds
    // the component's name.
    h.rate = &dialog(e, "rate_us_dialoug", &canvas, "Enjoying Stunt Run?");
    GameObject& box = node(e, "RateUsBox", h.rate);
    GameObject& stars = node(e, "Stars", &box);
    for (int i = 1; i <= RateSystem::kStarCount; ++i) {
        const std::string name = "Star" + std::to_string(i);
        GameObject& star = node(e, name, &stars);
        // Stars are 160 wide and start every 180, leaving 20 between them: star 1 starts at 520,
        // star 2 at 700, star 3 at 880. The same rectangle serves the picture and the button, so
        // the clickable area matches what is seen.
        const engine::RectLayout rect{520.0f + 180.0f * static_cast<float>(i - 1), 380, 160, 160};
        auto& img = star.addComponent<engine::Image>();
        img.rect = rect;
        img.sprite = "star_off";
        auto& b = star.addComponent<engine::Button>();
        b.rect = rect;
        // The star's number goes along as the argument and counts from 1, so the third star calls
        // `starCliked` with 3.
        b.onClick = {clickSound(), binding(h.rate, "RateSystem", "starCliked", i)};
    }
    GameObject& submit = button(e, "SubmitButton", &box, {560, 620, 360, 110}, "SUBMIT",
                                {clickSound(), binding(h.rate, "RateSystem", "RateUsSubmit")})
                             .gameObject();
    // Switched off after creation because `button` is given no active flag, unlike `node` and
    // `panel`.
    submit.setActive(false);
    button(e, "RateStoreButton", &box, {1000, 620, 360, 110}, "RATE",
           {binding(&ctl, kGp, "rateUSButton")});
    // This button and the one in the thanks box run the same two operations, so play continues the
    // same way whether or not a rating was given. Keep the two lists alike.
    button(e, "DismissButton", &box, {760, 760, 400, 90}, "NOT NOW",
           {binding(&ctl, kGp, "not_now_rate"), binding(&ctl, kGp, "CompleteHandler")});
    GameObject& thanks = node(e, "ThanksBox", h.rate, false);
    text(e, "ThanksText", &thanks, {510, 400, 900, 120}, "Thank you!", 56);
    button(e, "ThanksCloseButton", &thanks, {760, 620, 400, 110}, "CONTINUE",
           {binding(&ctl, kGp, "not_now_rate"), binding(&ctl, kGp, "CompleteHandler")});

    // Added last, when the boxes, stars and submit button it points to exist. `UnclickedStar` is
    // the sprite the stars were created with, so both places need the same name.
    auto& rate = h.rate->addComponent<RateSystem>();
    rate.ClickedStar = "star_on";
    rate.UnclickedStar = "star_off";
    rate.Stars = &stars;
    rate.RateUsBox = &box;
    rate.ThanksBox = &thanks;
    rate.SubmitButton = &submit;
}

// The level the controller will play, as its creation handler reads it (a
// restart's replay or "Selected_level"), the nearest existing level when
// there is none.
const LevelData& playedLevel(const Assets& assets) {
    // Brings the wanted number into the range of existing levels: with 10 levels, 0 becomes 1 and
    // 12 becomes 10, which is then read at index 9. At least one level has to be loaded, as the
    // bounds 1 and 0 would cross on an empty list.
    const int n =
        std::clamp(GameConstant::levelToPlay(), 1, static_cast<int>(assets.levels.size()));
    return assets.levels[static_cast<std::size_t>(n - 1)];
}

}  // namespace

// Assembles the scene in an order set by who refers to whom. The controller's object comes first,
// empty, so buttons can be bound to it; cameras, levels, vehicles, sounds and the canvas follow;
// the controller component comes near the end, when all it refers to has been made. Moving a block
// up means checking that the objects it takes already exist.
void buildGameplayScene(engine::Engine& e, const Assets& assets) {
    buildCoinBank(e, assets);
    buildSoundManager(e, assets);
    GameObject& ctl = node(e, "GamePlayController", nullptr);
    const LevelData& level = playedLevel(assets);

    // Created before the rig's camera: the first active camera renders, and
    // the gravity flight shows this one while the rig stays up.
    // Every camera of the scene carries a listener, the way a camera does
    // by default: the sound manager's own is off while the scene plays.
    GameObject& endCamera = node(e, "EndCamera", nullptr, false);
    endCamera.addComponent<engine::Camera>();
    endCamera.addComponent<engine::AudioListener>();
    endCamera.addComponent<LookCamera>();
    // The end camera stands near the spawn point unless the level has a "Gravity" volume; then the
    // first one in the list decides and later ones are ignored.
    glm::vec3 flightAt = level.spawn.position;
    for (const VolumeData& v : level.volumes)
        if (v.tag == "Gravity") {
            flightAt = v.at.position;
            break;
        }
    // A fixed offset in world axes, about 49 m away in a straight line. A volume at (0, 10, 200)
    // puts the camera at (25, 22, 240), however the volume is turned.
    endCamera.transform.setLocalPosition(flightAt + glm::vec3(25.0f, 12.0f, 40.0f));
    // Watches from there, pulled in when the track or a post comes between.
    auto& sight = endCamera.addComponent<kit::CameraSight>();
    // Read after the camera has been moved; taken earlier it would record the position from before
    // the move.
    sight.home = endCamera.transform.localPosition();
    // Looked up on each call rather than stored, because the controller does not exist yet at this
    // point and its current vehicle can change. Without a controller the answer is null.
    sight.target = [] {
        GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
        return gp ? gp->currentBus() : nullptr;
    };

    // The rendering camera sits under the rain effect, which the controller
    // switches on for a rainy level: there it starts inactive and raining;
    // on a dry level it stays active, and dry, so the camera still renders.
    GameObject& rig = node(e, "MainCamera", nullptr, false);
    rig.addComponent<kit::CameraRig>();
    GameObject& rain = node(e, "RainEffect", &rig, !level.rain);
    auto& drops = rain.addComponent<engine::ParticleSystem>();
    drops.kind = engine::ParticleKind::Rain;
    if (level.rain)
        drops.play();
    GameObject& renderCamera = node(e, "RenderCamera", &rain);
    auto& camera = renderCamera.addComponent<engine::Camera>();
    camera.fieldOfView = 60.0f;
    renderCamera.addComponent<engine::AudioListener>();

    GameObject& snow = node(e, "snowfallParticles", nullptr, false);
    auto& flakes = snow.addComponent<engine::ParticleSystem>();
    flakes.kind = engine::ParticleKind::Snow;
    // Set to play although its object is inactive, as with the rain, leaving only the object to be
    // switched on.
    flakes.play();

    // Slot 0 is left empty in both lists so that they can be indexed by level number, counting
    // from 1: the first level of the assets lands in slot 1. The medal targets below are shifted
    // the same way.
    std::vector<engine::Ref<GameObject>> levels{engine::Ref<GameObject>()};
    std::vector<engine::Ref<GameObject>> spawns{engine::Ref<GameObject>()};
    for (const LevelData& l : assets.levels) {
        // Every level gets an object and a spawn point, but the last argument is true only for the
        // level about to be played.
        const BuiltLevel built = buildLevel(e, l, l.number == level.number);
        levels.emplace_back(built.root);
        spawns.emplace_back(built.spawn);
    }
    std::vector<engine::Ref<GameObject>> buses;
    // Worked out once for the played level and given to every vehicle. The end camera is passed
    // along too, so it has to be built before this loop.
    const kit::Route route = routeOf(level);
    for (std::size_t i = 0; i < assets.vehicles.size(); ++i)
        buses.emplace_back(&buildPlayerVehicle(e, assets.vehicles[i], static_cast<int>(i),
                                               assets.gameplayClips, &endCamera, route));

    const GameplayClips& clips = assets.gameplayClips;
    // Of the three sounds only this one is played through once; the other two loop until stopped.
    auto train = soundSource(e, "trainEngine", clips.trainEngine, false);
    auto lift = soundSource(e, "haydrolic_lifting", clips.haydrolic_lifting, true);
    auto siren = soundSource(e, "ambulance", clips.ambulance, true);
    // A siren somewhere off the track, under the music.
    siren->volume = 0.35f;

    GameObject& canvas = node(e, "GameplayCanvas", nullptr);
    Hud h;
    // Has to come before `buildDialogs`, which adds buttons under `h.controls`. All four builders
    // write into the same `Hud`.
    buildControls(e, canvas, ctl, level, h);
    buildOverlays(e, canvas, ctl, h);
    buildDialogs(e, canvas, ctl, h);
    buildRating(e, canvas, ctl, h);

    // The fields are filled in after `addComponent` returns, so anything the component does during
    // that call still sees them at their defaults.
    auto& g = ctl.addComponent<GamePlayScript_Handler>();
    g.stuntLevels = levels;
    g.spawnPos = spawns;
    g.buses = buses;
    g.pause_dailoug = h.pause;
    g.level_fail = h.fail;
    g.level_fail_timeOver = h.timeOver;
    g.loadingScreenObject = h.loading;
    g.WatchVideoDialogue_Revive = h.revive;
    g.WatchVideoDialogue_Nos = h.nosOffer;
    g.WatchVideoDialogue_Time = h.timeOffer;
    g.rate_us_dialoug = h.rate;
    g.gp_1 = h.gp[0];
    g.gp_2 = h.gp[1];
    g.gp_3 = h.gp[2];
    // The rig's root is handed over, not the rendering camera, so switching it takes the rain
    // effect and the camera below along.
    g.mainCamera = &rig;
    g.boostEffect = h.boost;
    g.trainEngine = train;
    g.haydrolic_lifting = lift;
    g.ambulance = siren;
    g.controls = h.controls;
    g.skipbutton = h.skip;
    g.tutorialimage = h.tutorial;
    g.Coins = h.coins;
    g.CoinsCaption = h.coinsCaption;
    g.freeRespawnNotice = h.respawnNotice;
    g.LevelCompleteCanvas = h.complete;
    g.timeTicker = h.ticker;
    g.slowMoButton = h.slowMo;
    g.engineButton = h.engineButton;
    g.KitCanvas = h.kitCanvas;
    g.steeringButton = h.steering;
    g.arrowButton = h.arrow;
    g.tiltButton = h.tilt;
    g.isGameplay = true;
    g.snowfallParticles = &snow;
    // Five parallel lists with one entry per mode: index i must mean the same mode in each, so
    // every pass adds to all of them.
    for (const ModeData& m : assets.modes) {
        g.ModeNames.push_back(m.name);
        g.ModeSkyBoxes.push_back(m.skybox);
        g.skycolor.push_back(m.ambientSky);
        g.equatorcolr.push_back(m.ambientEquator);
        g.groundcolor.push_back(m.ambientGround);
    }

    auto& records = ctl.addComponent<RunRecords>();
    // Empty entry for level 0, keeping the targets in step with `stuntLevels`. Each later entry
    // lists the limits in the order gold, silver, bronze.
    records.targets.emplace_back();
    for (const LevelData& l : assets.levels)
        records.targets.push_back({l.medals.gold, l.medals.silver, l.medals.bronze});
    records.timeText = h.recordTime;
    records.medalText = h.recordMedal;
    records.medalImage = h.medalImage;
    records.nextMedalText = h.recordNext;
    records.ghostLooks = buildGhostLooks(e, assets);
    // The setting as it stands while the scene is being built.
    records.ghostEnabled = settings::live().ghost;
    ctl.addComponent<PlayerSettings>();
}

}  // namespace scenes
