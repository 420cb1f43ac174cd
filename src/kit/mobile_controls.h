#pragma once
// The kit's on-screen driving controls: arrow buttons (type 0), tilt (1) or
// a steering wheel (2). Each frame they turn the pressed controls into
// throttle, brake, steer and boost values and hand them to the vehicles.

#include "engine/engine.h"

namespace kit {

class MobileControls : public engine::Behaviour {
    STUNT_BEHAVIOUR(MobileControls)

    static constexpr int kArrows = 0;
    static constexpr int kTilt = 1;
    static constexpr int kSteeringWheel = 2;

    int controllerType = kArrows;

    // Raw control state, set by the front end's input (or tests).
    bool gasPressed = false;
    bool brakePressed = false;
    bool leftPressed = false;
    bool rightPressed = false;
    float tilt = 0.0f;         // -1..1, controller type 1
    float wheel = 0.0f;        // -1..1, controller type 2
    float boostButton = 0.0f;  // 0..1, the nitro button

    // Values computed this frame.
    float throttle = 0.0f;  // 0..1
    float brake = 0.0f;     // 0..1
    float steer = 0.0f;     // -1..1
    float boost = 1.0f;     // boost button × 2.5, limited to 1..2.5

    void changeController(int type);

    void update() override;
};

}  // namespace kit
