/*
 * Turns SDL keyboard and controller input into game input by way of the player's bindings, along
 * two paths. Driving controls are polled: heldKeys and heldPad read the current device state and
 * return a snapshot. One-off actions arrive as named presses: press looks the name up in the live
 * bindings and hands the action to runAction, which forwards it to the FrontEnd or clicks the
 * engine button. TriggerPresses keeps the previous trigger state, so that an analogue trigger can
 * also yield press names.
 */
#include "app/bindings.h"

#include <algorithm>

#include "engine/ui.h"
#include "game/gameplay/game_play_script_handler.h"
#include "game/settings/controls_page.h"

namespace app {

namespace {

// True as soon as one of the action's keys is down; `state` is indexed by scancode, so each bound
// name has to be resolved to one first.
bool keyHeld(const settings::ControlBindings& b, settings::Action a, const Uint8* state) {
    for (const std::string& name : b.of(a).keys) {
        if (name.empty())
            continue;
        // Through the keyboard's layout when SDL knows it, else by the
        // key's place (the names of the physical keys are the same words).
        const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
        // On a French AZERTY layout, for example, the name "A" resolves to the place SDL calls
        // scancode Q, so the key labelled A is the one read.
        SDL_Scancode code =
            key == SDLK_UNKNOWN ? SDL_SCANCODE_UNKNOWN : SDL_GetScancodeFromKey(key);
        if (code == SDL_SCANCODE_UNKNOWN)
            code = SDL_GetScancodeFromName(name.c_str());
        if (code != SDL_SCANCODE_UNKNOWN && state[code])
            return true;
    }
    return false;
}

float axis(SDL_GameController* pad, SDL_GameControllerAxis a) {
    // SDL axes run from -32768 to 32767, so the lowest reading divides to slightly under -1 and
    // needs the clamp.
    return std::clamp(static_cast<float>(SDL_GameControllerGetAxis(pad, a)) / 32767.0f, -1.0f,
                      1.0f);
}

// 0..1: how far the bound pad input is held (a button is 0 or 1).
float padAmount(const settings::ControlBindings& b, settings::Action a, SDL_GameController* pad) {
    const std::string& name = b.of(a).pad;
    if (name.empty())
        return 0.0f;
    // SDL treats triggers as axes, not buttons, so their names are matched before the button
    // lookup.
    if (name == kLeftTrigger)
        return axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    if (name == kRightTrigger)
        return axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    if (button == SDL_CONTROLLER_BUTTON_INVALID)
        return 0.0f;
    return SDL_GameControllerGetButton(pad, button) ? 1.0f : 0.0f;
}

// The engine-start button of the gameplay HUD, pressed as a finger would.
void startEngine(engine::Engine&) {
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    engine::GameObject* button = gp ? gp->engineButton.get() : nullptr;
    if (!button || !button->activeInHierarchy())
        return;
    if (engine::Button* b = button->getComponent<engine::Button>())
        b->click();
}

}  // namespace

std::string keyName(SDL_Keycode key) {
    const char* name = SDL_GetKeyName(key);
    return name ? name : "";
}

std::string padButtonName(SDL_GameControllerButton button) {
    const char* name = SDL_GameControllerGetStringForButton(button);
    // SDL returns null for a button it has no name for, and a std::string must not be built from
    // null.
    return name ? name : "";
}

DriveKeys heldKeys(const settings::ControlBindings& b, const Uint8* state) {
    using settings::Action;
    DriveKeys keys;
    keys.gas = keyHeld(b, Action::Gas, state);
    keys.brake = keyHeld(b, Action::Brake, state);
    keys.left = keyHeld(b, Action::Left, state);
    keys.right = keyHeld(b, Action::Right, state);
    keys.nitro = keyHeld(b, Action::Nitro, state);
    return keys;
}

PadInput heldPad(const settings::ControlBindings& b, SDL_GameController* pad) {
    using settings::Action;
    PadInput p;
    // With no controller the default PadInput goes back, and no SDL call sees a null pad.
    if (!pad)
        return p;
    p.stickX = axis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    // Gas and brake keep the analogue amount, so a trigger reading of 16384 gives about 0.5;
    // steering and nitro below become plain on or off.
    p.gas = padAmount(b, Action::Gas, pad);
    p.brake = padAmount(b, Action::Brake, pad);
    p.left = padAmount(b, Action::Left, pad) > kTriggerPressed;
    p.right = padAmount(b, Action::Right, pad) > kTriggerPressed;
    p.nitro = padAmount(b, Action::Nitro, pad) > kTriggerPressed;
    return p;
}

void runAction(FrontEnd& front, engine::Engine& engine, settings::Action action) {
    switch (action) {
        case settings::Action::Camera:
            front.key(engine, HostKey::Camera);
            break;
        case settings::Action::Reset:
            front.key(engine, HostKey::Reset);
            break;
        case settings::Action::Pause:
            front.key(engine, HostKey::Pause);
            break;
        case settings::Action::Back:
            front.key(engine, HostKey::Back);
            break;
        case settings::Action::StartEngine:
            startEngine(engine);
            break;
        default:
            break;  // driving actions are held, not pressed
    }
}

std::optional<settings::Action> press(FrontEnd& front, engine::Engine& engine, PressTarget kind,
                                      const std::string& name) {
    // A listening controls page takes the press before any lookup, so the input being assigned
    // does not also run the action it is bound to now.
    if (ControlsPage* page = ControlsPage::listening()) {
        if (kind == PressTarget::Key)
            page->pressKey(name);
        else
            page->pressPad(name);
        return std::nullopt;
    }
    const settings::ControlBindings& b = settings::liveBindings();
    const std::optional<settings::Action> action =
        kind == PressTarget::Key ? b.actionOfKey(name) : b.actionOfPad(name);
    if (!action)
        return std::nullopt;
    // Fullscreen is the one action handed back to the caller; runAction has no case for it and
    // would drop it.
    if (*action == settings::Action::Fullscreen)
        return action;
    runAction(front, engine, *action);
    return std::nullopt;
}

// Reports a trigger only on the update where it passes the threshold: released, held, held,
// released, held gives a name on the second and fifth calls. A null pad counts as released, so a
// trigger already held when a pad returns is reported again.
std::vector<std::string> TriggerPresses::update(SDL_GameController* pad) {
    std::vector<std::string> out;
    const bool left = pad && axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerPressed;
    const bool right = pad && axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerPressed;
    if (left && !left_)
        out.emplace_back(kLeftTrigger);
    if (right && !right_)
        out.emplace_back(kRightTrigger);
    left_ = left;
    right_ = right;
    return out;
}

}  // namespace app
