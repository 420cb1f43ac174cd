#pragma once
// Keyboard and gamepad bindings of every driving and menu action: two keys
// and one pad button per action, kept under keys of their own
// ("bind_<action>_key1", "_key2", "_pad"; a stored "" is a slot left empty).
//
// Keys are named as SDL names them ("Up", "W", "Left Shift", "Return");
// pad buttons as SDL's game-controller names ("a", "start", "dpleft", and
// "lefttrigger"/"righttrigger" for a trigger pulled past half way). The
// model knows names only; the front end turns presses into names. The left
// stick always steers as well, whatever is bound.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/prefs/preferences.h"

namespace settings {

enum class Action {
    Gas,
    Brake,
    Left,
    Right,
    Nitro,
    StartEngine,
    Camera,
    Reset,
    Pause,
    Back,
    Fullscreen,
};
inline constexpr int kActionCount = 11;
inline constexpr int kKeySlots = 2;

struct ActionInfo {
    std::string_view id;     // in store keys: "gas"
    std::string_view label;  // for the player: "Accelerate"
};
const ActionInfo& infoOf(Action a);
Action actionAt(int index);  // 0 .. kActionCount - 1

struct ActionBinding {
    std::array<std::string, kKeySlots> keys;
    std::string pad;
    bool operator==(const ActionBinding&) const = default;
};

// What a rebinding did: refused ones leave every binding as it was.
struct BindResult {
    bool ok = false;
    std::string message;  // "W now accelerates", "W is already used by Brake"
};

class ControlBindings {
  public:
    static ControlBindings defaults();

    const ActionBinding& of(Action a) const { return bindings_[static_cast<std::size_t>(a)]; }

    // The action a key or pad button is bound to, if any.
    std::optional<Action> actionOfKey(std::string_view key) const;
    std::optional<Action> actionOfPad(std::string_view button) const;

    // Binds `key` into `slot` of `a`. Refused when the key is empty or is
    // bound to any other action or slot; binding a key where it already is
    // changes nothing and succeeds.
    BindResult bindKey(Action a, int slot, std::string_view key);
    BindResult bindPad(Action a, std::string_view button);

    // Stored values over the defaults; a stored binding that would clash
    // with another is left out (the slot stays empty) rather than doubled.
    void load(const engine::PreferencesStore& prefs);
    void save(engine::PreferencesStore& prefs) const;

    // "Up / W", "—" for none.
    std::string keysText(Action a) const;
    std::string padText(Action a) const;

    bool operator==(const ControlBindings&) const = default;

  private:
    std::array<ActionBinding, kActionCount> bindings_;
};

std::string keyStoreKey(Action a, int slot);  // "bind_gas_key1"
std::string padStoreKey(Action a);            // "bind_gas_pad"
// "RT" for "righttrigger", "A" for "a" …
std::string padButtonLabel(std::string_view button);

// The bindings of this process: loaded by the host, changed by the settings
// dialog (which saves them), read by the front end every frame.
ControlBindings& liveBindings();

}  // namespace settings
