#pragma once
// The on-screen driving controls for the kit's three controller types, laid
// out in the 1920x1080 reference canvas: arrow buttons (type 0), a tilt bar
// (type 1) or a steering wheel (type 2) on the left; brake, gas and nitro on
// the right. Several fingers work at once; a finger that slides from one
// button onto another presses the other.

#include <span>

#include <glm/glm.hpp>

#include "app/drive_input.h"
#include "engine/ui.h"

namespace app {

enum class DriveButton { Left, Right, Brake, Gas, Nitro };
inline constexpr int kDriveButtonCount = 5;

struct DriveLayout {
    engine::RectLayout buttons[kDriveButtonCount];
    bool hasArrows = false;   // type 0
    bool hasTiltBar = false;  // type 1
    bool hasWheel = false;    // type 2
    engine::RectLayout tiltBar;
    glm::vec2 wheelCentre{0.0f};
    float wheelRadius = 0.0f;

    static DriveLayout forController(int controllerType);
    const engine::RectLayout& button(DriveButton b) const { return buttons[static_cast<int>(b)]; }
};

// The wheel turns at most this far each way; its value is angle / limit.
inline constexpr float kWheelLimitDegrees = 135.0f;
// After release it turns back to the centre at this speed.
inline constexpr float kWheelReturnDegreesPerSecond = 540.0f;

// A pointer as the controls see it: canvas coordinates.
struct ControlPointer {
    int id = 0;
    glm::vec2 position{0.0f};
    bool began = false;  // pressed since the last update
};

class DriveControls {
  public:
    // `pointers` are the fingers that belong to the controls (those that did
    // not begin on a widget or an overlay). `dt` in real seconds.
    void update(int controllerType, std::span<const ControlPointer> pointers, float dt);
    // Lets go of everything (controls hidden, overlay shown).
    void releaseAll();

    const OnScreenInput& input() const { return input_; }
    const DriveLayout& layout() const { return layout_; }
    bool pressed(DriveButton b) const { return pressed_[static_cast<int>(b)]; }
    float wheelAngleDegrees() const { return wheelAngle_; }
    // Whether a pointer starting here would belong to the controls.
    bool hits(int controllerType, glm::vec2 canvasPoint) const;

  private:
    DriveLayout layout_ = DriveLayout::forController(0);
    int type_ = 0;
    bool pressed_[kDriveButtonCount] = {};
    OnScreenInput input_;
    int wheelPointer_ = -1;  // id of the finger turning the wheel, -1 none
    glm::vec2 wheelLast_{0.0f};
    float wheelAngle_ = 0.0f;  // degrees, positive = right
    int tiltPointer_ = -1;
};

}  // namespace app
