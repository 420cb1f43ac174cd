// The settings dialog's controls and picture pages through the real menu
// scene, across restarts of the process.

#include <gtest/gtest.h>

#include <thread>

#include "game/settings/control_bindings.h"
#include "game/settings/game_settings.h"
#include "harness.h"

namespace headlesstest {
namespace {

using settings::Action;

// Preferences go to a file in the caller's folder instead of memory, so a second session opened on
// the same TempDir reads what the first one saved. The folder must outlive every session that uses
// it.
headless::HostOptions menuOn(const TempDir& data, int scene = scenes::kMenuScene) {
    headless::HostOptions o = memoryHost();
    o.memoryPrefs = false;
    o.dataDir = data.path().string();
    o.startScene = scene;
    return o;
}

// The two preferences are set before the first click on the menu. The last two lines check that
// choosing the tab shows the controls page and hides the page with the volume slider. Every line
// ends in a newline, so a test can append its own steps directly.
constexpr const char* kOpenControls =
    "pref set newDownload int 1\n"
    "pref set ConsentAccepted int 1\n"
    "advance 1\n"
    "click SettingsButton\n"
    "click SettingsTabCONTROLS\n"
    "expect active.SettingsControlsPage == true\n"
    "expect active.VolumeSlider == false\n";

TEST(ControlsPage, ARebindingSurvivesARestartAndAConflictingOneIsRefused) {
    TempDir data;
    {
        // The inner scope destroys this session before the next one opens the same folder, which
        // is how the test stands in for a restart.
        Session s(menuOn(data));
        // Escape has to follow the refused key because the page is still waiting then; it clears
        // the message and leaves braking on Down. The pad part needs no such step: after the
        // refused button, the next press is taken for the same action.
        ASSERT_EQ(
            s.run(std::string(kOpenControls) +
                  "click ControlsKey1_gas\n"
                  "expect texts.ControlsMessage == \"Press a key for Accelerate (Esc cancels)\"\n"
                  "call ControlsPage.pressKey \"I\"\n"
                  "expect texts.ControlsMessage == \"I now accelerates\"\n"
                  "expect prefs.bind_gas_key1 == \"I\"\n"
                  // The same key for braking is refused; the page keeps waiting.
                  "click ControlsKey1_brake\n"
                  "call ControlsPage.pressKey \"I\"\n"
                  "expect texts.ControlsMessage == \"I is already used by Accelerate\"\n"
                  "expect prefs.bind_brake_key1 == \"Down\"\n"
                  "call ControlsPage.pressKey \"Escape\"\n"
                  "expect texts.ControlsMessage == \"\"\n"
                  // A pad button, and one already taken.
                  "click ControlsPad_camera\n"
                  "call ControlsPage.pressPad \"a\"\n"
                  "expect texts.ControlsMessage == \"A is already used by Nitro\"\n"
                  "call ControlsPage.pressPad \"leftshoulder\"\n"
                  "expect prefs.bind_camera_pad == \"leftshoulder\"\n"),
            headless::kExitOk)
            << s.output();
        EXPECT_EQ(settings::liveBindings().actionOfKey("I"), Action::Gas);
    }
    // A new process: the bindings are read back, and shown on the page.
    Session s(menuOn(data));
    EXPECT_EQ(settings::liveBindings().actionOfKey("I"), Action::Gas);
    // The new key took the place of the default in the first slot, so Up now drives nothing.
    EXPECT_EQ(settings::liveBindings().actionOfKey("Up"), std::nullopt);
    EXPECT_EQ(settings::liveBindings().actionOfKey("Down"), Action::Brake);
    EXPECT_EQ(settings::liveBindings().actionOfPad("leftshoulder"), Action::Camera);
    // The dialog has to be open on the controls page before the button's label is looked up.
    ASSERT_EQ(s.run(std::string(kOpenControls)), headless::kExitOk) << s.output();
    const engine::GameObject* button = s.host->engine().findNamed("ControlsKey1_gas");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getComponent<engine::Button>()->label, "I");

    // Reset puts every default back, and keeps them.
    ASSERT_EQ(s.run("click ControlsResetButton\nexpect prefs.bind_gas_key1 == \"Up\"\n"),
              headless::kExitOk)
        << s.output();
    // Comparing the whole set also covers the camera's pad button, which was changed above along
    // with the accelerator key.
    EXPECT_EQ(settings::liveBindings(), settings::ControlBindings::defaults());
}

TEST(ControlsPage, ClosingTheDialogStopsWaitingForAPress) {
    Session s;
    ASSERT_EQ(s.run(std::string(kOpenControls) + "click ControlsKey1_pause\n"
                                                 "click SettingsCloseButton\n"
                                                 "call ControlsPage.pressKey \"K\"\n"),
              headless::kExitOk)
        << s.output();
    // No entry at all was written, so the late press neither stored K nor saved the default.
    EXPECT_FALSE(s.host->engine().prefs().hasKey("bind_pause_key1"));
    EXPECT_EQ(settings::liveBindings().actionOfKey("P"), Action::Pause);
    EXPECT_FALSE(settings::liveBindings().actionOfKey("K").has_value());
}

// The picture page's choices are kept; the camera one is where the next
// level starts.
TEST(PicturePage, ChoicesSurviveARestartAndTheLevelStartsWithTheChosenCamera) {
    TempDir data;
    {
        Session s(menuOn(data));
        ASSERT_EQ(s.run("pref set newDownload int 1\npref set ConsentAccepted int 1\nadvance 1\n"
                        "click SettingsButton\nclick SettingsTabPICTURE\n"
                        "click PictureCameraButton\nclick PictureCameraButton\n"
                        "click PictureFovUpButton\nclick PictureShadowsButton\n"
                        "click PictureGhostButton\nclick PictureSizeButton\n"),
                  headless::kExitOk)
            << s.output();
    }
    // This session starts straight in the level, without passing through the menu, so the choices
    // can only come from the data folder.
    Session s(menuOn(data, scenes::kGameplayScene));
    const settings::GameSettings& live = settings::live();
    EXPECT_EQ(live.cameraMode, 2);
    EXPECT_FLOAT_EQ(live.fovOffset, 5.0f);
    // The default for shadows depends on the machine's thread count, so the single click is
    // checked as a difference from this machine's default, not against a fixed value.
    EXPECT_NE(
        live.picture.shadows,
        settings::defaultPicture({4096, static_cast<int>(std::thread::hardware_concurrency())})
            .shadows);
    EXPECT_FALSE(live.ghost);
    EXPECT_EQ(live.windowWidth, 1600);
    EXPECT_EQ(live.windowHeight, 900);
    // The settings object holding the right values is not enough: after two frames the vehicle and
    // the ghost themselves must report them.
    ASSERT_EQ(s.run("frames 2\nexpect vehicle.camera_mode == 2\nexpect ghost.enabled == false\n"),
              headless::kExitOk)
        << s.output();
}

}  // namespace
}  // namespace headlesstest
