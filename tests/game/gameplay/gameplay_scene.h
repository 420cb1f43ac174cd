/*
 * Builds a complete gameplay scene in code and gives tests a fixture to drive and inspect it. A
 * test fills `opt` and the preferences, then calls load(), which registers the scene builders,
 * loads scene 2 and runs its first frames. buildGameplayScene creates the objects, keeps handles
 * to them in a GameplayScene and copies those handles into the controller's fields, so the
 * controller and the test look at the same objects. The part builders must therefore run before
 * the controller is wired. Results are read back from object state, recorded audio and service
 * calls, preferences and the log.
 */
#pragma once
// A small gameplay scene built in code, wired the way the scene builder wires
// it: coin bank and sound manager first, then the levels, vehicles, camera
// rig, HUD, dialogs and the gameplay controller. Scene 1 is an empty stand-in
// for the menu scene.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "game/audio/sound_manager_script.h"
#include "game/core/my_store_handler.h"
#include "game/game_test.h"
#include "game/gameplay/game_play_script_handler.h"
#include "game/gameplay/level_architechture.h"
#include "game/gameplay/rate_system.h"
#include "game/gameplay/time_script.h"
#include "kit/camera_rig.h"
#include "kit/extensions.h"
#include "kit/mobile_controls.h"
#include "kit/vehicle_controller.h"

namespace gametest {

using engine::GameObject;
using engine::Ref;

// Indexed by product number; it becomes the bank's costOfProduct table, where product 0 is free
// and product 1 costs 3000.
inline const std::vector<int> kBankPrices = {0, 3000, 5000, 8000, 10000, 15000, 20000};
// Indexed by mode, in step with the five skyboxes and the five colours per table set in
// buildGameplayScene. Adding a mode means extending all of them.
inline const std::vector<std::string> kModeNames = {"Day", "Night", "Desert", "Sunset", "Snow"};

struct LevelOptions {
    bool cutScene = false;
    bool firstLevel = false;  // four-shot cut-scene
    float delay = 0.0f;       // single-shot cut-scene length
    bool rain = false;
    int reward = 500;
};

// Read when the scene is built, not when it is registered, so changes made after a load take
// effect only at the next load of scene 2.
struct GameplaySceneOptions {
    int levels = 30;
    int vehicles = 3;
    bool withBank = true;
    bool withSoundManager = true;
    std::vector<int> bankPrices = kBankPrices;
    bool isGameplay = true;
    bool rigidBodies = false;  // vehicles get a RigidBody (no gravity) and a box collider
    float timerVal = 600.0f;
    bool mm_ss = false;
    // Per-level settings; levels not listed use `level`.
    LevelOptions level;
    // When set, it is called with every level number from 1 to `levels` and its result is used
    // whole; `level` is read only when this is empty.
    std::function<LevelOptions(int)> levelOptions;
    // Extra objects (fall zones, checkpoints ...), built after the controller.
    std::function<void(engine::Engine&)> extra;
};

// Handles to what the tests look at; refilled at every load of scene 2.
struct GameplayScene {
    Ref<GamePlayScript_Handler> gp;
    Ref<TimeScript> timer;
    Ref<RateSystem> rate;
    // Slot 0 is an empty handle so that a level number can be used directly as the index; with 30
    // levels the vector holds 31 entries.
    std::vector<Ref<GameObject>> levels;  // index = level number, 0 empty
    std::vector<Ref<GameObject>> spawns;  // index = level number, 0 empty
    std::vector<Ref<GameObject>> buses;
    Ref<GameObject> camera, rain, renderCamera;
    Ref<GameObject> pause, fail, failTimeOver, loading, reviveOffer, nosOffer, timeOffer,
        rateDialog;
    Ref<GameObject> gp1, gp2, gp3, boostEffect, controls, skip, tutorial, completeCanvas;
    Ref<GameObject> ticker, slowMo, engineButton, kitCanvas, steering, arrow, tilt, snow;
    Ref<GameObject> stars, rateBox, thanksBox, submit;
    Ref<engine::Text> coins, timerText;
    Ref<engine::AudioSource> train, lift, ambulance;

    // Valid for 1 up to the number of levels built. A larger number makes at() throw, and 0
    // reaches the empty handle.
    LevelArchitechture& arch(int level) const {
        return *levels.at(static_cast<std::size_t>(level))->getComponent<LevelArchitechture>();
    }
    GameObject& cutscene(int level) const { return *arch(level).cutscene; }
    kit::VehicleController& vehicle(int n) const {
        return *buses.at(static_cast<std::size_t>(n))->getComponent<kit::VehicleController>();
    }
    // An empty handle counts as not shown, so this can be asked before a load.
    static bool shown(const Ref<GameObject>& o) { return o && o->activeSelf(); }
};

// A clip is only a name and a length here. The name is what plays() matches on, so it must be
// unique among the sounds a test counts.
inline engine::ClipPtr testClip(const std::string& name, float seconds = 2.0f) {
    return std::make_shared<const engine::AudioClip>(engine::AudioClip{name, seconds});
}

inline Ref<GameObject> node(engine::Engine& e, const std::string& name, bool active,
                            GameObject* parent = nullptr) {
    GameObject& o = e.createObject(name, parent);
    o.setActive(active);
    return Ref<GameObject>(o);
}

// The clip takes the object's name, so plays("trainEngine") finds the sound of the object
// "trainEngine".
inline Ref<engine::AudioSource> sound(engine::Engine& e, const std::string& name) {
    auto& src = e.createObject(name).addComponent<engine::AudioSource>();
    src.clip = testClip(name);
    return Ref<engine::AudioSource>(src);
}

// Levels start hidden, leaving it to the controller to show one. Spawn points are separate active
// objects, not children of their level, so they do not depend on which level is shown.
inline void buildLevels(engine::Engine& e, const GameplaySceneOptions& opt, GameplayScene& s) {
    // Both lists are cut back to the empty slot 0, so that the pushes in the loop put level n at
    // index n.
    s.levels.assign(1, Ref<GameObject>());
    s.spawns.assign(1, Ref<GameObject>());
    for (int n = 1; n <= opt.levels; ++n) {
        const LevelOptions lo = opt.levelOptions ? opt.levelOptions(n) : opt.level;
        const std::string id = std::to_string(n);
        Ref<GameObject> level = node(e, "Level" + id, false);
        auto& arch = level->addComponent<LevelArchitechture>();
        arch.containsCutScene = lo.cutScene;
        arch.isFirstLevel = lo.firstLevel;
        arch.delay = lo.delay;
        arch.isRain = lo.rain;
        arch.LevelReward = lo.reward;
        // The lift: its first child's first child is the platform hidden after it.
        Ref<GameObject> lift = node(e, "Lift" + id, true, level.get());
        auto& anim = lift->addComponent<engine::Animation>();
        anim.clips.push_back({"StartEffect", 5.0f});
        arch.startAnim = Ref<engine::Animation>(anim);
        Ref<GameObject> base = node(e, "LiftBase" + id, true, lift.get());
        node(e, "Platform" + id, true, base.get());
        arch.cutscene = node(e, "CutScene" + id, false, level.get());
        // All four shots exist whatever the level's options are; isFirstLevel and delay only tell
        // the level how to use them.
        for (int shot = 0; shot < 4; ++shot)
            node(e, "Shot" + std::to_string(shot), false, arch.cutscene.get());
        arch.directional_light = node(e, "Sun" + id, false, level.get());
        s.levels.push_back(level);

        Ref<GameObject> spawn = node(e, "Spawn" + id, true);
        // Position and heading both depend on the level, so a test can tell which spawn point was
        // used: level 3 gives x = 30 and a turn of 15 degrees about y.
        spawn->transform.setLocalPosition({10.0f * static_cast<float>(n), 1.0f, 0.0f});
        spawn->transform.setEulerAngles({0.0f, 5.0f * static_cast<float>(n), 0.0f});
        s.spawns.push_back(spawn);
    }
}

// Every vehicle starts hidden and carries the same components, so vehicles differ only by their
// index, which follows the order of creation.
inline void buildVehicles(engine::Engine& e, const GameplaySceneOptions& opt, GameplayScene& s) {
    s.buses.clear();
    for (int i = 0; i < opt.vehicles; ++i) {
        Ref<GameObject> bus = node(e, "Bus" + std::to_string(i), false);
        bus->tag = "Player";
        auto& v = bus->addComponent<kit::VehicleController>();
        v.nitroClip = testClip("nitro");
        // The two blow-off clips have different names, so a test can tell which of them was
        // played.
        v.blowOffClips = {testClip("blow0", 0.5f), testClip("blow1", 0.5f)};
        if (opt.rigidBodies) {
            // The scene has no ground of its own, so with gravity on the vehicles would fall
            // during any test that runs for a while.
            bus->addComponent<engine::RigidBody>().useGravity = false;
            bus->addComponent<engine::BoxCollider>(glm::vec3(2.0f, 1.0f, 4.0f));
        }
        s.buses.push_back(bus);
    }
}

// The objects are nested: the rain sits under the main camera and the rendering camera under the
// rain. Only the innermost is switched on, so the two above it must be shown before it is active
// in the scene.
inline void buildCamera(engine::Engine& e, GameplayScene& s) {
    s.camera = node(e, "MainCamera", false);
    s.camera->addComponent<kit::CameraRig>();
    s.rain = node(e, "Rain", false, s.camera.get());
    s.renderCamera = node(e, "RenderCamera", true, s.rain.get());
    s.renderCamera->addComponent<engine::Camera>();
}

inline void buildRateDialog(engine::Engine& e, GameplayScene& s) {
    s.rateDialog = node(e, "rate_us_dialoug", false);
    s.stars = node(e, "Stars", true, s.rateDialog.get());
    // The images are added in order, so the child index is the star number, from 0 to 4.
    for (int i = 0; i < 5; ++i)
        node(e, "Star" + std::to_string(i), true, s.stars.get())->addComponent<engine::Image>();
    s.rateBox = node(e, "RateUsBox", true, s.rateDialog.get());
    s.thanksBox = node(e, "ThanksBox", false, s.rateDialog.get());
    // A child of the rating box, so hiding that box hides the button as well, whatever its own
    // flag says.
    s.submit = node(e, "SubmitButton", false, s.rateBox.get());
    auto& rate = s.rateDialog->addComponent<RateSystem>();
    rate.ClickedStar = "star_on";
    rate.UnclickedStar = "star_off";
    rate.Stars = s.stars;
    rate.RateUsBox = s.rateBox;
    rate.ThanksBox = s.thanksBox;
    rate.SubmitButton = s.submit;
    s.rate = Ref<RateSystem>(rate);
}

inline void buildHud(engine::Engine& e, const GameplaySceneOptions& opt, GameplayScene& s) {
    s.pause = node(e, "pause_dailoug", false);
    s.fail = node(e, "level_fail", false);
    s.failTimeOver = node(e, "level_fail_timeOver", false);
    s.loading = node(e, "loadingScreenObject", false);
    s.reviveOffer = node(e, "WatchVideoDialogue_Revive", false);
    s.nosOffer = node(e, "WatchVideoDialogue_Nos", false);
    s.timeOffer = node(e, "WatchVideoDialogue_Time", false);
    s.gp1 = node(e, "gp_1", false);
    s.gp2 = node(e, "gp_2", false);
    s.gp3 = node(e, "gp_3", false);
    s.boostEffect = node(e, "boostEffect", false);
    s.controls = node(e, "controls", false);
    s.skip = node(e, "skipbutton", false);
    s.tutorial = node(e, "tutorialimage", false);
    s.completeCanvas = node(e, "LevelCompleteCanvas", false);
    // Placed under the completion canvas, which starts hidden, so the coin text appears only
    // together with it.
    s.coins = Ref<engine::Text>(
        e.createObject("Coins", s.completeCanvas.get()).addComponent<engine::Text>());
    // The label and the countdown share this object, so hiding the ticker also halts the count.
    // Pausing relies on that, and so do the timer tests.
    s.ticker = node(e, "timeTicker", true);
    s.timerText = Ref<engine::Text>(s.ticker->addComponent<engine::Text>());
    auto& timer = s.ticker->addComponent<TimeScript>();
    timer.TimerText = s.timerText;
    timer.TimerVal = opt.timerVal;
    timer.mm_ss = opt.mm_ss;
    s.timer = Ref<TimeScript>(timer);
    s.slowMo = node(e, "slowMoButton", true);
    s.engineButton = node(e, "engineButton", true);
    s.kitCanvas = node(e, "KitCanvas", true);
    s.kitCanvas->addComponent<kit::MobileControls>();
    // The buttons start as they look in controller mode 0, where only the tilt button is offered.
    s.steering = node(e, "steeringButton", false);
    s.arrow = node(e, "arrowButton", false);
    s.tilt = node(e, "tiltButton", true);
    s.snow = node(e, "snowfallParticles", false);
    s.train = sound(e, "trainEngine");
    s.lift = sound(e, "haydrolic_lifting");
    s.ambulance = sound(e, "ambulance");
}

inline void buildGameplayScene(engine::Engine& e, const GameplaySceneOptions& opt,
                               GameplayScene& s) {
    // Clears handles left from an earlier load, so nothing from the old scene remains if an option
    // leaves an object out.
    s = GameplayScene{};
    if (opt.withBank) {
        // The bank that first claimed the slot stays through later loads and newer ones destroy
        // themselves. New bankPrices therefore have no effect on a second load within one process.
        auto& bank = e.createObject("MyStoreHandler").addComponent<MyStoreHandler>();
        // Only the product prices are filled in; the colour, decle and reward tables stay at the
        // component's defaults.
        bank.costOfProduct = opt.bankPrices;
    }
    if (opt.withSoundManager)
        SoundManager_Script::createDefault(e);

    buildLevels(e, opt, s);
    buildVehicles(e, opt, s);
    buildCamera(e, s);
    buildHud(e, opt, s);
    buildRateDialog(e, s);

    auto& g = e.createObject("GamePlay").addComponent<GamePlayScript_Handler>();
    // From here on the handles are copied, so each of them must already point at its object. A
    // part builder moved below this line would leave the controller with empty fields.
    g.stuntLevels = s.levels;
    g.buses = s.buses;
    g.spawnPos = s.spawns;
    g.pause_dailoug = s.pause;
    g.level_fail = s.fail;
    g.level_fail_timeOver = s.failTimeOver;
    g.loadingScreenObject = s.loading;
    g.WatchVideoDialogue_Revive = s.reviveOffer;
    g.WatchVideoDialogue_Nos = s.nosOffer;
    g.WatchVideoDialogue_Time = s.timeOffer;
    g.rate_us_dialoug = s.rateDialog;
    g.gp_1 = s.gp1;
    g.gp_2 = s.gp2;
    g.gp_3 = s.gp3;
    g.mainCamera = s.camera;
    g.boostEffect = s.boostEffect;
    g.trainEngine = s.train;
    g.haydrolic_lifting = s.lift;
    g.ambulance = s.ambulance;
    g.controls = s.controls;
    g.skipbutton = s.skip;
    g.tutorialimage = s.tutorial;
    g.Coins = s.coins;
    g.LevelCompleteCanvas = s.completeCanvas;
    g.timeTicker = s.ticker;
    g.slowMoButton = s.slowMo;
    g.engineButton = s.engineButton;
    g.KitCanvas = s.kitCanvas;
    g.steeringButton = s.steering;
    g.arrowButton = s.arrow;
    g.tiltButton = s.tilt;
    g.isGameplay = opt.isGameplay;
    g.ModeSkyBoxes = {"SkyDay", "SkyNight", "SkyDesert", "SkySunset", "SkySnow"};
    for (int m = 0; m < 5; ++m) {
        // Each mode gets its own strength and each table its own channel: mode 2 gives 0.3 red for
        // the sky, 0.3 green for the equator and 0.3 blue for the ground. A mixed-up mode or table
        // therefore shows in the value.
        const float f = 0.1f * static_cast<float>(m + 1);
        g.skycolor.push_back({f, 0, 0, 1});
        g.equatorcolr.push_back({0, f, 0, 1});
        g.groundcolor.push_back({0, 0, f, 1});
    }
    g.snowfallParticles = s.snow;
    g.ModeNames = kModeNames;
    s.gp = Ref<GamePlayScript_Handler>(g);

    // Runs last, so a callback that captured the fixture finds every handle in `scene` filled, the
    // controller included.
    if (opt.extra)
        opt.extra(e);
}

// Loads the gameplay scene on the current store and statics. Set prefs,
// GameConstant and the device before calling.
class GameplayTest : public GameTest {
  protected:
    // The base call resets statics and services first; the consent answer then goes into the
    // store, because without it ad requests are held back and would not show up in the ad log.
    void SetUp() override {
        GameTest::SetUp();
        consentAnswered();
        kit::extensions() = {};
    }
    // The extensions are shared by the whole process, so they are emptied here as well as in
    // SetUp. This comes after the base call has destroyed the engine and its objects.
    void TearDown() override {
        GameTest::TearDown();
        kit::extensions() = {};
    }

    void setScenes() {
        eng().setScene(1, [](engine::Engine& e) { e.createObject("MenuStandIn"); });
        // Captures the fixture, so each load reads the current `opt` and refills `scene`. Handles
        // copied out of `scene` earlier still refer to the previous load.
        eng().setScene(2, [this](engine::Engine& e) { buildGameplayScene(e, opt, scene); });
    }

    // Builds scene 2 and runs `firstFrames` frames (the first frame calls
    // the first-frame handlers).
    void load(int firstFrames = 1) {
        setScenes();
        eng().loadSceneNow(2);
        frames(firstFrames);
    }

    void setLevel(int level) { prefs().setInt("Selected_level", level); }

    // Needs a finished load(), as the handle is empty until scene 2 has been built.
    GamePlayScript_Handler& gp() { return *scene.gp; }

    // Frames of 1/60 s covering `seconds` of real time.
    void runFor(double seconds) { frames(static_cast<int>(std::lround(seconds / kFrame))); }

    float timeScale() { return eng().time().timeScale; }

    // Times `clip` was started on any source.
    int plays(const std::string& clip) {
        int n = 0;
        // Goes through the engine's whole record of audio events, so the count is a running total:
        // a second click makes it 2, not 1.
        for (const engine::AudioEvent& ev : eng().audio().events())
            if (ev.action == "play" && ev.clip == clip)
                ++n;
        return n;
    }

    int events(const std::string& name) {
        int n = 0;
        for (const std::string& e : sdk::services().analytics.eventNames())
            if (e == name)
                ++n;
        return n;
    }

    std::vector<int> interstitials() {
        std::vector<int> out;
        // Keeps the first argument of each request, in order. Two pauses give {3, 3}, so both the
        // number of requests and their values can be compared at once.
        for (const nlohmann::json& args : adCalls("mediation", "showInterstitial"))
            out.push_back(args.at(0).get<int>());
        return out;
    }

    // Reads the stored value and not the bank, so it also works in scenes built without one; a
    // missing key counts as 0.
    int bankTotal() { return prefs().getInt("totalCoins_Earned", 0); }

    bool logged(const std::string& fragment) {
        for (const engine::LogLine& l : engine::logger().lines())
            if (l.text.find(fragment) != std::string::npos)
                return true;
        return false;
    }

    // A private field of the controller, through its class table.
    int gpInt(const char* field) {
        int v = 0;
        // The field must be listed in the controller's class table, since the looked-up entry is
        // used directly.
        engine::valueAs(gp().classInfo().field(field)->get(gp()), v);
        return v;
    }

    bool gpBool(const char* field) {
        bool v = false;
        engine::valueAs(gp().classInfo().field(field)->get(gp()), v);
        return v;
    }

    // Calls an operation by name, as a button binding would.
    void press(const char* op) {
        const engine::OperationInfo* info = gp().classInfo().operation(op);
        // A failed ASSERT leaves only this helper and not the test that called it, so the checks
        // after a misspelt name still run.
        ASSERT_NE(info, nullptr) << op;
        ASSERT_TRUE(info->call(gp(), engine::Value{})) << op;
    }

    GameplaySceneOptions opt;
    GameplayScene scene;
};

}  // namespace gametest
