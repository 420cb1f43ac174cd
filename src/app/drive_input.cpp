/*
 * Merges keyboard, pad and screen into one MobileControls: buttons are held if any source holds
 * them, while tilt and wheel take a single source by priority. keySteer_ is the only state carried
 * between calls.
 */
#include "app/drive_input.h"

#include <algorithm>
#include <cmath>

namespace app {

float applyDeadZone(float stick) {
    const float a = std::abs(stick);
    if (a <= kStickDeadZone)
        return 0.0f;
    // Rescaling starts from 0 at the edge of the dead zone, so there is no jump: 0.6 gives 0.4 /
    // 0.8 = 0.5.
    const float scaled = std::min(1.0f, (a - kStickDeadZone) / (1.0f - kStickDeadZone));
    return std::copysign(scaled, stick);
}

namespace {
float approach(float value, float target, float step) {
    if (value < target)
        return std::min(target, value + step);
    return std::max(target, value - step);
}
}  // namespace

void DriveInput::apply(kit::MobileControls& c, const DriveKeys& keys, const PadInput& pad,
                       const OnScreenInput& screen, float dt) {
    const float stick = applyDeadZone(pad.stickX);
    c.gasPressed = keys.gas || pad.gas > kTriggerThreshold || screen.gas;
    c.brakePressed = keys.brake || pad.brake > kTriggerThreshold || screen.brake;
    // The threshold applies to the rescaled stick, so an arrow needs a raw deflection of about
    // 0.6.
    c.leftPressed = keys.left || pad.left || stick <= -kStickArrowThreshold || screen.left;
    c.rightPressed = keys.right || pad.right || stick >= kStickArrowThreshold || screen.right;
    c.boostButton = (keys.nitro || pad.nitro || screen.nitro) ? 1.0f : 0.0f;

    // Both keys together cancel out and steer back to the centre.
    const float keyTarget = (keys.right ? 1.0f : 0.0f) - (keys.left ? 1.0f : 0.0f);
    const float rate = keyTarget != 0.0f ? kKeySteerRate : kKeyReturnRate;
    keySteer_ = approach(keySteer_, keyTarget, rate * std::max(dt, 0.0f));

    // A hand on the screen wins over the stick, the stick over the keys.
    const float analog = stick != 0.0f ? stick : keySteer_;
    c.tilt = screen.tiltActive ? screen.tilt : analog;
    c.wheel = screen.wheelActive ? screen.wheel : analog;
}

}  // namespace app
