/*
 * Puts keyboard, gamepad and touch states through DriveInput::apply and checks what lands in a
 * kit::MobileControls living in a real engine. Pedals and arrows are compared as plain pressed
 * flags, but key steering eases over time, so DriveInput carries state from one call to the next
 * and the time step matters: 0.1 s where the easing is measured, 0 where it must not move. The
 * last test also runs the controls' own update, to see the raw values become throttle and steer.
 */
#include "app/drive_input.h"

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace app {
namespace {

class DriveInputTest : public ::testing::Test {
  protected:
    engine::Engine engine;
    // A reference to a component created in the engine, so engine must stay declared above it:
    // members are initialised in declaration order.
    kit::MobileControls& controls =
        engine.createObject("Controls").addComponent<kit::MobileControls>();
    DriveInput input;
};

struct KeyCase {
    const char* name;
    DriveKeys keys;
    PadInput pad;
    bool gas, brake, left, right;
    float boost;
};

TEST_F(DriveInputTest, KeysAndPadPressTheRawControls) {
    // The trigger rows sit on either side of the press threshold, at 0.29 and 0.31.
    const KeyCase cases[] = {
        {"nothing", {}, {}, false, false, false, false, 0.0f},
        {"up/W is gas", {.gas = true}, {}, true, false, false, false, 0.0f},
        {"down/S/Space brake", {.brake = true}, {}, false, true, false, false, 0.0f},
        {"left", {.left = true}, {}, false, false, true, false, 0.0f},
        {"right", {.right = true}, {}, false, false, false, true, 0.0f},
        {"shift is nitro", {.nitro = true}, {}, false, false, false, false, 1.0f},
        {"right trigger past threshold", {}, {.gas = 0.31f}, true, false, false, false, 0.0f},
        {"right trigger resting", {}, {.gas = 0.29f}, false, false, false, false, 0.0f},
        {"left trigger brakes", {}, {.brake = 1.0f}, false, true, false, false, 0.0f},
        {"stick hard left", {}, {.stickX = -0.9f}, false, false, true, false, 0.0f},
        {"stick barely right", {}, {.stickX = 0.4f}, false, false, false, false, 0.0f},
        {"d-pad right", {}, {.right = true}, false, false, false, true, 0.0f},
        {"pad A nitro", {}, {.nitro = true}, false, false, false, false, 1.0f},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share input and controls, so each row after the first also checks that whatever
        // the row before pressed is let go again.
        input.apply(controls, c.keys, c.pad, OnScreenInput{}, 0.016f);
        EXPECT_EQ(controls.gasPressed, c.gas);
        EXPECT_EQ(controls.brakePressed, c.brake);
        EXPECT_EQ(controls.leftPressed, c.left);
        EXPECT_EQ(controls.rightPressed, c.right);
        EXPECT_EQ(controls.boostButton, c.boost);
    }
}

TEST_F(DriveInputTest, OnScreenButtonsAddToTheKeys) {
    OnScreenInput screen;
    screen.gas = true;
    screen.left = true;
    screen.nitro = true;
    // Gas comes from the screen and brake from a key, and both must end up pressed: the sources
    // add up and opposite pedals do not cancel here.
    input.apply(controls, DriveKeys{.brake = true}, PadInput{}, screen, 0.016f);
    EXPECT_TRUE(controls.gasPressed);
    EXPECT_TRUE(controls.brakePressed);
    EXPECT_TRUE(controls.leftPressed);
    EXPECT_EQ(controls.boostButton, 1.0f);
}

TEST_F(DriveInputTest, KeysTiltGraduallyAndSettleBack) {
    const DriveKeys right{.right = true};
    input.apply(controls, right, PadInput{}, OnScreenInput{}, 0.1f);
    EXPECT_NEAR(controls.tilt, 0.1f * kKeySteerRate, 1e-5f);
    EXPECT_NEAR(controls.wheel, 0.1f * kKeySteerRate, 1e-5f);
    // With the step above this makes 1.1 s of holding right, enough to run into the limit of 1.
    for (int i = 0; i < 10; ++i)
        input.apply(controls, right, PadInput{}, OnScreenInput{}, 0.1f);
    EXPECT_FLOAT_EQ(controls.tilt, 1.0f);  // held long enough: full lean, no further

    input.apply(controls, DriveKeys{}, PadInput{}, OnScreenInput{}, 0.1f);
    EXPECT_NEAR(controls.tilt, 1.0f - 0.1f * kKeyReturnRate, 1e-5f);
    for (int i = 0; i < 10; ++i)
        input.apply(controls, DriveKeys{}, PadInput{}, OnScreenInput{}, 0.1f);
    EXPECT_FLOAT_EQ(controls.tilt, 0.0f);  // settles at the centre, does not overshoot
}

TEST_F(DriveInputTest, ScreenWinsOverStickAndStickOverKeys) {
    const DriveKeys left{.left = true};
    for (int i = 0; i < 10; ++i)
        input.apply(controls, left, PadInput{}, OnScreenInput{}, 0.1f);
    ASSERT_FLOAT_EQ(controls.tilt, -1.0f);

    PadInput pad;
    pad.stickX = 0.6f;
    // A step of 0 s gives the key easing no time to act, so the stick must replace the keys' -1 at
    // once.
    input.apply(controls, left, pad, OnScreenInput{}, 0.0f);
    EXPECT_NEAR(controls.tilt, applyDeadZone(0.6f), 1e-6f);
    EXPECT_NEAR(controls.wheel, 0.5f, 1e-6f);  // (0.6 - 0.2) / 0.8

    OnScreenInput screen;
    // Wheel and tilt get different values of opposite sign, so that swapping the two would show.
    screen.wheelActive = true;
    screen.wheel = -0.25f;
    screen.tiltActive = true;
    screen.tilt = 0.75f;
    input.apply(controls, left, pad, screen, 0.0f);
    EXPECT_FLOAT_EQ(controls.wheel, -0.25f);
    EXPECT_FLOAT_EQ(controls.tilt, 0.75f);
}

TEST(DeadZone, RemovesTheCentreAndRescales) {
    EXPECT_EQ(applyDeadZone(0.0f), 0.0f);
    EXPECT_EQ(applyDeadZone(kStickDeadZone), 0.0f);
    EXPECT_EQ(applyDeadZone(-0.1f), 0.0f);
    // Full deflection still reaches the end of the range: (1 - 0.2) / 0.8 = 1.
    EXPECT_FLOAT_EQ(applyDeadZone(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(applyDeadZone(-1.0f), -1.0f);
    EXPECT_FLOAT_EQ(applyDeadZone(0.6f), 0.5f);
    EXPECT_FLOAT_EQ(applyDeadZone(-0.6f), -0.5f);
}

// Through the kit: what the keys set is what each controller type steers by.
TEST_F(DriveInputTest, EachControllerTypeSteersFromWhatTheKeysSet) {
    struct Case {
        int type;
        float steer;
    };
    for (const Case c :
         {Case{kit::MobileControls::kArrows, 1.0f}, Case{kit::MobileControls::kTilt, 0.3f},
          Case{kit::MobileControls::kSteeringWheel, 0.3f}}) {
        SCOPED_TRACE(c.type);
        // A new DriveInput for each type, because the eased steering of the type before would
        // otherwise be carried on and the 0.3 would not hold.
        DriveInput fresh;
        controls.changeController(c.type);
        fresh.apply(controls, DriveKeys{.gas = true, .right = true}, PadInput{}, OnScreenInput{},
                    0.1f);
        // Only update() derives throttle and steer from the raw values, so it has to follow
        // apply(). After 0.1 s the arrows already steer fully, while tilt and wheel have come 0.3
        // of the way.
        controls.update();
        EXPECT_FLOAT_EQ(controls.throttle, 1.0f);
        EXPECT_NEAR(controls.steer, c.steer, 1e-5f);
    }
}

}  // namespace
}  // namespace app
