/*
 * Checks how the on-screen controls turn button, tilt and wheel state into boost, steer, throttle
 * and brake values, and which vehicles receive them. The tests set fields on one MobileControls
 * component, let the engine run a frame so that it derives its outputs, and read them back from
 * the component or from the vehicles; only the range check on controller types needs no frame. The
 * vehicles are bare controllers without a body, so inputs are compared and not motion. A hook
 * installed here stays in place until the fixture's TearDown clears it.
 */
#include <gtest/gtest.h>

#include "kit/mobile_controls.h"
#include "kit_fixture.h"

namespace kittest {
namespace {

using kit::MobileControls;
using kit::VehicleController;

class MobileControlsTest : public KitTest {
  protected:
    // Made on the first call and then reused, so the cases of a loop share one component and each
    // case must set again every field it depends on.
    MobileControls& controls() {
        if (!controls_)
            controls_ = &eng.createObject("Kit Canvas").addComponent<MobileControls>();
        return *controls_;
    }
    VehicleController& plainVehicle(const char* name) {
        return eng.createObject(name).addComponent<VehicleController>();
    }
    MobileControls* controls_ = nullptr;
};

// The product is clamped at both ends: 0.6 gives 1.5, 0.4 lands exactly on the lower bound 1.0,
// 1.4 would give 3.5 and is cut to 2.5, and -1 is raised to 1.
TEST_F(MobileControlsTest, BoostIsTheButtonTimesTwoAndAHalfKeptBetweenOneAndTwoAndAHalf) {
    struct Case {
        float button, boost;
    } cases[] = {{0.0f, 1.0f}, {0.2f, 1.0f}, {0.4f, 1.0f}, {0.6f, 1.5f},
                 {1.0f, 2.5f}, {1.4f, 2.5f}, {-1.0f, 1.0f}};
    for (const Case& c : cases) {
        controls().boostButton = c.button;
        eng.frame(kFrame);
        EXPECT_FLOAT_EQ(controls().boost, c.boost) << c.button;
    }
}

// Several rows give the inputs of the other types conflicting values, so reading the wrong source
// fails: tilt steers 0.4 although left is pressed and the wheel is at -0.9. Both arrows together
// cancel to 0.
TEST_F(MobileControlsTest, EachControllerTypeSteersFromItsOwnInput) {
    struct Case {
        int type;
        bool left, right;
        float tilt, wheel;
        float steer;
    } cases[] = {
        {MobileControls::kArrows, true, false, 0.5f, 0.5f, -1.0f},
        {MobileControls::kArrows, false, true, -0.5f, 0.0f, 1.0f},
        {MobileControls::kArrows, true, true, 0.0f, 0.0f, 0.0f},
        {MobileControls::kTilt, true, false, 0.4f, -0.9f, 0.4f},
        {MobileControls::kTilt, false, false, -3.0f, 0.0f, -1.0f},
        {MobileControls::kSteeringWheel, false, true, 0.8f, -0.7f, -0.7f},
        {MobileControls::kSteeringWheel, false, false, 0.0f, 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        MobileControls& m = controls();
        m.changeController(c.type);
        m.leftPressed = c.left;
        m.rightPressed = c.right;
        m.tilt = c.tilt;
        m.wheel = c.wheel;
        eng.frame(kFrame);
        EXPECT_FLOAT_EQ(m.steer, c.steer) << "type " << c.type << " tilt " << c.tilt;
    }
}

// The clamp happens inside changeController itself, as no frame runs before the check: -1 becomes
// 0 and 7 becomes 2.
TEST_F(MobileControlsTest, ControllerTypesOutsideTheThreeAreKeptInRange) {
    struct Case {
        int asked, got;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 0}, {7, 2}};
    for (const Case& c : cases) {
        controls().changeController(c.asked);
        EXPECT_EQ(controls().controllerType, c.got) << c.asked;
    }
}

TEST_F(MobileControlsTest, ValuesGoOnlyToControllableVehiclesThePlayerDrives) {
    VehicleController& player = plainVehicle("player");
    player.canControl = true;
    VehicleController& autopilot = plainVehicle("autopilot");
    autopilot.canControl = true;
    autopilot.computerDriven = true;
    autopilot.throttleInput = 0.3f;
    // Keeps the default canControl, which has to be false for the checks on it to hold.
    VehicleController& parked = plainVehicle("parked");
    MobileControls& m = controls();
    m.gasPressed = true;
    m.brakePressed = true;
    m.rightPressed = true;
    m.boostButton = 1.0f;
    eng.frame(kFrame);
    EXPECT_FLOAT_EQ(player.throttleInput, 1.0f);
    EXPECT_FLOAT_EQ(player.brakeInput, 1.0f);
    EXPECT_FLOAT_EQ(player.steerInput, 1.0f);
    EXPECT_FLOAT_EQ(player.boostInput, 2.5f);
    EXPECT_FLOAT_EQ(autopilot.throttleInput, 0.3f) << "computer-driven: left alone";
    EXPECT_FLOAT_EQ(autopilot.steerInput, 0.0f);
    EXPECT_FLOAT_EQ(parked.throttleInput, 0.0f) << "not accepting control";
    EXPECT_FLOAT_EQ(parked.boostInput, 0.0f);

    m.gasPressed = false;
    eng.frame(kFrame);
    EXPECT_FLOAT_EQ(player.throttleInput, 0.0f) << "written every frame";
}

TEST_F(MobileControlsTest, TheGamesStepReplacesTheHandOffAndSeesThisFramesValues) {
    VehicleController& player = plainVehicle("player");
    player.canControl = true;
    float seenBoost = -1.0f;
    // Captures a local by reference, so no frame may run once the test body has returned.
    kit::extensions().mobileControlsStep = [&](MobileControls& m) { seenBoost = m.boost; };
    controls().boostButton = 0.8f;
    controls().gasPressed = true;
    eng.frame(kFrame);
    // 0.8 × 2.5 = 2.0, so boost was already worked out when the hook ran.
    EXPECT_FLOAT_EQ(seenBoost, 2.0f);
    EXPECT_FLOAT_EQ(player.throttleInput, 0.0f) << "the hook decides what reaches the vehicles";
}

}  // namespace
}  // namespace kittest
