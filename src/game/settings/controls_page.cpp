/*
 * Runs key and pad rebinding as a small state machine: listening_ holds which column waits for a
 * press and action_ which row. A listen op opens the wait, pressKey or pressPad takes the press by
 * name, and apply turns the binding model's answer into page state, storage and a message. Clashes
 * are judged by ControlBindings; the page decides only whether a press counts at all. The bindings
 * belong to the process, so refresh redraws every label from them.
 */
#include "game/settings/controls_page.h"

#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/audio/sound_manager_script.h"

namespace {

// Checked in pressKey before any binding is tried, so a key slot cannot be given Escape from here.
constexpr std::string_view kCancelKey = "Escape";

// The scene's button lists may be shorter than the action list or have unset entries; those rows
// are skipped.
void label(const std::vector<engine::Ref<engine::Button>>& buttons, std::size_t i,
           std::string text) {
    if (i < buttons.size())
        if (engine::Button* b = buttons[i].get())
            b->label = std::move(text);
}

}  // namespace

void ControlsPage::describe(engine::ClassBuilder<ControlsPage>& c) {
    c.op("listenKey1", &ControlsPage::listenKey1);
    c.op("listenKey2", &ControlsPage::listenKey2);
    c.op("listenPad", &ControlsPage::listenPad);
    c.op("cancelListening", &ControlsPage::cancelListening);
    c.op("pressKey", &ControlsPage::pressKey);
    c.op("pressPad", &ControlsPage::pressPad);
    c.op("resetControls", &ControlsPage::resetControls);
    c.op("refresh", &ControlsPage::refresh);
}

void ControlsPage::awake() {
    page = this;
}

void ControlsPage::onEnable() {
    refresh();
}

void ControlsPage::onDisable() {
    // Closing the page or the dialog ends a wait for a press.
    if (isListening()) {
        // Cleared before refresh, which would otherwise mark the waiting button with "..." again.
        listening_ = Listen::None;
        refresh();
        say("");
    }
}

// A page that waits but is not active and enabled does not count, so presses are not claimed for a
// hidden page.
ControlsPage* ControlsPage::listening() {
    ControlsPage* p = page.get();
    return p && p->isListening() && p->isActiveAndEnabled() ? p : nullptr;
}

void ControlsPage::refresh() {
    const settings::ControlBindings& b = settings::liveBindings();
    for (int i = 0; i < settings::kActionCount; ++i) {
        const settings::Action a = settings::actionAt(i);
        const std::size_t n = static_cast<std::size_t>(i);
        const std::string& k1 = b.of(a).keys[0];
        const std::string& k2 = b.of(a).keys[1];
        label(key1Buttons, n, k1.empty() ? "-" : k1);
        label(key2Buttons, n, k2.empty() ? "-" : k2);
        label(padButtons, n, b.padText(a));
    }
    // The mark comes after the full redraw because it overwrites one of the labels just set.
    if (!isListening())
        return;
    const std::size_t n = static_cast<std::size_t>(action_);
    // None has returned above, so the last branch can only be Pad.
    const auto& buttons = listening_ == Listen::Key1   ? key1Buttons
                          : listening_ == Listen::Key2 ? key2Buttons
                                                       : padButtons;
    label(buttons, n, "...");
}

void ControlsPage::say(const std::string& text) {
    if (engine::Text* t = message.get())
        t->text = text;
}

// A call during a wait moves the wait: Key1 of action 0 followed by Pad of action 3 leaves "..."
// on the pad button alone. An index out of range is logged and leaves an earlier wait running.
void ControlsPage::listen(Listen what, int action) {
    SoundManager_Script::clickIfPresent();
    if (action < 0 || action >= settings::kActionCount) {
        engine::logger().error("ControlsPage: no action " + std::to_string(action));
        return;
    }
    listening_ = what;
    action_ = action;
    refresh();
    const std::string_view name = settings::infoOf(settings::actionAt(action)).label;
    say(std::string(what == Listen::Pad ? "Press a pad button for " : "Press a key for ") +
        std::string(name) + " (Esc cancels)");
}

void ControlsPage::listenKey1(int action) {
    listen(Listen::Key1, action);
}

void ControlsPage::listenKey2(int action) {
    listen(Listen::Key2, action);
}

void ControlsPage::listenPad(int action) {
    listen(Listen::Pad, action);
}

void ControlsPage::cancelListening() {
    listening_ = Listen::None;
    refresh();
    say("");
}

void ControlsPage::apply(const settings::BindResult& r) {
    if (r.ok) {
        listening_ = Listen::None;
        settings::liveBindings().save(engine().prefs());
    }
    // A refused press keeps the page listening, so the player can try another.
    refresh();
    say(r.message);
}

void ControlsPage::pressKey(const std::string& key) {
    if (!isListening())
        return;
    // Tested before the pad check below, so the keyboard can also cancel a wait for a pad button.
    if (key == kCancelKey) {
        cancelListening();
        return;
    }
    if (listening_ == Listen::Pad)
        return;
    // Pad is ruled out by now, so Key1 gives slot 0 and Key2 slot 1.
    const int slot = listening_ == Listen::Key1 ? 0 : 1;
    apply(settings::liveBindings().bindKey(settings::actionAt(action_), slot, key));
}

// Pad presses during a wait for a key are dropped and the wait goes on.
void ControlsPage::pressPad(const std::string& button) {
    if (listening_ != Listen::Pad)
        return;
    apply(settings::liveBindings().bindPad(settings::actionAt(action_), button));
}

void ControlsPage::resetControls() {
    SoundManager_Script::clickIfPresent();
    listening_ = Listen::None;
    // The whole set is replaced at once, so no default can be refused for clashing with a binding
    // it replaces.
    settings::liveBindings() = settings::ControlBindings::defaults();
    settings::liveBindings().save(engine().prefs());
    refresh();
    say("Controls reset to the defaults");
}
