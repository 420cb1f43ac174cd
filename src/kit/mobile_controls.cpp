/*
 * Turns raw touch, tilt and wheel state into throttle, brake, steer and boost each frame. The
 * controller type picks the steering source. The finished values then go to the hook if one is
 * set, otherwise to the default step.
 */
#include "kit/mobile_controls.h"

#include <algorithm>

#include "kit/extensions.h"

namespace kit {

void MobileControls::describe(engine::ClassBuilder<MobileControls>& c) {
    c.op("changeController", &MobileControls::changeController);
    c.field("controllerType", &MobileControls::controllerType);
    c.field("throttle", &MobileControls::throttle);
    c.field("boost", &MobileControls::boost);
}

void MobileControls::changeController(int type) {
    controllerType = std::clamp(type, 0, 2);
}

void MobileControls::update() {
    throttle = gasPressed ? 1.0f : 0.0f;
    brake = brakePressed ? 1.0f : 0.0f;
    switch (controllerType) {
        case kTilt:
            steer = std::clamp(tilt, -1.0f, 1.0f);
            break;
        case kSteeringWheel:
            steer = std::clamp(wheel, -1.0f, 1.0f);
            break;
        default:
            // Both buttons held cancel out to 0.
            steer = (rightPressed ? 1.0f : 0.0f) - (leftPressed ? 1.0f : 0.0f);
            break;
    }
    // A button value up to 0.4 stays at the resting 1; 1 gives 2.5.
    boost = std::clamp(boostButton * 2.5f, 1.0f, 2.5f);
    if (extensions().mobileControlsStep)
        extensions().mobileControlsStep(*this);
    else
        defaultMobileControlsStep(*this);
}

}  // namespace kit
