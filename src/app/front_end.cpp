/*
 * Decides who owns each pointer and turns the frame's input into touches and driving controls.
 * pointerDown records a Claim that fixes the owner until pointerUp or focusLost, so a finger
 * sliding elsewhere does not change hands. beforeFrame passes the fingers claimed by the controls
 * through DriveControls and DriveInput into the active MobileControls, and also stores what the
 * next pointerDown needs to know about those controls. Window positions go through mapping_ before
 * any hit test.
 */
#include "app/front_end.h"

#include <algorithm>

#include "kit/camera_rig.h"
#include "kit/vehicle_controller.h"
#include "sdk/services.h"

namespace app {

// ---- host actions --------------------------------------------------------------------

bool cycleCamera(engine::Engine& engine) {
    auto* rig = engine.findObjectOfType<kit::CameraRig>();
    if (!rig)
        return false;
    rig->nextCameraMode();
    return true;
}

bool resetPlayerVehicle(engine::Engine& engine) {
    kit::VehicleController* target = nullptr;
    // The followed vehicle is taken even if it is computer driven; only the fallback search below
    // skips those and inactive ones.
    if (auto* rig = engine.findObjectOfType<kit::CameraRig>())
        if (engine::GameObject* followed = rig->target.get())
            target = followed->getComponentInChildren<kit::VehicleController>();
    if (!target)
        for (kit::VehicleController* v : kit::VehicleController::all())
            if (!v->computerDriven && v->gameObject().activeInHierarchy()) {
                target = v;
                break;
            }
    if (!target)
        return false;
    target->reset();
    return true;
}

bool pauseGameplay(engine::Engine& engine) {
    // Both the behaviour and its operation are looked up by name at run time, so a missing one
    // gives false and renaming either breaks the pause.
    engine::Behaviour* gameplay = engine.findBehaviourNamed("GamePlayScript_Handler");
    if (!gameplay)
        return false;
    const engine::OperationInfo* op = gameplay->classInfo().operation("pause_game_play");
    if (!op)
        return false;
    return op->call(*gameplay, engine::Value{});
}

kit::MobileControls* activeMobileControls(const engine::Engine& engine) {
    thread_local engine::ActiveComponents<kit::MobileControls> controls;
    for (kit::MobileControls* c : controls.of(engine))
        if (c->enabled())
            return c;
    return nullptr;
}

// ---- pointers ------------------------------------------------------------------------

void FrontEnd::setWindowSize(int width, int height, float reservedBottom) {
    mapping_ = CanvasMapping::fit(width, height, reservedBottom);
}

// The result points into claims_, so it must not be used after a claim is added or erased.
FrontEnd::Claim* FrontEnd::claimOf(std::int64_t key) {
    for (Claim& c : claims_)
        if (c.key == key)
            return &c;
    return nullptr;
}

void FrontEnd::pointerDown(engine::Engine& engine, std::int64_t key, glm::vec2 position) {
    // Keeps one claim per key; a second one would be hidden behind the first in claimOf.
    if (claimOf(key)) {  // a second press of a pointer already down
        pointerMove(key, position);
        return;
    }
    tracker_.press(key, position);
    const glm::vec2 canvas = mapping_.toCanvas(position);
    // A press that nothing below takes stays with the game, even if the finger later slides onto a
    // pedal.
    Claim claim{key, Owner::Game, DialogChoice::None};
    if (overlayIsModal(services_)) {
        claim.owner = Owner::Overlay;
        // Only the exit dialog has choices. Under any other modal overlay the choice stays None
        // and lifting the finger does nothing.
        if (services_.android.exitDialogShowing())
            claim.choice = exitAdHit(ExitAdLayout{}, canvas.x, canvas.y);
    } else {
        // A button or slider under the finger wins over the pedals drawn on
        // top of it (the game's start button sits where the gas pedal is);
        // the pedals win over the rest of the UI.
        const WidgetTarget target = hitTestWidgets(engine, canvas);
        // A spot held by a dialog counts as well, which keeps the press from reaching pedals at
        // the same place.
        const bool interactive = target.button || target.slider || target.heldByDialog;
        // controlsShown_ and controllerType_ date from the last beforeFrame, so the test matches
        // the controls as last set up.
        if (!interactive && controlsShown_ && controls_.hits(controllerType_, canvas)) {
            claim.owner = Owner::Controls;
            keyboardDriving_ = false;
        } else if (!widgets_.active() && widgets_.press(engine, canvas)) {
            // One pointer at a time works the widgets. A second finger pressed meanwhile on a
            // button falls through to the game as a plain touch.
            claim.owner = Owner::Widget;
            widgetKey_ = key;
        }
    }
    claims_.push_back(claim);
}

void FrontEnd::pointerMove(std::int64_t key, glm::vec2 position) {
    // The tracker follows every pointer whoever owns it, since beforeFrame builds both the touches
    // and the control pointers from it.
    tracker_.move(key, position);
    if (Claim* c = claimOf(key); c && c->owner == Owner::Widget && widgetKey_ == key)
        widgets_.drag(mapping_.toCanvas(position));
}

void FrontEnd::pointerUp(engine::Engine& engine, std::int64_t key, glm::vec2 position) {
    tracker_.release(key, position);
    Claim* c = claimOf(key);
    if (!c)
        return;
    const glm::vec2 canvas = mapping_.toCanvas(position);
    if (c->owner == Owner::Widget && widgetKey_ == key) {
        widgets_.release(engine, canvas);
    } else if (c->owner == Owner::Overlay && c->choice != DialogChoice::None &&
               services_.android.exitDialogShowing() &&
               exitAdHit(ExitAdLayout{}, canvas.x, canvas.y) == c->choice) {
        // Reached only if the finger lifts on the same choice it pressed while the dialog is still
        // showing; sliding off cancels. Whichever choice it was, the dialog is dismissed.
        services_.android.dismissExitDialog();
    }
    // Comes last because c points into claims_.
    std::erase_if(claims_, [key](const Claim& k) { return k.key == key; });
}

void FrontEnd::focusLost() {
    // Releases may not arrive once the window has lost focus, so everything held is dropped here.
    // A late pointerUp then finds no claim and stops early.
    tracker_.releaseAll();
    widgets_.cancel();
    claims_.clear();
    controls_.releaseAll();
    keys_ = DriveKeys{};
}

const engine::Button* FrontEnd::buttonAt(const engine::Engine& engine, glm::vec2 point) const {
    if (overlayIsModal(services_))
        return nullptr;
    return hitTestWidgets(engine, mapping_.toCanvas(point)).button;
}

// ---- keys and pad --------------------------------------------------------------------

const engine::Button* FrontEnd::focusedButton(const engine::Engine& engine) {
    const std::vector<engine::GameObject*> open = openDialogs(engine);
    const std::vector<engine::Button*> buttons = dialogButtons(engine);
    if (open.empty() || buttons.empty()) {
        // Forgetting the dialog as well makes the next one start from its default button.
        focusDialog_.reset();
        focus_.reset();
        return nullptr;
    }
    const bool stillThere =
        std::find(buttons.begin(), buttons.end(), focus_.get()) != buttons.end();
    // The choice is kept while the same dialog stays on top and still has the button. Otherwise
    // focus goes to the first button with the confirm key, or failing that to the first of all.
    if (focusDialog_.get() != open.back() || !stillThere) {
        focusDialog_ = open.back();
        engine::Button* chosen = buttons.front();
        for (engine::Button* b : buttons)
            if (b->keys & engine::Button::kConfirmKey) {
                chosen = b;
                break;
            }
        focus_ = chosen;
    }
    return focus_.get();
}

void FrontEnd::moveFocus(engine::Engine& engine, int step) {
    // This call also repairs focus_, so the search below finds it in the list.
    if (!focusedButton(engine))
        return;
    const std::vector<engine::Button*> buttons = dialogButtons(engine);
    const auto at = std::find(buttons.begin(), buttons.end(), focus_.get());
    const int n = static_cast<int>(buttons.size());
    const int i = static_cast<int>(at - buttons.begin());
    // The second modulo handles stepping back past the start: with three buttons, index 0 and step
    // -1 give (-1 + 3) % 3 = 2.
    focus_ = buttons[static_cast<std::size_t>(((i + step) % n + n) % n)];
}

bool FrontEnd::pressKeyButton(engine::Engine& engine, unsigned keyBit) {
    engine::Button* b = sceneButtonForKey(engine, keyBit);
    return b && b->click();
}

bool FrontEnd::key(engine::Engine& engine, HostKey key) {
    const bool exitAd = services_.android.exitDialogShowing();
    // Back is let through for every overlay; if it is not the exit dialog, the press goes on to
    // the game.
    if (overlayIsModal(services_) && !exitAd && key != HostKey::Back)
        return false;  // an ad card takes no keys until it closes
    const bool dialogOpen = !openDialogs(engine).empty();
    switch (key) {
        case HostKey::Camera:
            return cycleCamera(engine);
        case HostKey::Reset:
            return resetPlayerVehicle(engine);
        case HostKey::Pause:
            if (exitAd)
                return false;
            if (dialogOpen) {
                // The pause key again: the pause dialog's resume.
                for (engine::Button* b : dialogButtons(engine))
                    if (b->keys & engine::Button::kPauseKey)
                        return b->click();
                return false;
            }
            // The scene's own pause button comes first, and pauseGameplay runs only if no such
            // button took the click.
            return pressKeyButton(engine, engine::Button::kPauseKey) || pauseGameplay(engine);
        case HostKey::Back:
            // Back closes the exit ad the way Android's back key does.
            if (exitAd)
                services_.android.dismissExitDialog();
            else
                engine.input().pressBack();
            return true;
        case HostKey::Confirm:
            if (exitAd) {
                services_.android.dismissExitDialog();
                return true;
            }
            // focusedButton is const for outside callers, but focus_ holds a mutable button, so
            // the cast only undoes that. It answers null without an open dialog, which leads on to
            // the scene's confirm button.
            if (engine::Button* b = const_cast<engine::Button*>(focusedButton(engine)))
                return b->click();
            return !dialogOpen && pressKeyButton(engine, engine::Button::kConfirmKey);
        case HostKey::Next:
        case HostKey::Previous:
            if (!dialogOpen || exitAd)
                return false;
            moveFocus(engine, key == HostKey::Next ? 1 : -1);
            return true;
    }
    return false;
}

void FrontEnd::padButton(engine::Engine& engine, PadButton button) {
    switch (button) {
        case PadButton::Start:
            key(engine, HostKey::Pause);
            break;
        // The nitro itself arrives through setPad as pad_.nitro; this case only handles the press.
        case PadButton::A:
            // Nitro while driving; on a dialog or the start button, a press.
            key(engine, HostKey::Confirm);
            break;
        case PadButton::B:
            key(engine, HostKey::Back);
            break;
        case PadButton::Y:
            key(engine, HostKey::Camera);
            break;
        case PadButton::Back:
            key(engine, HostKey::Reset);
            break;
        case PadButton::Left:
        case PadButton::Right:
            key(engine, button == PadButton::Left ? HostKey::Previous : HostKey::Next);
            break;
    }
}

// ---- frame ---------------------------------------------------------------------------

void FrontEnd::beforeFrame(engine::Engine& engine, float realDt) {
    const bool modal = overlayIsModal(services_);
    const bool dialogOpen = !openDialogs(engine).empty();
    kit::MobileControls* mobile = activeMobileControls(engine);
    controlsShown_ = mobile && !modal;
    controllerType_ = mobile ? mobile->controllerType : 0;

    const bool keyDriving = keys_.gas || keys_.brake || keys_.left || keys_.right || keys_.nitro;
    // Tested with the dead zone removed, so a stick resting at 0.15 does not count as driving.
    // With neither source in use the flag keeps its last value.
    const bool padDriving = pad_.gas > kTriggerThreshold || pad_.brake > kTriggerThreshold ||
                            applyDeadZone(pad_.stickX) != 0.0f || pad_.left || pad_.right;
    if (keyDriving)
        keyboardDriving_ = true;
    else if (padDriving)
        keyboardDriving_ = false;
    // Holding the throttle while the engine waits for its start button
    // starts it, the way the button does.
    const bool throttle = keys_.gas || pad_.gas > kTriggerThreshold;
    // Runs in every frame the throttle is held, not just the first, so a start button that appears
    // while the key is already down is pressed too.
    if (throttle && !modal && !dialogOpen)
        pressKeyButton(engine, engine::Button::kThrottleKey);

    // Rebuilt each frame from the claims, so fingers owned by a widget, an overlay or the game
    // never reach the pedals.
    controlPointers_.clear();
    for (const TouchTracker::Pointer& p : tracker_.pointers()) {
        const Claim* c = claimOf(p.key);
        if (c && c->owner == Owner::Controls)
            controlPointers_.push_back({p.id, mapping_.toCanvas(p.position), p.pressedThisFrame});
    }
    // An open dialog holds the controls: drawn beneath it, nothing held.
    if (controlsShown_ && !dialogOpen) {
        // Must come before apply, which reads the on-screen state that this call refreshes.
        controls_.update(controllerType_, controlPointers_, realDt);
        drive_.apply(*mobile, keys_, pad_, controls_.input(), realDt);
    } else {
        // The empty inputs are still applied with the real frame time, so the pedals are let go at
        // once while keyboard steering eases back to the centre instead of freezing.
        controls_.releaseAll();
        // Behind an ad or the exit dialog nothing is held down.
        if (mobile)
            drive_.apply(*mobile, DriveKeys{}, PadInput{}, OnScreenInput{}, realDt);
    }

    // Called even when the touches are withheld below, so the tracker goes through its frame step
    // under an overlay too.
    const std::vector<engine::Touch>& touches = tracker_.frame();
    // While an ad or the exit dialog covers the game, it sees no fingers.
    engine.input().setTouches(modal ? std::vector<engine::Touch>{} : touches);
}

int FrontEnd::afterFrame(engine::Engine& engine) {
    // Gathered first so that the toast update below sees the notices posted up to now.
    engine.device().collectPostedNotices();
    toasts_.update(services_.android.toasts(), engine.time().realtime, &engine.device().notices());
    const int v = engine.device().vibrations();
    // The device reports a running count: 5 now after 3 seen gives 2 new. If the count drops, the
    // answer is 0 and counting goes on from the lower value.
    const int fresh = std::max(0, v - vibrationsSeen_);
    vibrationsSeen_ = v;
    return fresh;
}

}  // namespace app
