// The player's bindings on SDL: held keys follow a rebinding, and a gamepad
// plugged in while the window runs drives at once.

#include "app/bindings.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "app/dev_scene.h"
#include "app/window.h"
#include "kit/mobile_controls.h"
#include "sdk/services.h"
#include "support/display.h"

namespace app {
namespace {

using settings::Action;

TEST(HeldKeys, FollowTheBindings) {
    settings::ControlBindings b = settings::ControlBindings::defaults();
    ASSERT_TRUE(b.bindKey(Action::Gas, 0, "I").ok);
    ASSERT_TRUE(b.bindKey(Action::Nitro, 1, "N").ok);
    struct Case {
        SDL_Scancode held;
        bool gas, brake, left, nitro;
    };
    const Case cases[] = {
        {SDL_SCANCODE_I, true, false, false, false},    // the new key
        {SDL_SCANCODE_UP, false, false, false, false},  // the old one no longer
        {SDL_SCANCODE_W, true, false, false, false},    // the other slot stays
        {SDL_SCANCODE_S, false, true, false, false},
        {SDL_SCANCODE_A, false, false, true, false},
        {SDL_SCANCODE_N, false, false, false, true},
        {SDL_SCANCODE_LSHIFT, false, false, false, true},
        {SDL_SCANCODE_Q, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Indexed by scancode, as SDL's own keyboard state is. A fresh array for each case means
        // exactly one key is down and no press carries over from the row before.
        std::vector<Uint8> state(SDL_NUM_SCANCODES, 0);
        state[c.held] = 1;
        const DriveKeys k = heldKeys(b, state.data());
        EXPECT_EQ(k.gas, c.gas) << SDL_GetScancodeName(c.held);
        EXPECT_EQ(k.brake, c.brake) << SDL_GetScancodeName(c.held);
        EXPECT_EQ(k.left, c.left) << SDL_GetScancodeName(c.held);
        EXPECT_EQ(k.nitro, c.nitro) << SDL_GetScancodeName(c.held);
    }
    EXPECT_EQ(keyName(SDLK_LSHIFT), "Left Shift");
    EXPECT_EQ(padButtonName(SDL_CONTROLLER_BUTTON_A), "a");
}

// A (virtual) gamepad attached while the window runs: its nitro button and
// right trigger reach the driving controls in the next frames.
TEST(Gamepad, PluggedInWhileRunningDrivesAtOnce) {
    testsupport::TestDisplay display;
    if (!display.ensure()) {
        STUNTRUN_NO_DISPLAY("no display and no Xvfb");
    }
    // The final 0 keeps a driver already chosen in the environment. It has to be set before the
    // window opens for SDL to pick it up.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The services and the live bindings outlast a single test, so both are put back to a known
    // state first.
    sdk::resetServices();
    settings::liveBindings() = settings::ControlBindings::defaults();
    engine::Engine engine;
    engine.setScene(0, [](engine::Engine& e) { buildDevScene(e, DevSceneOptions{.crates = 5}); });
    engine.loadSceneNow(0);
    WindowOptions options;
    options.width = 640;
    options.height = 360;
    options.vsync = false;
    GameWindow window(engine, options);
    const int rc = window.open();
    // A machine without a display or OpenGL takes this exit; any other code but kExitOk fails the
    // assertion below.
    if (rc == kExitNoDisplay || rc == kExitNoOpenGL) {
        STUNTRUN_NO_DISPLAY("no usable display (" << rc << ")");
    }
    ASSERT_EQ(rc, kExitOk);
    kit::MobileControls* mobile = activeMobileControls(engine);
    ASSERT_NE(mobile, nullptr);
    // A baseline without a pad: nitro rests at 0, so the 1 seen later comes from the button press.
    for (int i = 0; i < 3; ++i)
        window.frame(1.0 / 60.0);
    EXPECT_EQ(mobile->boostButton, 0.0f);

    // Returns a device index, negative on failure. The pad gets every standard axis and button,
    // and no hats.
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    window.frame(1.0 / 60.0);  // the window hears of the new pad
    // SDL applies virtual values at its next joystick update, so they reach the controls through
    // the following frames, not at once.
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MAX);
    window.frame(1.0 / 60.0);
    window.frame(1.0 / 60.0);
    EXPECT_EQ(mobile->boostButton, 1.0f) << "A fires the nitro";
    EXPECT_TRUE(mobile->gasPressed) << "the right trigger accelerates";

    // Rebound while running: the right trigger now brakes.
    ASSERT_TRUE(settings::liveBindings().bindPad(Action::Gas, "leftstick").ok);
    // The trigger is still held from before, so the same steady input has to change from gas to
    // brake without being released.
    ASSERT_TRUE(settings::liveBindings().bindPad(Action::Brake, "righttrigger").ok);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
    window.frame(1.0 / 60.0);
    EXPECT_EQ(mobile->boostButton, 0.0f);
    EXPECT_FALSE(mobile->gasPressed);
    EXPECT_TRUE(mobile->brakePressed);

    // The handle is closed before its device goes; detaching takes the device index, not the
    // pointer.
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    window.frame(1.0 / 60.0);
    // Later tests in this process would otherwise inherit the braking trigger.
    settings::liveBindings() = settings::ControlBindings::defaults();
}

}  // namespace
}  // namespace app
