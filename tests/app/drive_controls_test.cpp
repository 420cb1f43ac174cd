/*
 * Feeds made-up finger lists to the on-screen driving controls and checks the input they give for
 * the arrow, wheel and tilt controllers. Each update stands for one frame and takes the fingers
 * now down and the frame time. The wheel carries its angle from one update to the next, so the
 * order of calls matters: a touch arrives with began set, later moves clear it, and an empty list
 * lifts every finger.
 */
#include "app/drive_controls.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kit/mobile_controls.h"

namespace app {
namespace {

// Aiming at the middle keeps the tests independent of a button's exact edges.
glm::vec2 centreOf(const engine::RectLayout& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

TEST(DriveControls, ButtonsHeldByAnyFingerOnThem) {
    DriveControls c;
    const DriveLayout l = DriveLayout::forController(kit::MobileControls::kArrows);
    std::vector<ControlPointer> fingers = {{0, centreOf(l.button(DriveButton::Gas)), true},
                                           {1, centreOf(l.button(DriveButton::Left)), true}};
    c.update(kit::MobileControls::kArrows, fingers, 0.016f);
    EXPECT_TRUE(c.input().gas);
    EXPECT_TRUE(c.input().left);
    EXPECT_FALSE(c.input().right);
    EXPECT_FALSE(c.input().brake);

    // Sliding the steering finger onto the other arrow swaps the press.
    fingers[1].position = centreOf(l.button(DriveButton::Right));
    // began is true only in the frame a finger lands. Arrows accept a finger that slides on; the
    // wheel does not.
    fingers[1].began = false;
    c.update(kit::MobileControls::kArrows, fingers, 0.016f);
    EXPECT_FALSE(c.input().left);
    EXPECT_TRUE(c.input().right);
    EXPECT_TRUE(c.input().gas);

    c.update(kit::MobileControls::kArrows, {}, 0.016f);
    EXPECT_FALSE(c.input().gas);
    EXPECT_FALSE(c.input().right);
}

TEST(DriveControls, ArrowsExistOnlyForTheArrowController) {
    DriveControls c;
    const glm::vec2 lowLeft{60, 990};  // on the left arrow, outside the wheel's reach
    EXPECT_TRUE(c.hits(kit::MobileControls::kArrows, lowLeft));
    EXPECT_FALSE(c.hits(kit::MobileControls::kSteeringWheel, lowLeft));
    const std::vector<ControlPointer> finger = {{0, lowLeft, true}};
    // The finger lands freshly, so it is ignored for its place and not for sliding in.
    c.update(kit::MobileControls::kSteeringWheel, finger, 0.016f);
    EXPECT_FALSE(c.input().left);
    EXPECT_FALSE(c.input().wheelActive);
}

TEST(DriveControls, WheelTurnsWithTheGrabbingFingerAndSpringsBack) {
    DriveControls c;
    const int type = kit::MobileControls::kSteeringWheel;
    const DriveLayout l = DriveLayout::forController(type);
    const glm::vec2 centre = l.wheelCentre;
    const float r = l.wheelRadius * 0.8f;
    // Screen y points down, so growing angles run clockwise: at(0) is the top of the wheel, and
    // at(90) uses angle 0, the point right of the centre.
    auto at = [&](float degreesFromTop) {
        const float a = glm::radians(degreesFromTop - 90.0f);
        return centre + glm::vec2(std::cos(a), std::sin(a)) * r;
    };
    // The id is 3 though it is the only finger: ids are not positions in the list.
    std::vector<ControlPointer> finger = {{3, at(0), true}};
    c.update(type, finger, 0.016f);
    EXPECT_TRUE(c.input().wheelActive);
    EXPECT_FLOAT_EQ(c.input().wheel, 0.0f);

    // Clockwise on screen in small steps, the way a drag arrives.
    finger[0].began = false;
    for (int deg = 10; deg <= 90; deg += 10) {
        finger[0].position = at(static_cast<float>(deg));
        c.update(type, finger, 0.016f);
    }
    EXPECT_NEAR(c.wheelAngleDegrees(), 90.0f, 0.01f);
    // The input is the angle as a share of the lock, so it stays within 1.
    EXPECT_NEAR(c.input().wheel, 90.0f / kWheelLimitDegrees, 1e-4f);

    // The finger travels on to 200 degrees, past the lock, while the wheel stays at its limit.
    for (int deg = 100; deg <= 200; deg += 10) {
        finger[0].position = at(static_cast<float>(deg));
        c.update(type, finger, 0.016f);
    }
    EXPECT_FLOAT_EQ(c.wheelAngleDegrees(), kWheelLimitDegrees);  // stops at the lock
    EXPECT_FLOAT_EQ(c.input().wheel, 1.0f);

    // After release the wheel turns back at a fixed rate times the frame time, and it counts as
    // active until it reaches the centre.
    c.update(type, {}, 0.1f);
    EXPECT_NEAR(c.wheelAngleDegrees(), kWheelLimitDegrees - 0.1f * kWheelReturnDegreesPerSecond,
                0.01f);
    EXPECT_TRUE(c.input().wheelActive);  // still springing back
    // A full second is more than the way back needs; the angle stops at 0 and does not swing past
    // it.
    c.update(type, {}, 1.0f);
    EXPECT_FLOAT_EQ(c.wheelAngleDegrees(), 0.0f);
    EXPECT_FALSE(c.input().wheelActive);
}

TEST(DriveControls, AFingerSlidingOntoTheWheelDoesNotGrabIt) {
    DriveControls c;
    const int type = kit::MobileControls::kSteeringWheel;
    const DriveLayout l = DriveLayout::forController(type);
    // This point is on the wheel, so only began being false keeps it from being grabbed.
    const std::vector<ControlPointer> finger = {{0, l.wheelCentre + glm::vec2(0, -150), false}};
    c.update(type, finger, 0.016f);
    EXPECT_FALSE(c.input().wheelActive);
}

TEST(DriveControls, TiltBarLeansByTheFingersPlace) {
    DriveControls c;
    const int type = kit::MobileControls::kTilt;
    const engine::RectLayout bar = DriveLayout::forController(type).tiltBar;
    // Tilt runs from -1 at the left end to 1 at the right, so three quarters along gives (0.75 -
    // 0.5) * 2 = 0.5.
    std::vector<ControlPointer> finger = {{0, {bar.x + bar.width * 0.75f, bar.y + 10}, true}};
    c.update(type, finger, 0.016f);
    EXPECT_TRUE(c.input().tiltActive);
    EXPECT_NEAR(c.input().tilt, 0.5f, 1e-5f);
    finger[0].began = false;
    finger[0].position.x = bar.x - 500;  // dragged far off the bar: full left, still held
    c.update(type, finger, 0.016f);
    EXPECT_FLOAT_EQ(c.input().tilt, -1.0f);
    // Unlike the wheel, tilt drops to 0 in the very frame the finger lifts.
    c.update(type, {}, 0.016f);
    EXPECT_FALSE(c.input().tiltActive);
    EXPECT_EQ(c.input().tilt, 0.0f);
}

}  // namespace
}  // namespace app
