// The three scenes as the builders make them from the shipped data: every
// binding resolves, every controller field is wired to the object of its
// name, and what the data says arrives on the objects.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "game/audio/sound_manager_script.h"
#include "game/core/my_store_handler.h"
#include "game/gameplay/game_play_script_handler.h"
#include "game/gameplay/level_architechture.h"
#include "game/gameplay/rate_system.h"
#include "game/gameplay/time_script.h"
#include "game/garage/vehicle_selection_handler.h"
#include "game/menus/menus_script_handler.h"
#include "game/track/check_point_respawn.h"
#include "game/track/distructable.h"
#include "game/track/finish_line_handler.h"
#include "game/track/get_check_point.h"
#include "game/track/sci_fi_off_set.h"
#include "game/track/texture_off_set.h"
#include "headless/harness.h"
#include "kit/camera_rig.h"
#include "kit/computer_driver.h"
#include "kit/mobile_controls.h"
#include "kit/vehicle_controller.h"
#include "scenes/scene_behaviours.h"

namespace headlesstest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A host whose scene `index` is built and has not run a frame.
struct Built {
    // The options are filled in before the Host exists because the host is made from them, so the
    // start scene and the level are fixed at construction. The level number counts from 1, while
    // the tests read its data at index level - 1.
    explicit Built(int index, int selectedLevel = 1) {
        headless::HostOptions o = memoryHost();
        o.startScene = index;
        o.selectedLevel = selectedLevel;
        host = std::make_unique<headless::Host>(o);
    }
    // The reference belongs to the host, so it must not outlive this Built.
    engine::Engine& e() { return host->engine(); }
    // The lookup has to reach inactive objects as well: "skipbutton", for one, starts hidden and
    // is still looked up by name in the button cases.
    engine::GameObject& named(const std::string& name) {
        engine::GameObject* o = e().findNamed(name, true);
        // A missing object throws with its name, so the test fails with a readable message and
        // callers can use the reference without a null check.
        if (!o)
            throw std::runtime_error("no object named " + name);
        return *o;
    }
    // Owns the whole engine. Handlers such as GamePlayScript_Handler::gph are reached through
    // statics, so a test makes its Built first and reads them afterwards, and only one Built is
    // alive at a time.
    std::unique_ptr<headless::Host> host;
};

// What is wrong with `b`, or "".
std::string problemOf(engine::Engine& e, const engine::Binding& b, bool fromSlider) {
    // A binding names its receiver in one of two ways. With a target object, the class must sit on
    // that very object; without one, the whole engine is searched for a live behaviour of that
    // class. The two failures get different messages so that a wrong object can be told from an
    // absent behaviour.
    engine::Behaviour* target = nullptr;
    if (b.target) {
        target = b.target->behaviourNamed(b.className);
        if (!target)
            return b.target->name + " has no " + b.className;
    } else {
        target = e.findBehaviourNamed(b.className);
        if (!target)
            return "no live " + b.className;
    }
    // The operation is only looked up in the class information and never called, so checking a
    // binding changes nothing in the scene.
    const engine::OperationInfo* op = target->classInfo().operation(b.op);
    if (!op)
        return b.className + " has no operation " + b.op;
    // A slider hands over its value when the binding brings none.
    const engine::Value arg =
        fromSlider && std::holds_alternative<std::monostate>(b.arg) ? engine::Value{0.5f} : b.arg;
    // The second half lets a slider drive an operation that takes no argument. Such a binding with
    // no argument of its own is tried with 0.5 and is accepted even if the 0.5 does not fit, while
    // a button gets no such allowance. The message prints the binding's own argument, not the 0.5.
    if (!engine::argFits(op->arg, arg) && !(fromSlider && op->arg == engine::ArgKind::None))
        return b.className + "." + b.op + " does not take " + engine::valueToString(b.arg);
    return "";
}

// Walks the objects of each scene and puts the bindings of their buttons and sliders through
// problemOf. Each scene gets a new host, so nothing carries over from one to the next.
TEST(SceneWiring, EveryBindingOfEverySceneReachesAnOperationThatTakesItsArgument) {
    for (int scene : {scenes::kSplashScene, scenes::kMenuScene, scenes::kGameplayScene}) {
        Built b(scene);
        // Problems are collected rather than asserted one by one, so a single run lists every
        // broken binding of the scene together with the object it sits on.
        std::vector<std::string> problems;
        int bindings = 0;
        for (engine::GameObject* o : b.e().objects()) {
            for (auto* button : o->getComponents<engine::Button>())
                for (const engine::Binding& bd : button->onClick) {
                    // Counts bindings, not buttons: a button with two operations adds 2, and one
                    // with none adds nothing.
                    ++bindings;
                    if (std::string p = problemOf(b.e(), bd, false); !p.empty())
                        problems.push_back(o->name + ": " + p);
                }
            for (auto* slider : o->getComponents<engine::Slider>())
                for (const engine::Binding& bd : slider->onValueChanged) {
                    // Sliders share the counter with the buttons but pass true, so that problemOf
                    // supplies the value a slider would hand over.
                    ++bindings;
                    if (std::string p = problemOf(b.e(), bd, true); !p.empty())
                        problems.push_back(o->name + ": " + p);
                }
        }
        // ElementsAre() without arguments matches only an empty list, and on failure it prints the
        // entries it found.
        EXPECT_THAT(problems, ElementsAre()) << "scene " << scene;
        // Without a lower bound, a scene built with no controls at all would pass, since no
        // bindings means no problems. The splash scene is exempt from the bound.
        if (scene != scenes::kSplashScene) {
            EXPECT_GT(bindings, 20) << "scene " << scene << " has hardly any buttons";
        }
    }
}

// "Class.op(arg)" of each binding of the button on `name`.
std::vector<std::string> bindingsOf(Built& b, const std::string& name) {
    // Turns the bindings into text in the order the button holds them, so that a case can be
    // written as plain strings. The third star, for example, gives
    // "SoundManager_Script.buttonClickSound()" and then "RateSystem.starCliked(3)".
    auto* button = b.named(name).getComponent<engine::Button>();
    // An object without a button must not look like a button without bindings. The case for
    // LevelLock2 expects an empty list, and this entry makes it fail if the lock loses its button.
    if (!button)
        return {"(no button)"};
    std::vector<std::string> out;
    for (const engine::Binding& bd : button->onClick) {
        // A binding that brings no argument is written with empty parentheses, whatever
        // valueToString would print for the empty value.
        std::string arg =
            std::holds_alternative<std::monostate>(bd.arg) ? "" : engine::valueToString(bd.arg);
        out.push_back(bd.className + "." + bd.op + "(" + arg + ")");
    }
    return out;
}

// One expected button: the scene to build, the name of the object carrying the button, and its
// bindings in the form bindingsOf gives them.
struct ButtonCase {
    int scene;
    const char* button;
    std::vector<std::string> bindings;
    // GoogleTest finds this by argument-dependent lookup and prints the button's name as the
    // parameter, where it would otherwise dump the raw bytes of the struct.
    friend void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.button; }
};

class SceneButtons : public ::testing::TestWithParam<ButtonCase> {};

// The controls whose operation is easy to mix up, and the click sound only
// where the operation plays none.
TEST_P(SceneButtons, CallTheirOperationsInOrder) {
    // Each case builds its scene anew, so no case depends on another having run.
    Built b(GetParam().scene);
    // The comparison covers order and length: an extra click sound, or one placed after the
    // operation, fails the case.
    EXPECT_THAT(bindingsOf(b, GetParam().button), ElementsAreArray(GetParam().bindings));
}

constexpr int kMenu = scenes::kMenuScene;
constexpr int kPlay = scenes::kGameplayScene;
// Must match the text bindingsOf makes for a binding without an argument, hence the empty
// parentheses.
const std::string kClick = "SoundManager_Script.buttonClickSound()";

// Arguments appear as valueToString prints them: numbers as digits, switches as true or false,
// directions as Left or Right. Two buttons, DismissButton and NosCloseButton, call two operations
// without a click sound, and their order counts. The last case has an empty list because a level
// lock carries a button that does nothing.
INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneButtons,
    ::testing::Values(
        ButtonCase{kPlay, "skipbutton", {kClick, "GamePlayScript_Handler.SkipButtonClicked()"}},
        ButtonCase{kPlay, "engineButton", {kClick, "GamePlayScript_Handler.StartEngine()"}},
        ButtonCase{kPlay, "gp_1", {"GamePlayScript_Handler.pause_game_play()"}},
        ButtonCase{kPlay, "tiltButton", {"GamePlayScript_Handler.TiltControlsActive()"}},
        ButtonCase{kPlay, "arrowButton", {"GamePlayScript_Handler.ArrowsControlsActive()"}},
        ButtonCase{kPlay, "ResumeButton", {"GamePlayScript_Handler.resume_game_play()"}},
        ButtonCase{kPlay, "NextButton", {"GamePlayScript_Handler.next_button_pressed()"}},
        ButtonCase{kPlay,
                   "DoubleRewardButton",
                   {kClick, "GamePlayScript_Handler.WatchVideo_2x_Clicked()"}},
        ButtonCase{
            kPlay, "ReviveDeclineButton", {kClick, "GamePlayScript_Handler.WatchVideoSkiped()"}},
        ButtonCase{
            kPlay, "TimeDeclineButton", {kClick, "GamePlayScript_Handler.SkipButton_Time()"}},
        ButtonCase{kPlay, "TutorialOkButton", {kClick, "GamePlayScript_Handler.TutorialOFF()"}},
        ButtonCase{kPlay, "Star3", {kClick, "RateSystem.starCliked(3)"}},
        ButtonCase{kPlay, "SubmitButton", {kClick, "RateSystem.RateUsSubmit()"}},
        ButtonCase{
            kPlay,
            "DismissButton",
            {"GamePlayScript_Handler.not_now_rate()", "GamePlayScript_Handler.CompleteHandler()"}},
        ButtonCase{kPlay,
                   "NosCloseButton",
                   {"GamePlayScript_Handler.Ok_dailoug_pressed()", "PanelSwitch.hide()"}},
        ButtonCase{kMenu, "PlayButton", {"Menus_Script_Handler.playButton()"}},
        ButtonCase{kMenu, "GarageButton", {kClick, "Menus_Script_Handler.GotoVehicle()"}},
        ButtonCase{kMenu, "SettingsButton", {"Menus_Script_Handler.settingsDialoug(true)"}},
        ButtonCase{kMenu, "SettingsCloseButton", {"Menus_Script_Handler.settingsDialoug(false)"}},
        ButtonCase{kMenu, "ExitYesButton", {kClick, "Menus_Script_Handler.Quit_Game()"}},
        ButtonCase{kMenu, "ModeButton5", {kClick, "Menus_Script_Handler.ModeClick(5)"}},
        ButtonCase{kMenu, "LevelButton4", {"Menus_Script_Handler.PlayLevel(4)"}},
        ButtonCase{kMenu, "unlockLevelsButton", {kClick, "Menus_Script_Handler.showRewardedAd()"}},
        ButtonCase{kMenu, "leftButton", {"VehicleSelection_Handler.SelectionButtonEvent(Left)"}},
        ButtonCase{kMenu, "rightButton", {"VehicleSelection_Handler.SelectionButtonEvent(Right)"}},
        ButtonCase{kMenu, "unlockButton", {"VehicleSelection_Handler.Confirmation_Dialogue()"}},
        ButtonCase{kMenu, "ConfirmYesButton", {"VehicleSelection_Handler.unlockCar()"}},
        ButtonCase{kMenu, "ConfirmNoButton", {"VehicleSelection_Handler.closeConfirmation()"}},
        ButtonCase{kMenu, "InsufficientOkButton", {"VehicleSelection_Handler.notOpenStore()"}},
        ButtonCase{kMenu, "videoCoins", {kClick, "Menus_Script_Handler.showRewardedAd_Coins()"}},
        ButtonCase{kMenu, "LevelLock2", {}}));

// ---- scene 2 -----------------------------------------------------------------------

TEST(GameplayScene, EveryControllerFieldIsWiredToTheObjectOfItsName) {
    // Building the scene is what makes the controller reachable through gph, so this line has to
    // come before the next one.
    Built b(kPlay);
    auto* gp = GamePlayScript_Handler::gph.get();
    ASSERT_NE(gp, nullptr);
    // Pairs each field's name with the reference it holds. The loop below then needs a single
    // rule: the object a field points to is called exactly like the field. A swap of two fields of
    // the same type, which the compiler cannot notice, shows up as a wrong name.
    const std::pair<const char*, engine::Ref<engine::GameObject>> named[] = {
        {"pause_dailoug", gp->pause_dailoug},
        {"level_fail", gp->level_fail},
        {"level_fail_timeOver", gp->level_fail_timeOver},
        {"loadingScreenObject", gp->loadingScreenObject},
        {"WatchVideoDialogue_Revive", gp->WatchVideoDialogue_Revive},
        {"WatchVideoDialogue_Nos", gp->WatchVideoDialogue_Nos},
        {"WatchVideoDialogue_Time", gp->WatchVideoDialogue_Time},
        {"rate_us_dialoug", gp->rate_us_dialoug},
        {"gp_1", gp->gp_1},
        {"gp_2", gp->gp_2},
        {"gp_3", gp->gp_3},
        {"boostEffect", gp->boostEffect},
        {"controls", gp->controls},
        {"skipbutton", gp->skipbutton},
        {"tutorialimage", gp->tutorialimage},
        {"LevelCompleteCanvas", gp->LevelCompleteCanvas},
        {"timeTicker", gp->timeTicker},
        {"slowMoButton", gp->slowMoButton},
        {"engineButton", gp->engineButton},
        {"KitCanvas", gp->KitCanvas},
        {"steeringButton", gp->steeringButton},
        {"arrowButton", gp->arrowButton},
        {"tiltButton", gp->tiltButton},
        {"snowfallParticles", gp->snowfallParticles}};
    for (const auto& [name, ref] : named) {
        // Has to be a fatal check, since the next line goes through the reference.
        ASSERT_TRUE(ref) << name;
        EXPECT_EQ(ref->name, name);
    }
    // These four fields refer to components rather than objects, so the name is read from the
    // object each component sits on.
    EXPECT_EQ(gp->Coins->gameObject().name, "Coins");
    EXPECT_EQ(gp->trainEngine->gameObject().name, "trainEngine");
    EXPECT_EQ(gp->haydrolic_lifting->gameObject().name, "haydrolic_lifting");
    EXPECT_EQ(gp->ambulance->gameObject().name, "ambulance");
    // An audio source without a clip would still pass the name checks above, so the clips are
    // checked separately.
    for (auto* source : {gp->trainEngine.get(), gp->haydrolic_lifting.get(), gp->ambulance.get()})
        EXPECT_NE(source->clip, nullptr) << source->gameObject().name;
    EXPECT_TRUE(gp->isGameplay);
    EXPECT_NE(gp->KitCanvas->getComponent<kit::MobileControls>(), nullptr);

    // Hidden until the game shows them; the HUD starts with tilt offered.
    for (const auto& ref :
         {gp->pause_dailoug, gp->level_fail, gp->rate_us_dialoug, gp->LevelCompleteCanvas,
          gp->controls, gp->skipbutton, gp->tutorialimage, gp->boostEffect, gp->snowfallParticles})
        EXPECT_FALSE(ref->activeSelf()) << ref->name;
    EXPECT_TRUE(gp->tiltButton->activeSelf());
    EXPECT_FALSE(gp->arrowButton->activeSelf());
    EXPECT_FALSE(gp->steeringButton->activeSelf());

    // The rating dialog: five stars with images, the submit button hidden.
    auto* rate = gp->rate_us_dialoug->getComponent<RateSystem>();
    // Fatal because the checks below go through this pointer; the count of five is fatal as well,
    // so the loop after it cannot pass over an empty row of stars.
    ASSERT_NE(rate, nullptr);
    ASSERT_EQ(rate->Stars->childCount(), 5u);
    for (engine::GameObject* star : rate->Stars->children())
        EXPECT_NE(star->getComponent<engine::Image>(), nullptr) << star->name;
    EXPECT_FALSE(rate->SubmitButton->activeSelf());

    // The timer sits on the ticker with its label.
    auto* timer = gp->timeTicker->getComponentInChildren<TimeScript>();
    // The search starts at the ticker and includes its children, but the label is expected to be
    // the text on the ticker object itself.
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->TimerText.get(), gp->timeTicker->getComponent<engine::Text>());
}

// The controller keeps a mode's settings in parallel lists: entry i of the names, sky boxes and
// three ambient colours all belong to mode i of the data. A list filled in a different order would
// give a mode another mode's look.
TEST(GameplayScene, ModesComeFromTheData) {
    Built b(kPlay);
    auto* gp = GamePlayScript_Handler::gph.get();
    const auto& modes = b.host->assets().modes;
    ASSERT_EQ(gp->ModeNames.size(), modes.size());
    for (std::size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(gp->ModeNames[i], modes[i].name);
        EXPECT_EQ(gp->ModeSkyBoxes[i], modes[i].skybox);
        EXPECT_EQ(gp->skycolor[i], modes[i].ambientSky);
        EXPECT_EQ(gp->equatorcolr[i], modes[i].ambientEquator);
        EXPECT_EQ(gp->groundcolor[i], modes[i].ambientGround);
    }
}

// The camera rig: child 0 is the rain, its child 0 renders. Once the
// controller has woken (switching the rain on for a rainy level), the rain
// object is up on every level, so the camera renders, and rains only on a
// rainy one.
TEST(GameplayScene, CameraRigCarriesTheRainAndTheRenderingCamera) {
    // Building twice shows that the camera's place under the rain object does not depend on the
    // level being played.
    for (int level : {1, 4}) {
        Built b(kPlay, level);
        // The expected weather is read from the data, not written down here, so changing which
        // levels are rainy needs no change to this test. Level 4 is found at index 3.
        const bool rainy = b.host->assets().levels[static_cast<std::size_t>(level - 1)].rain;
        auto* gp = GamePlayScript_Handler::gph.get();
        engine::GameObject* rig = gp->mainCamera.get();
        ASSERT_NE(rig->getComponent<kit::CameraRig>(), nullptr);
        engine::GameObject* rain = rig->child(0);
        // The position among the children matters, not the name: whatever is child 0 of the rig is
        // taken for the rain, so adding another child in front of it breaks this.
        ASSERT_NE(rain, nullptr);
        auto* drops = rain->getComponent<engine::ParticleSystem>();
        ASSERT_NE(drops, nullptr);
        EXPECT_EQ(drops->kind, engine::ParticleKind::Rain);
        // Playing and being active are separate things. On a dry level the object must stay active
        // with its particles stopped, because hiding it would also hide the camera beneath it.
        EXPECT_EQ(drops->isPlaying(), rainy) << "level " << level;
        EXPECT_TRUE(rain->activeSelf()) << "level " << level;
        EXPECT_NE(gp->renderCamera(), nullptr);
        // Compares identity, so a second camera elsewhere in the scene would not satisfy it.
        EXPECT_EQ(gp->renderCamera(), rain->child(0)->getComponent<engine::Camera>());
    }
}

TEST(GameplayScene, VehiclesFollowTheDataAndCarryWhatTheTrackNeeds) {
    // Plays level 3, whose route is at index 2 of the data. The routes of the computer drivers are
    // compared with that level's route, not with the first level's.
    Built b(kPlay, 3);
    auto* gp = GamePlayScript_Handler::gph.get();
    const auto& vehicles = b.host->assets().vehicles;
    ASSERT_EQ(gp->buses.size(), vehicles.size());
    const auto& route = b.host->assets().levels[2].route;
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        engine::GameObject* bus = gp->buses[i].get();
        ASSERT_NE(bus, nullptr);
        SCOPED_TRACE(bus->name);
        // Vehicles are all built switched off, including the one that will be driven, because no
        // frame has run yet.
        EXPECT_FALSE(bus->activeSelf());
        EXPECT_EQ(bus->tag, "Player");
        auto* body = bus->getComponent<engine::RigidBody>();
        ASSERT_NE(body, nullptr);
        // The mass is held twice, in the rigid body and in the controller's spec, and both must
        // agree with the data.
        EXPECT_FLOAT_EQ(body->mass, vehicles[i].mass);
        auto* chassis = bus->getComponent<engine::BoxCollider>();
        ASSERT_NE(chassis, nullptr);
        // The chassis has to be solid to rest on the road; the track's own volumes are the
        // triggers.
        EXPECT_FALSE(chassis->isTrigger());
        auto* v = bus->getComponent<kit::VehicleController>();
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(v->spec.mass, vehicles[i].mass);
        EXPECT_FLOAT_EQ(v->spec.power, vehicles[i].power);
        EXPECT_FLOAT_EQ(v->spec.grip, vehicles[i].grip);
        EXPECT_FLOAT_EQ(v->spec.topSpeed, vehicles[i].topSpeed);
        EXPECT_NE(v->nitroClip, nullptr);
        EXPECT_EQ(v->blowOffClips.size(), b.host->assets().gameplayClips.blowOff.size());
        auto* push = bus->getComponent<engine::ConstantForce>();
        ASSERT_NE(push, nullptr);
        // The force is set but its component is off, so switching the component on is enough to
        // push the vehicle upwards. Only the sign of the force is checked, leaving its strength
        // free to be tuned.
        EXPECT_FALSE(push->enabled());
        EXPECT_GT(push->force.y, 0.0f);
        ASSERT_NE(bus->getComponent<FinishLineHandler>(), nullptr);
        auto* driver = bus->getComponent<kit::ComputerDriver>();
        ASSERT_NE(driver, nullptr);
        // Each vehicle has a driver with its route already filled in, but disabled, so it does not
        // steer until something enables it.
        EXPECT_FALSE(driver->enabled());
        ASSERT_EQ(driver->route.waypoints.size(), route.size());
        // Together with the equal size, the last position shows that the route was copied to its
        // end; the points in between are not compared.
        EXPECT_EQ(driver->route.waypoints.back().position, route.back().position);
    }
}

// Only the played level's timer settings reach the one countdown; a stored
// level past the last plays the last one, as the controller does.
TEST(GameplayScene, TheTimerStartsFromThePlayedLevel) {
    // The stored preference is kept apart from the level expected to be played, since the two
    // differ when the preference is out of range.
    struct Case {
        int stored;
        int played;
    };
    for (const Case c : {Case{2, 2}, Case{4, 4}}) {
        Built b(kPlay, c.stored);
        const scenes::LevelData& level =
            b.host->assets().levels[static_cast<std::size_t>(c.played - 1)];
        auto* timer = GamePlayScript_Handler::gph->timeTicker->getComponent<TimeScript>();
        // With level 2 stored, the expected start value comes from index 1 of the data.
        EXPECT_FLOAT_EQ(timer->TimerVal, level.timerStart) << "level " << c.stored;
        EXPECT_EQ(timer->mm_ss, level.timerMinutesSeconds) << "level " << c.stored;
    }
    Built past(kPlay, 1);
    // The preference is changed in a running host and the scene is loaded again, so this goes
    // through the same reading of preferences as a later visit to the scene. The timer is fetched
    // after the load for that reason.
    past.e().prefs().setInt("Selected_level", 99);
    past.e().loadSceneNow(kPlay);
    auto* timer = GamePlayScript_Handler::gph->timeTicker->getComponent<TimeScript>();
    // With 99 stored, the timer must hold the last level's start value and selectedLevel_Prefs
    // must come out as the number of levels, not as 99.
    EXPECT_FLOAT_EQ(timer->TimerVal, past.host->assets().levels.back().timerStart);
    EXPECT_EQ(GamePlayScript_Handler::gph->selectedLevel_Prefs,
              static_cast<int>(past.host->assets().levels.size()));
}

// What each level's data asks for is on its level object; a level not
// played has it once it is first switched on.
TEST(GameplayScene, EveryLevelIsBuiltFromItsData) {
    Built b(kPlay);
    auto* gp = GamePlayScript_Handler::gph.get();
    const auto& levels = b.host->assets().levels;
    // Levels are stored at their own number, which leaves entry 0 empty. With five levels the list
    // has six entries: level 3 is at index 3 here but at index 2 in the data.
    ASSERT_EQ(gp->stuntLevels.size(), levels.size() + 1);
    ASSERT_EQ(gp->spawnPos.size(), levels.size() + 1);
    EXPECT_FALSE(gp->stuntLevels[0]);
    EXPECT_FALSE(gp->spawnPos[0]);
    for (const scenes::LevelData& level : levels) {
        // Names the level's file in each failure below. A fatal check still ends the whole test,
        // so the levels after the failing one are then not examined.
        SCOPED_TRACE(level.file.filename().string());
        engine::GameObject* root = gp->stuntLevels[static_cast<std::size_t>(level.number)].get();
        ASSERT_NE(root, nullptr);
        // The controller has switched on the one it plays.
        EXPECT_EQ(root->activeSelf(), level.number == gp->selectedLevel_Prefs);
        auto* arch = root->getComponent<LevelArchitechture>();
        ASSERT_NE(arch, nullptr);
        // The order matters: the sparse state has to be checked first, because switching the level
        // on builds the rest of it, and every check further down relies on that having happened.
        if (!root->activeSelf()) {
            // Its settings and spawn point only, until it is switched on.
            EXPECT_EQ(root->childCount(), 1u);
            EXPECT_EQ(arch->startAnim.get(), nullptr);
            root->setActive(true);
        }
        EXPECT_EQ(arch->LevelReward, level.reward);
        EXPECT_EQ(arch->isRain, level.rain);
        EXPECT_FLOAT_EQ(arch->extraTimeSeconds, level.extraSeconds);
        // The first flag is set for either kind of cut scene, the second for the four-shot kind
        // alone, so a single-shot level has true and false here.
        EXPECT_EQ(arch->containsCutScene, level.cutScene != scenes::CutScene::None);
        EXPECT_EQ(arch->isFirstLevel, level.cutScene == scenes::CutScene::FourShot);
        if (level.cutScene == scenes::CutScene::FourShot) {
            ASSERT_NE(arch->cutscene.get(), nullptr);
            EXPECT_EQ(arch->cutscene->childCount(), 4u);
        }
        // The delay is compared for single-shot levels only; for the others its value is left
        // open.
        if (level.cutScene == scenes::CutScene::SingleShot) {
            EXPECT_FLOAT_EQ(arch->delay, level.cutSceneDelay);
        }
        // The lift: "StartEffect", and a platform as its first child's first child.
        ASSERT_NE(arch->startAnim.get(), nullptr);
        EXPECT_EQ(arch->startAnim->clips.at(0).name, "StartEffect");
        // Both steps down to the platform are checked in turn, since the second goes through the
        // result of the first.
        ASSERT_NE(arch->startAnim->gameObject().child(0), nullptr);
        EXPECT_NE(arch->startAnim->gameObject().child(0)->child(0), nullptr);
        ASSERT_NE(arch->directional_light.get(), nullptr);
        EXPECT_FALSE(arch->directional_light->activeSelf());
        // The spawn point must sit where the data says even for levels that had not been switched
        // on, as it exists from the start.
        EXPECT_EQ(gp->spawnPos[static_cast<std::size_t>(level.number)]->transform.position(),
                  level.spawn.position);

        // A multiset keeps duplicates, so two volumes with the same tag need two objects. A plain
        // set would accept a level that had lost one of them.
        std::multiset<std::string> tags;
        int checkpoints = 0, fallZones = 0, starts = 0, doors = 0, breakables = 0, scrolling = 0;
        // Visits the level's root and everything below it with an explicit stack. The order of the
        // visits does not matter, since the results are only counts and a multiset.
        std::vector<engine::GameObject*> todo{root};
        while (!todo.empty()) {
            engine::GameObject* o = todo.back();
            todo.pop_back();
            for (engine::GameObject* c : o->children())
                todo.push_back(c);
            auto* box = o->getComponent<engine::BoxCollider>();
            // "Start" is left out here and counted on its own below, because it need not be a
            // trigger volume. Doors do pass through this check, so their tag is added to the
            // wanted list later.
            if (o->tag != "Untagged" && o->tag != "Start") {
                tags.insert(o->tag);
                ASSERT_TRUE(box && box->isTrigger()) << o->name << " is no trigger volume";
            }
            if (o->getComponent<GetCheckPoint>()) {
                ++checkpoints;
                EXPECT_TRUE(box && box->isTrigger()) << o->name;
            }
            if (o->getComponent<CheckPoint_Respawn>()) {
                ++fallZones;
                EXPECT_TRUE(box && box->isTrigger()) << o->name;
            }
            // The comparison adds 1 or 0.
            starts += o->tag == "Start";
            if (o->tag == "door") {
                ++doors;
                // The tag is on the trigger volume, while the animation that moves the door is on
                // its parent. Moving the trigger to another parent would break the link between
                // the two.
                auto* anim = o->parent()->getComponent<engine::Animation>();
                ASSERT_NE(anim, nullptr) << o->name;
                EXPECT_FALSE(anim->enabled()) << "a door opens when its animation is switched on";
            }
            if (o->getComponent<Distructable>()) {
                ++breakables;
                // Fatal so that a breakable without pieces cannot pass by way of an empty loop.
                ASSERT_GT(o->childCount(), 0u);
                for (engine::GameObject* piece : o->children()) {
                    auto* body = piece->getComponent<engine::RigidBody>();
                    ASSERT_NE(body, nullptr) << piece->name;
                    // A kinematic body is not moved by forces or gravity, so the pieces hold their
                    // places until something releases them.
                    EXPECT_TRUE(body->isKinematic) << piece->name;
                }
            }
            // A surface may scroll by either behaviour and counts once, even if it carries both.
            if (o->getComponent<TextureOffSet>() || o->getComponent<SciFiOffSet>()) {
                ++scrolling;
                EXPECT_NE(o->getComponent<engine::MeshRenderer>(), nullptr) << o->name;
            }
        }
        // Built from the data alone, with one entry for each volume and one "door" for each door.
        // A level with two volumes and one door therefore wants exactly three tags, and a stray
        // tagged object fails the comparison as surely as a missing one.
        std::multiset<std::string> wanted;
        for (const scenes::VolumeData& v : level.volumes)
            wanted.insert(v.tag);
        for (std::size_t i = 0; i < level.doors.size(); ++i)
            wanted.insert("door");
        EXPECT_EQ(tags, wanted);
        EXPECT_EQ(checkpoints, static_cast<int>(level.checkpoints.size()));
        EXPECT_EQ(fallZones, static_cast<int>(level.fallZones.size()));
        // Exactly one start is expected whatever the data holds.
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(doors, static_cast<int>(level.doors.size()));
        EXPECT_EQ(breakables, static_cast<int>(level.breakables.size()));
        EXPECT_EQ(scrolling, static_cast<int>(level.scrolling.size()));
        // The road, made by its track's own handler once the track is set.
        engine::GameObject* road = root->find("Road_0");
        ASSERT_NE(road, nullptr);
        EXPECT_NE(road->getComponent<engine::MeshCollider>(), nullptr);
    }
}

// The shipped levels together use every tag the trigger handler knows, a
// door, a breakable object and a scrolling surface.
TEST(ShippedLevels, CoverEveryTrackFeature) {
    // Reads the data directly and builds no scene, so a failure here points to the data and not to
    // the builders.
    const scenes::Assets assets = scenes::loadAssets(sourceData());
    // Fatal because the first level is read by index further down.
    ASSERT_GE(assets.levels.size(), 5u);
    std::set<std::string> tags;
    std::size_t doors = 0, breakables = 0, scrolling = 0;
    bool fourShot = false, singleShot = false, rain = false;
    for (const scenes::LevelData& l : assets.levels) {
        for (const scenes::VolumeData& v : l.volumes)
            tags.insert(v.tag);
        doors += l.doors.size();
        breakables += l.breakables.size();
        scrolling += l.scrolling.size();
        fourShot = fourShot || l.cutScene == scenes::CutScene::FourShot;
        singleShot = singleShot || l.cutScene == scenes::CutScene::SingleShot;
        rain = rain || l.rain;
    }
    // Doors have a list of their own in the data and do not appear among the volumes, so their tag
    // is added by hand when at least one exists.
    if (doors > 0)
        tags.insert("door");
    // Equality works in both directions: a known tag that no level uses fails, and so does a tag
    // in the data that is missing from kTrackTags.
    EXPECT_EQ(tags, std::set<std::string>(scenes::kTrackTags.begin(), scenes::kTrackTags.end()));
    EXPECT_GT(breakables, 0u);
    EXPECT_GT(scrolling, 0u);
    EXPECT_EQ(assets.levels[0].cutScene, scenes::CutScene::FourShot);
    EXPECT_TRUE(singleShot);
    EXPECT_TRUE(rain);
    EXPECT_GE(assets.modes.size(), 5u);
}

// ---- scene 1 -----------------------------------------------------------------------

TEST(MenuScene, WakesTheBankSoundManagerAndConsentGateBeforeTheMenu) {
    Built b(kMenu);
    // Maps each behaviour's type name to its position in the engine's list. emplace keeps the
    // first position when a type occurs more than once, and at() throws if a type is absent, so a
    // missing behaviour cannot pass unnoticed.
    std::map<std::string, std::size_t> at;
    const auto behaviours = b.e().behaviours();
    for (std::size_t i = 0; i < behaviours.size(); ++i)
        at.emplace(std::string(behaviours[i]->typeName()), i);
    // The bank and the sound manager must both precede the consent gate, but their order between
    // themselves is left open.
    EXPECT_LT(at.at("MyStoreHandler"), at.at("ConsentScript"));
    EXPECT_LT(at.at("SoundManager_Script"), at.at("ConsentScript"));
    EXPECT_LT(at.at("ConsentScript"), at.at("Menus_Script_Handler"));
    engine::GameObject& gate = b.named("ConsentScript");
    engine::GameObject& menu = b.named("MenuController");
    // Checks the creation order of the objects too, since the positions above speak only of the
    // behaviours.
    EXPECT_LT(gate.creationIndex(), menu.creationIndex());
    EXPECT_EQ(gate.child(0)->name, "ConsentDialog");
    // Always up: its sequences would die on a hidden panel.
    EXPECT_EQ(menu.parent(), nullptr);
    EXPECT_TRUE(menu.activeSelf());
}

TEST(MenuScene, EveryControllerFieldIsWiredAndOnlyTheMainMenuIsUp) {
    Built b(kMenu);
    auto* m = Menus_Script_Handler::msh.get();
    ASSERT_NE(m, nullptr);
    // All the panels in this table must be both named after their field and hidden. The main menu
    // is handled after the loop because it is the one that has to be visible.
    const std::pair<const char*, engine::Ref<engine::GameObject>> panels[] = {
        {"loadingScreenObject", m->loadingScreenObject},
        {"level_selection_Bigner", m->level_selection_Bigner},
        {"ModeSelectionScreen", m->ModeSelectionScreen},
        {"settings_Dialoug", m->settings_Dialoug},
        {"vehicleSelection_Canvas", m->vehicleSelection_Canvas},
        {"vehicleSelection_Showroom", m->vehicleSelection_Showroom},
        {"bonusDialogue", m->bonusDialogue},
        {"exitDialogue", m->exitDialogue}};
    for (const auto& [name, ref] : panels) {
        ASSERT_TRUE(ref) << name;
        EXPECT_EQ(ref->name, name);
        EXPECT_FALSE(ref->activeSelf()) << name;
    }
    ASSERT_TRUE(m->main_menu_screen);
    EXPECT_TRUE(m->main_menu_screen->activeSelf());
    ASSERT_TRUE(m->unlockLevelsButton);
    EXPECT_EQ(m->storeCoinBar->gameObject().name, "storeCoinBar");
    EXPECT_EQ(m->vehicleSelectionCoinBar->gameObject().name, "vehicleSelectionCoinBar");
    ASSERT_TRUE(m->volumeSilder_ref && m->musicSilder_ref);
    // The menu reaches the garage through this reference, so it must be the handler on the very
    // canvas the menu shows, not another instance.
    EXPECT_EQ(m->vsh.get(), m->vehicleSelection_Canvas->getComponent<VehicleSelection_Handler>());
    EXPECT_TRUE(m->notInStore);

    const auto& levels = b.host->assets().levels;
    // Unlike the gameplay controller's list, this one has no empty entry in front: index 0 is
    // level 1, whose lock is named "LevelLock1".
    ASSERT_EQ(m->stuntMode.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // The lock has to be the button's first child, as it is found by position.
        engine::GameObject* lock = m->stuntMode[i]->child(0);
        ASSERT_NE(lock, nullptr) << i;
        EXPECT_EQ(lock->name, "LevelLock" + std::to_string(i + 1));
        // Its own button takes the press, so the level button beneath gets none.
        EXPECT_NE(lock->getComponent<engine::Button>(), nullptr);
    }
}

TEST(MenuScene, TheShowroomShowsEveryVehicleWithItsStatisticsAndPrice) {
    Built b(kMenu);
    // The handler is reached through the menu's reference, since its own object is inactive while
    // the main menu is up.
    auto* g = Menus_Script_Handler::msh->vsh.get();
    const auto& vehicles = b.host->assets().vehicles;
    const std::size_t n = vehicles.size();
    EXPECT_EQ(g->cameraLookAt_ZAxis.size(), n);
    // The sizes are fatal checks because the loop below indexes these lists by vehicle.
    ASSERT_EQ(g->vehicleStats.size(), n);
    ASSERT_EQ(g->vehicleColors.size(), n);
    ASSERT_EQ(g->vehicle.size(), n);
    EXPECT_TRUE(g->showStats);
    for (auto* button : {g->rightButton.get(), g->leftButton.get(), g->backButton.get()})
        EXPECT_NE(button->getComponent<engine::Button>(), nullptr) << button->name;
    // The price text is found by a fixed child index, so reordering the children of carLocked
    // means changing kPriceTextChild with it.
    EXPECT_NE(g->carLocked->child(VehicleSelection_Handler::kPriceTextChild)
                  ->getComponent<engine::Text>(),
              nullptr);
    for (auto* o :
         {g->selectButton.get(), g->unlockButton.get(), g->videoCoins.get(), g->coinBar.get(),
          g->colorBuyButton.get(), g->decleBuyButton.get(), g->buyButtonAnim.get(), g->pivot.get(),
          g->insufficientCoins.get(), g->confirmationDialogue.get(), g->particles.get()})
        EXPECT_NE(o, nullptr);
    EXPECT_FALSE(g->gameObject().activeSelf());
    EXPECT_FALSE(Menus_Script_Handler::msh->vehicleSelection_Showroom->activeSelf());

    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(vehicles[i].name);
        engine::GameObject* panel = g->vehicleStats[i].get();
        // The expected bar lengths come from statsOf, so this shows only that each bar displays
        // its own statistic. The scales themselves are checked in the next test.
        const scenes::VehicleStats stats = scenes::statsOf(vehicles[i]);
        EXPECT_FLOAT_EQ(panel->find("SpeedBar")->getComponent<engine::Image>()->fillAmount,
                        stats.speed);
        EXPECT_FLOAT_EQ(panel->find("AccelerationBar")->getComponent<engine::Image>()->fillAmount,
                        stats.acceleration);
        EXPECT_FLOAT_EQ(panel->find("HandlingBar")->getComponent<engine::Image>()->fillAmount,
                        stats.handling);
        EXPECT_EQ(panel->find("VehicleName")->getComponent<engine::Text>()->text, vehicles[i].name);
        const std::string price = panel->find("VehiclePrice")->getComponent<engine::Text>()->text;
        // The first vehicle reads "Free" because of its position, not its price. Any other shows
        // its number, so a price of 500 would read "500 coins".
        EXPECT_EQ(price, i == 0 ? "Free" : std::to_string(vehicles[i].price) + " coins");
        // All the vehicles hang under the one pivot, so turning the pivot turns whichever is
        // shown.
        EXPECT_EQ(g->vehicle[i]->parent(), g->pivot.get());
    }
}

// The bars rank the vehicles as their specs do.
TEST(VehicleStats, FollowTheSpecsOnFixedScales) {
    // The numbers after the price are mass, power, grip and top speed.
    scenes::VehicleData slow{"Slow", 0, 2000.0f, 100.0f, 1.0f, 130.0f, {}, {}};
    scenes::VehicleData fast{"Fast", 0, 1000.0f, 250.0f, 2.5f, 260.0f, {}, {}};
    const scenes::VehicleStats a = scenes::statsOf(slow), b = scenes::statsOf(fast);
    EXPECT_FLOAT_EQ(b.speed, 1.0f);
    EXPECT_FLOAT_EQ(b.acceleration, 1.0f);
    EXPECT_FLOAT_EQ(b.handling, 1.0f);
    // The slow vehicle's shares follow from the fast one's full bars: speed 130 / 260 = 0.5;
    // acceleration, as power over mass, 0.05 / 0.25 = 0.2; handling 1.0 / 2.5 = 0.4. Being fixed,
    // the scales do not shift when a vehicle is added to the data.
    EXPECT_FLOAT_EQ(a.speed, 0.5f);
    EXPECT_FLOAT_EQ(a.acceleration, 0.2f);
    EXPECT_FLOAT_EQ(a.handling, 0.4f);
    // A top speed of 999 would be about 3.8 times the full bar and has to be cut to 1.
    scenes::VehicleData silly{"Silly", 0, 1000.0f, 1000.0f, 9.0f, 999.0f, {}, {}};
    EXPECT_FLOAT_EQ(scenes::statsOf(silly).speed, 1.0f);  // full, never past it
}

// ---- scene 0 -----------------------------------------------------------------------

TEST(SplashScene, HandsOverToTheMenuKeepingOneBankAndSoundManager) {
    Built b(scenes::kSplashScene);
    EXPECT_NE(b.e().findBehaviourNamed("SplashVideo"), nullptr);
    // The plain pointers are kept to compare identity later. The menu scene brings a bank and a
    // sound manager of its own, so after the change of scene it has to be the first pair that
    // remains.
    MyStoreHandler* bank = MyStoreHandler::myStoreInstance.get();
    SoundManager_Script* sound = SoundManager_Script::_instance.get();
    ASSERT_NE(bank, nullptr);
    ASSERT_NE(sound, nullptr);
    // A single frame is enough to leave the splash scene under this host.
    b.host->frame(1.0 / 60);
    EXPECT_EQ(b.e().activeSceneIndex(), scenes::kMenuScene);
    // The second frame runs with the menu scene active, giving the duplicates a chance to be
    // removed before the count.
    b.host->frame(1.0 / 60);
    EXPECT_EQ(MyStoreHandler::myStoreInstance.get(), bank);
    EXPECT_EQ(SoundManager_Script::_instance.get(), sound);
    int banks = 0, sounds = 0;
    for (engine::GameObject* o : b.e().objects()) {
        // An object marked for destruction can still be in the list, and counting it would report
        // a duplicate that is already on its way out.
        if (o->pendingDestroy())
            continue;
        banks += o->getComponent<MyStoreHandler>() != nullptr;
        sounds += o->getComponent<SoundManager_Script>() != nullptr;
    }
    // The statics alone would not reveal a second live copy, so the objects are counted as well.
    EXPECT_EQ(banks, 1);
    EXPECT_EQ(sounds, 1);
    // The splash behaviour must be gone: only the bank and the sound manager are meant to outlive
    // the scene.
    EXPECT_EQ(b.e().findBehaviourNamed("SplashVideo"), nullptr);
}

}  // namespace
}  // namespace headlesstest
