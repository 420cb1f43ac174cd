#pragma once
// The controls page of the settings dialog: every action with its two keys
// and its pad button. Pressing one of them asks for the new key or button;
// the next press is bound (Escape cancels), a press already bound elsewhere
// is refused with a message, and a reset puts every default back. Changes
// are kept at once.
//
// The front end hands presses over while the page listens (listening()),
// by name: pressKey("W"), pressPad("a").

#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/ui.h"
#include "game/settings/control_bindings.h"

class ControlsPage : public engine::Behaviour {
    STUNT_BEHAVIOUR(ControlsPage)

    static inline engine::Ref<ControlsPage> page;  // the live one

    // Scene: per action (index = settings::Action), its three buttons.
    std::vector<engine::Ref<engine::Button>> key1Buttons, key2Buttons, padButtons;
    engine::Ref<engine::Text> message;

    void awake() override;
    void onEnable() override;
    void onDisable() override;

    void listenKey1(int action);
    void listenKey2(int action);
    void listenPad(int action);
    void cancelListening();
    // A key or pad button pressed while listening; anything else is ignored.
    void pressKey(const std::string& key);
    void pressPad(const std::string& button);
    void resetControls();
    void refresh();

    bool isListening() const { return listening_ != Listen::None; }
    // The live page when it waits for a press, else null.
    static ControlsPage* listening();

  private:
    enum class Listen { None, Key1, Key2, Pad };
    void listen(Listen what, int action);
    void apply(const settings::BindResult& r);
    void say(const std::string& text);

    Listen listening_ = Listen::None;
    int action_ = 0;
};
