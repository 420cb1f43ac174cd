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

enum class HostKey { Camera, Reset, Pause, Back };
enum class PadButton { Start, B, Y, Back };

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
    // A key pressed: C camera, R reset, P pause, Escape back.
    void key(engine::Engine& engine, HostKey key);
    void padButton(engine::Engine& engine, PadButton button);
    void setPad(const PadInput& pad) { pad_ = pad; }

    // Before engine.frame(): the frame's touches, the on-screen controls and
    // the MobileControls' raw inputs. `realDt` in seconds.
    void beforeFrame(engine::Engine& engine, float realDt);
    // After engine.frame(): toasts. Answers how many vibrations the game
    // asked for during the frame.
    int afterFrame(engine::Engine& engine);

    bool controlsShown() const { return controlsShown_; }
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
};

}  // namespace app
