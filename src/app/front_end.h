#pragma once
// The desktop front end's input, free of SDL: pointer presses go to the
// service overlays when one is modal, else to a button or slider under the
// pointer, else to the driving controls, else to the other widgets; every
// pointer is also a touch for the game (none while an overlay is modal). Keys and the
// gamepad drive the kit's MobileControls and trigger the host actions.
//
// Order each frame: events (pointer*, key, pad*) → beforeFrame → the
// engine's frame → afterFrame → drawing.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "app/canvas.h"
#include "app/drive_controls.h"
#include "app/drive_input.h"
#include "app/overlays.h"
#include "app/touch_tracker.h"
#include "app/ui_input.h"
#include "engine/engine.h"
#include "kit/mobile_controls.h"

namespace sdk {
struct Services;
}

namespace app {

// Confirm: Enter or Space. Next/Previous: Tab and Shift+Tab, or the arrows
// while a dialog is open.
enum class HostKey { Camera, Reset, Pause, Back, Confirm, Next, Previous };
enum class PadButton { Start, A, B, Y, Back, Left, Right };

// The host actions, reaching game behaviours only by class name.
// Next camera mode of the kit's camera rig; false without a rig.
bool cycleCamera(engine::Engine& engine);
// Resets the vehicle the camera rig follows, else the first one the player
// drives; false without one.
bool resetPlayerVehicle(engine::Engine& engine);
// "pause_game_play" of the live "GamePlayScript_Handler"; false without it.
bool pauseGameplay(engine::Engine& engine);
// The live, enabled MobileControls on an active object, or null.
kit::MobileControls* activeMobileControls(const engine::Engine& engine);

class FrontEnd {
  public:
    explicit FrontEnd(sdk::Services& services) : services_(services) {}

    // The window in pixels and the strip at its bottom the banner covers.
    void setWindowSize(int width, int height, float reservedBottom = 0.0f);
    const CanvasMapping& mapping() const { return mapping_; }

    // Pointers in window pixels; TouchTracker::kMouseKey for the mouse.
    void pointerDown(engine::Engine& engine, std::int64_t key, glm::vec2 position);
    void pointerMove(std::int64_t key, glm::vec2 position);
    void pointerUp(engine::Engine& engine, std::int64_t key, glm::vec2 position);
    void focusLost();

    // The driving keys held now.
    void setKeys(const DriveKeys& keys) { keys_ = keys; }
    // A key pressed: C camera, R reset, P pause (again: resume), Escape
    // back; Enter/Space press the focused button of an open dialog, else
    // the scene's start button; Tab and the arrows move a dialog's focus.
    // Answers whether the key did something.
    bool key(engine::Engine& engine, HostKey key);
    void padButton(engine::Engine& engine, PadButton button);
    void setPad(const PadInput& pad) { pad_ = pad; }

    // Before engine.frame(): the frame's touches, the on-screen controls and
    // the MobileControls' raw inputs. `realDt` in seconds.
    void beforeFrame(engine::Engine& engine, float realDt);
    // After engine.frame(): toasts. Answers how many vibrations the game
    // asked for during the frame.
    int afterFrame(engine::Engine& engine);

    bool controlsShown() const { return controlsShown_; }
    // What a press at this window point would click now, or null (it goes
    // to the driving controls, the game, an ad, or nothing).
    const engine::Button* buttonAt(const engine::Engine& engine, glm::vec2 windowPoint) const;
    // The button of the open dialog that Enter/Space press, or null.
    const engine::Button* focusedButton(const engine::Engine& engine);
    // The player last drove with the keyboard (not a finger, the mouse or a pad).
    bool drivingByKeyboard() const { return keyboardDriving_; }
    const DriveControls& driveControls() const { return controls_; }
    const WidgetPointer& widgetPointer() const { return widgets_; }
    const ToastQueue& toasts() const { return toasts_; }
    const DriveKeys& keys() const { return keys_; }

  private:
    enum class Owner { Game, Widget, Controls, Overlay };
    struct Claim {
        std::int64_t key;
        Owner owner;
        DialogChoice choice;
    };
    Claim* claimOf(std::int64_t key);

    sdk::Services& services_;
    CanvasMapping mapping_ = CanvasMapping::fit(1280, 720);
    TouchTracker tracker_;
    DriveControls controls_;
    DriveInput drive_;
    WidgetPointer widgets_;
    std::int64_t widgetKey_ = 0;
    ToastQueue toasts_;
    std::vector<Claim> claims_;
    std::vector<ControlPointer> controlPointers_;
    DriveKeys keys_;
    PadInput pad_;
    bool controlsShown_ = false;
    int controllerType_ = 0;
    int vibrationsSeen_ = 0;
    bool keyboardDriving_ = true;  // a desktop has a keyboard until shown otherwise
    // Focus within the top dialog; reset to its default when another opens.
    engine::Ref<engine::GameObject> focusDialog_;
    engine::Ref<engine::Button> focus_;
    void moveFocus(engine::Engine& engine, int step);
    bool pressKeyButton(engine::Engine& engine, unsigned key);
};

}  // namespace app
