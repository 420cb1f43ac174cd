/*
 * Turns the fingers it is given into held buttons, a wheel angle and a tilt value, all in canvas
 * coordinates. Each update works out the buttons afresh, while the wheel and the tilt bar each
 * remember the id of the one finger that grabbed them. The results are gathered in input_, which
 * stays valid until the next update or releaseAll. A caller can ask hits() where a press would
 * land before handing that finger to update().
 */
#include "app/drive_controls.h"

#include <algorithm>
#include <cmath>

#include "kit/mobile_controls.h"

namespace app {

namespace {

// The left and top edges count as inside, the right and bottom ones do not, so {50, 770, 230, 230}
// takes x from 50 up to but not including 280.
bool inside(const engine::RectLayout& r, glm::vec2 p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

const ControlPointer* pointerWithId(std::span<const ControlPointer> pointers, int id) {
    for (const ControlPointer& p : pointers)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Angle difference folded into -180..180 degrees.
float wrapDegrees(float d) {
    // Crossing the left side of the wheel makes atan2 jump: going from 170 to -170 degrees gives
    // -340, which becomes a turn of 20.
    while (d > 180.0f)
        d -= 360.0f;
    while (d < -180.0f)
        d += 360.0f;
    return d;
}

// The wheel's finger may stray a little outside the drawn rim.
constexpr float kWheelGrabFactor = 1.15f;

}  // namespace

DriveLayout DriveLayout::forController(int controllerType) {
    DriveLayout l;
    // The arrow rectangles are filled in for every type, so code that tests buttons must check
    // hasArrows first. With a wheel, they would lie under its left and right halves.
    l.buttons[static_cast<int>(DriveButton::Left)] = {50, 770, 230, 230};
    l.buttons[static_cast<int>(DriveButton::Right)] = {310, 770, 230, 230};
    l.buttons[static_cast<int>(DriveButton::Brake)] = {1370, 790, 220, 220};
    l.buttons[static_cast<int>(DriveButton::Gas)] = {1620, 730, 250, 280};
    l.buttons[static_cast<int>(DriveButton::Nitro)] = {1650, 480, 200, 200};
    switch (controllerType) {
        case kit::MobileControls::kTilt:
            l.hasTiltBar = true;
            l.tiltBar = {60, 880, 520, 120};
            break;
        case kit::MobileControls::kSteeringWheel:
            l.hasWheel = true;
            l.wheelCentre = {300, 800};
            l.wheelRadius = 210;
            break;
        // Any unknown type falls back to arrows, so there is some way to steer whatever the
        // number.
        default:
            l.hasArrows = true;
            break;
    }
    return l;
}

bool DriveControls::hits(int controllerType, glm::vec2 p) const {
    // Built from the type passed in, because layout_ changes only in update() and may still be
    // that of the previous type.
    const DriveLayout l = DriveLayout::forController(controllerType);
    for (int i = 0; i < kDriveButtonCount; ++i) {
        const bool arrow =
            i == static_cast<int>(DriveButton::Left) || i == static_cast<int>(DriveButton::Right);
        if (arrow && !l.hasArrows)
            continue;
        if (inside(l.buttons[i], p))
            return true;
    }
    if (l.hasTiltBar && inside(l.tiltBar, p))
        return true;
    // With a radius of 210 the wheel can be grabbed up to 241.5 units from its centre; update()
    // uses the same limit.
    if (l.hasWheel && glm::length(p - l.wheelCentre) <= l.wheelRadius * kWheelGrabFactor)
        return true;
    return false;
}

void DriveControls::releaseAll() {
    std::fill(std::begin(pressed_), std::end(pressed_), false);
    // The wheel's angle is kept, so later updates spring it back from where it stood.
    wheelPointer_ = -1;
    tiltPointer_ = -1;
    input_.tiltActive = false;
    input_.gas = input_.brake = input_.left = input_.right = input_.nitro = false;
}

void DriveControls::update(int controllerType, std::span<const ControlPointer> pointers, float dt) {
    if (controllerType != type_) {
        // Grabs belong to the old layout. A finger still down cannot grab the new wheel or bar
        // until it is pressed again, since grabbing needs began.
        releaseAll();
        type_ = controllerType;
        layout_ = DriveLayout::forController(controllerType);
        wheelAngle_ = 0.0f;
    }

    // Buttons: held while any finger is on them.
    std::fill(std::begin(pressed_), std::end(pressed_), false);
    for (const ControlPointer& p : pointers) {
        // A finger that holds the wheel or the bar may wander over the pedals without pressing
        // them.
        if (p.id == wheelPointer_ || p.id == tiltPointer_)
            continue;
        for (int i = 0; i < kDriveButtonCount; ++i) {
            const bool arrow = i == static_cast<int>(DriveButton::Left) ||
                               i == static_cast<int>(DriveButton::Right);
            if (arrow && !layout_.hasArrows)
                continue;
            if (inside(layout_.buttons[i], p.position))
                pressed_[i] = true;
        }
    }

    // Wheel: grabbed by a finger that lands on it, turned by the change of
    // that finger's angle about the centre.
    if (layout_.hasWheel) {
        const ControlPointer* held = pointerWithId(pointers, wheelPointer_);
        if (!held) {
            // The finger that held the wheel is gone. Only a fresh press takes over, so one
            // sliding in from elsewhere does not grab it.
            wheelPointer_ = -1;
            for (const ControlPointer& p : pointers)
                if (p.began && p.id != tiltPointer_ &&
                    glm::length(p.position - layout_.wheelCentre) <=
                        layout_.wheelRadius * kWheelGrabFactor) {
                    wheelPointer_ = p.id;
                    // Starting from the landing point makes the first turn zero, so grabbing the
                    // rim never makes the wheel jump.
                    wheelLast_ = p.position;
                    held = &p;
                    break;
                }
        }
        if (held) {
            const glm::vec2 a = wheelLast_ - layout_.wheelCentre;
            const glm::vec2 b = held->position - layout_.wheelCentre;
            // Near the hub the angle is unstable; wait for the finger to move out.
            if (glm::length(a) > 8.0f && glm::length(b) > 8.0f) {
                // Dragging from (510, 800) to (300, 1010) goes from 0 to 90 degrees about the
                // centre, giving a wheel value of 90 / 135, about 0.67. Clamping the running angle
                // means that a drag past the limit leaves nothing to unwind.
                const float da = glm::degrees(std::atan2(b.y, b.x) - std::atan2(a.y, a.x));
                // Screen y grows downwards, so a clockwise drag is positive.
                wheelAngle_ = std::clamp(wheelAngle_ + wrapDegrees(da), -kWheelLimitDegrees,
                                         kWheelLimitDegrees);
            }
            // Updated near the hub too, so movement made there is dropped instead of arriving as
            // one big turn later.
            wheelLast_ = held->position;
        } else {
            // At 60 frames a second this is 9 degrees a frame, a quarter of a second from full
            // lock. The max and min below stop at exactly zero, which the wheelActive test relies
            // on.
            const float step = kWheelReturnDegreesPerSecond * std::max(dt, 0.0f);
            wheelAngle_ = wheelAngle_ > 0 ? std::max(0.0f, wheelAngle_ - step)
                                          : std::min(0.0f, wheelAngle_ + step);
        }
        input_.wheelActive = held != nullptr || wheelAngle_ != 0.0f;
        input_.wheel = wheelAngle_ / kWheelLimitDegrees;
    } else {
        wheelPointer_ = -1;
        input_.wheelActive = false;
        input_.wheel = 0.0f;
    }

    // Tilt bar: the finger's place along the bar is the lean.
    if (layout_.hasTiltBar) {
        const ControlPointer* held = pointerWithId(pointers, tiltPointer_);
        if (!held) {
            tiltPointer_ = -1;
            for (const ControlPointer& p : pointers)
                if (p.began && p.id != wheelPointer_ && inside(layout_.tiltBar, p.position)) {
                    tiltPointer_ = p.id;
                    held = &p;
                    break;
                }
        }
        input_.tiltActive = held != nullptr;
        if (held) {
            // The bar runs from 60 to 580 with its centre at 320, so a finger at 450 gives 0.5.
            // Once held, the finger may leave the bar and the value stays at the end.
            const float half = layout_.tiltBar.width * 0.5f;
            const float centre = layout_.tiltBar.x + half;
            input_.tilt = std::clamp((held->position.x - centre) / half, -1.0f, 1.0f);
        } else {
            input_.tilt = 0.0f;
        }
    } else {
        tiltPointer_ = -1;
        input_.tiltActive = false;
        input_.tilt = 0.0f;
    }

    input_.left = pressed(DriveButton::Left);
    input_.right = pressed(DriveButton::Right);
    input_.brake = pressed(DriveButton::Brake);
    input_.gas = pressed(DriveButton::Gas);
    input_.nitro = pressed(DriveButton::Nitro);
}

}  // namespace app
