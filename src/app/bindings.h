#pragma once
// The player's key and pad bindings on SDL: which driving inputs are held
// this frame, what a pressed key or button does, and the hand-over of
// presses to the settings dialog's controls page while it waits for one.

#include <SDL.h>

#include <optional>
#include <string>

#include "app/drive_input.h"
#include "app/front_end.h"
#include "game/settings/control_bindings.h"

namespace app {

// SDL's name of a key ("Up", "W", "Left Shift"), "" for none.
std::string keyName(SDL_Keycode key);
// SDL's game-controller name of a button ("a", "start").
std::string padButtonName(SDL_GameControllerButton button);
inline constexpr const char* kLeftTrigger = "lefttrigger";
inline constexpr const char* kRightTrigger = "righttrigger";
// A trigger counts as a pressed button past this.
inline constexpr float kTriggerPressed = 0.5f;

// The driving actions the keyboard holds (`state` is SDL's keyboard array).
DriveKeys heldKeys(const settings::ControlBindings& bindings, const Uint8* state);
// The pad's driving inputs: the left stick always steers; the rest follow
// the bindings (a trigger bound to gas or brake keeps its analog travel).
PadInput heldPad(const settings::ControlBindings& bindings, SDL_GameController* pad);

// What happens to one pressed key or pad button, in order: the controls
// page takes it while it listens, else its bound action runs.
enum class PressTarget { Key, Pad };
// Answers the bound action that is the window's own to do (fullscreen), if any.
std::optional<settings::Action> press(FrontEnd& front, engine::Engine& engine, PressTarget kind,
                                      const std::string& name);

// Runs an action that is not driving: camera, reset, pause, back, engine start.
void runAction(FrontEnd& front, engine::Engine& engine, settings::Action action);

// Tracks the two triggers, so a pull past half way is one press.
class TriggerPresses {
  public:
    // The triggers newly pulled past kTriggerPressed since the last call.
    std::vector<std::string> update(SDL_GameController* pad);

  private:
    bool left_ = false, right_ = false;
};

}  // namespace app
