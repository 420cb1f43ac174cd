#pragma once
// Combines the keyboard, a gamepad and the on-screen controls into the raw
// inputs of the kit's MobileControls.
//
// Keys: arrows or WASD drive, Space brakes, Shift burns nitro. For the tilt
// and steering-wheel controllers the left/right keys lean the device or turn
// the wheel gradually, the way a hand would, and let it settle back.

#include "kit/mobile_controls.h"

namespace app {

struct DriveKeys {
    bool gas = false;    // Up / W
    bool brake = false;  // Down / S / Space
    bool left = false;   // Left / A
    bool right = false;  // Right / D
    bool nitro = false;  // Shift
};

struct PadInput {
    float stickX = 0.0f;  // left stick, -1..1 (right positive)
    float gas = 0.0f;     // right trigger, 0..1
    float brake = 0.0f;   // left trigger, 0..1
    bool left = false;    // d-pad
    bool right = false;
    bool nitro = false;  // A or right shoulder
};

// What the on-screen controls hold this frame.
struct OnScreenInput {
    bool gas = false, brake = false, left = false, right = false, nitro = false;
    bool wheelActive = false;  // held, or springing back after release
    float wheel = 0.0f;        // -1..1
    bool tiltActive = false;   // a finger on the tilt bar
    float tilt = 0.0f;         // -1..1
};

// Triggers count as pressed past this; the stick ignores less than kStickDeadZone.
inline constexpr float kTriggerThreshold = 0.3f;
inline constexpr float kStickDeadZone = 0.2f;
inline constexpr float kStickArrowThreshold = 0.5f;
// Keyboard steering for tilt and wheel, in full turns per second.
inline constexpr float kKeySteerRate = 3.0f;
inline constexpr float kKeyReturnRate = 5.0f;

// Stick deflection with the dead zone removed and the rest rescaled to -1..1.
float applyDeadZone(float stick);

class DriveInput {
  public:
    // Writes gasPressed, brakePressed, leftPressed, rightPressed, tilt, wheel
    // and boostButton. `dt` is the real frame time in seconds.
    void apply(kit::MobileControls& controls, const DriveKeys& keys, const PadInput& pad,
               const OnScreenInput& screen, float dt);

    float keySteer() const { return keySteer_; }

  private:
    float keySteer_ = 0.0f;  // the keyboard's gradual steering, -1..1
};

}  // namespace app
