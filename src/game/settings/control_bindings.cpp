/*
 * Maps each action to key slots and one pad button, and keeps a name from serving two actions. An
 * empty string means an unbound slot throughout: lookups skip it, load() and save() carry it, and
 * the text methods print "-". bindKey() and bindPad() change memory only, so save() has to follow
 * for a change to last. liveBindings() is the shared set and holds the defaults until load() is
 * called on it.
 */
#include "game/settings/control_bindings.h"

#include <utility>

namespace settings {

namespace {

// Indexed by the numeric value of Action, so the rows must stay in enum order. The ids become part
// of the preference keys; renaming one would orphan the bindings players have stored under it.
constexpr std::array<ActionInfo, kActionCount> kActions = {{
    {"gas", "Accelerate"},
    {"brake", "Brake / reverse"},
    {"left", "Steer left"},
    {"right", "Steer right"},
    {"nitro", "Nitro"},
    {"start", "Start engine"},
    {"camera", "Change camera"},
    {"reset", "Reset car"},
    {"pause", "Pause"},
    {"back", "Back"},
    {"fullscreen", "Fullscreen"},
}};

std::string lowerVerb(Action a) {
    // Has no default case, so a compiler can warn when a new action lacks a verb. The fallback at
    // the end serves values outside the enum.
    switch (a) {
        case Action::Gas:
            return "accelerates";
        case Action::Brake:
            return "brakes";
        case Action::Left:
            return "steers left";
        case Action::Right:
            return "steers right";
        case Action::Nitro:
            return "fires the nitro";
        case Action::StartEngine:
            return "starts the engine";
        case Action::Camera:
            return "changes the camera";
        case Action::Reset:
            return "resets the car";
        case Action::Pause:
            return "pauses";
        case Action::Back:
            return "goes back";
        case Action::Fullscreen:
            return "toggles fullscreen";
    }
    return "does that";
}

}  // namespace

const ActionInfo& infoOf(Action a) {
    // No range check: the action must be one of the kActionCount values, which also binds callers
    // of actionAt().
    return kActions[static_cast<std::size_t>(a)];
}

Action actionAt(int index) {
    return static_cast<Action>(index);
}

std::string keyStoreKey(Action a, int slot) {
    // Slots count from 0 in code and from 1 in the store, so slot 0 of Gas is "bind_gas_key1".
    return "bind_" + std::string(infoOf(a).id) + "_key" + std::to_string(slot + 1);
}

std::string padStoreKey(Action a) {
    return "bind_" + std::string(infoOf(a).id) + "_pad";
}

std::string padButtonLabel(std::string_view b) {
    static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
        {"a", "A"},
        {"b", "B"},
        {"x", "X"},
        {"y", "Y"},
        {"back", "Back"},
        {"start", "Start"},
        {"guide", "Guide"},
        {"leftshoulder", "LB"},
        {"rightshoulder", "RB"},
        {"lefttrigger", "LT"},
        {"righttrigger", "RT"},
        {"leftstick", "L3"},
        {"rightstick", "R3"},
        {"dpup", "D-pad up"},
        {"dpdown", "D-pad down"},
        {"dpleft", "D-pad left"},
        {"dpright", "D-pad right"},
    };
    for (const auto& [name, label] : kLabels)
        if (name == b)
            return std::string(label);
    // A button without a label is shown by its raw name, so an unfamiliar pad still gives readable
    // text.
    return std::string(b);
}

ControlBindings ControlBindings::defaults() {
    ControlBindings c;
    // Fills both key slots and the pad button of one action. No name below appears twice, and new
    // defaults must keep it so, because load() gives a doubled name to the first action and leaves
    // the later slot empty.
    auto set = [&c](Action a, std::string k1, std::string k2, std::string pad) {
        c.bindings_[static_cast<std::size_t>(a)] = {{std::move(k1), std::move(k2)}, std::move(pad)};
    };
    set(Action::Gas, "Up", "W", "righttrigger");
    set(Action::Brake, "Down", "S", "lefttrigger");
    set(Action::Left, "Left", "A", "dpleft");
    set(Action::Right, "Right", "D", "dpright");
    set(Action::Nitro, "Left Shift", "Right Shift", "a");
    set(Action::StartEngine, "Return", "Space", "x");
    set(Action::Camera, "C", "", "y");
    set(Action::Reset, "R", "", "back");
    set(Action::Pause, "P", "", "start");
    set(Action::Back, "Escape", "AC Back", "b");
    set(Action::Fullscreen, "F11", "", "");
    return c;
}

std::optional<Action> ControlBindings::actionOfKey(std::string_view key) const {
    // Without this, an empty name would match the first unbound slot, which with the defaults is
    // the second key of Camera.
    if (key.empty())
        return std::nullopt;
    // Returns the first match in action order; as names are kept unique, there is at most one.
    for (int i = 0; i < kActionCount; ++i)
        for (const std::string& k : bindings_[static_cast<std::size_t>(i)].keys)
            if (k == key)
                return actionAt(i);
    return std::nullopt;
}

std::optional<Action> ControlBindings::actionOfPad(std::string_view button) const {
    // Same guard as for keys: with the defaults, Fullscreen has no pad button and would match an
    // empty name.
    if (button.empty())
        return std::nullopt;
    for (int i = 0; i < kActionCount; ++i)
        if (bindings_[static_cast<std::size_t>(i)].pad == button)
            return actionAt(i);
    return std::nullopt;
}

BindResult ControlBindings::bindKey(Action a, int slot, std::string_view key) {
    // The message counts slots from 1, like the stored keys. A refusal at any check leaves the
    // bindings unchanged.
    if (slot < 0 || slot >= kKeySlots)
        return {false, "There is no key slot " + std::to_string(slot + 1)};
    if (key.empty())
        return {false, "That key has no name and cannot be bound"};
    ActionBinding& b = bindings_[static_cast<std::size_t>(a)];
    const std::string name(key);
    // Tested before the conflict check, which would otherwise find this very slot and refuse the
    // key as already used.
    if (b.keys[static_cast<std::size_t>(slot)] == name)
        return {true, name + " already " + lowerVerb(a)};
    // Also refuses a key held by the action's other slot: putting "W" in slot 0 of Gas while slot
    // 1 has it answers "W is already used by Accelerate".
    if (const auto other = actionOfKey(key))
        return {false, name + " is already used by " + std::string(infoOf(*other).label)};
    // The key that was in this slot becomes free for other actions.
    b.keys[static_cast<std::size_t>(slot)] = name;
    return {true, name + " now " + lowerVerb(a)};
}

BindResult ControlBindings::bindPad(Action a, std::string_view button) {
    if (button.empty())
        return {false, "That button has no name and cannot be bound"};
    ActionBinding& b = bindings_[static_cast<std::size_t>(a)];
    const std::string label = padButtonLabel(button);
    // As in bindKey(), pressing the button already bound here counts as success and must be tested
    // before the conflict check.
    if (b.pad == button)
        return {true, label + " already " + lowerVerb(a)};
    if (const auto other = actionOfPad(button))
        return {false, label + " is already used by " + std::string(infoOf(*other).label)};
    b.pad = std::string(button);
    return {true, label + " now " + lowerVerb(a)};
}

void ControlBindings::load(const engine::PreferencesStore& prefs) {
    // The stored slots over the defaults, then taken in action order: a
    // name already taken by an earlier slot (a hand-edited or old store)
    // leaves the later slot empty rather than bound twice.
    ControlBindings wanted = defaults();
    for (int i = 0; i < kActionCount; ++i) {
        ActionBinding& b = wanted.bindings_[static_cast<std::size_t>(i)];
        for (int s = 0; s < kKeySlots; ++s) {
            const std::string key = keyStoreKey(actionAt(i), s);
            // Tests for presence and not for content: a stored empty string is a slot left unbound
            // and must stay so, while a missing entry keeps the default.
            if (prefs.hasKey(key))
                b.keys[static_cast<std::size_t>(s)] = prefs.getString(key);
        }
        if (prefs.hasKey(padStoreKey(actionAt(i))))
            b.pad = prefs.getString(padStoreKey(actionAt(i)));
    }
    // Emptied first, so the lookups below see only the names taken so far in this pass. If the
    // store gives "S" to the first key of Gas and has nothing for Brake, Gas takes "S" and the
    // second slot of Brake, "S" by default, stays empty.
    bindings_ = {};
    for (int i = 0; i < kActionCount; ++i) {
        const ActionBinding& w = wanted.bindings_[static_cast<std::size_t>(i)];
        ActionBinding& b = bindings_[static_cast<std::size_t>(i)];
        for (int s = 0; s < kKeySlots; ++s) {
            const std::string& k = w.keys[static_cast<std::size_t>(s)];
            // An empty name finds no action and is copied as empty, so unbound slots need no
            // special case.
            if (!actionOfKey(k))
                b.keys[static_cast<std::size_t>(s)] = k;
        }
        if (!actionOfPad(w.pad))
            b.pad = w.pad;
    }
}

void ControlBindings::save(engine::PreferencesStore& prefs) const {
    for (int i = 0; i < kActionCount; ++i) {
        const ActionBinding& b = bindings_[static_cast<std::size_t>(i)];
        for (int s = 0; s < kKeySlots; ++s) {
            const std::string key = keyStoreKey(actionAt(i), s);
            const std::string& v = b.keys[static_cast<std::size_t>(s)];
            // Writes a value only when it is missing or different, so saving unchanged bindings
            // leaves the store alone. Empty slots are written too; otherwise load() would bring
            // their defaults back. After one save each slot has an entry, so later changes to
            // defaults() do not affect that store.
            if (!prefs.hasKey(key) || prefs.getString(key) != v)
                prefs.setString(key, v);
        }
        const std::string key = padStoreKey(actionAt(i));
        if (!prefs.hasKey(key) || prefs.getString(key) != b.pad)
            prefs.setString(key, b.pad);
    }
}

std::string ControlBindings::keysText(Action a) const {
    std::string out;
    // The separator depends on the text so far and not on the slot number, so a lone second key
    // gets no leading slash. Gas reads "Up / W" by default and Camera reads "C".
    for (const std::string& k : of(a).keys)
        if (!k.empty())
            out += (out.empty() ? "" : " / ") + k;
    return out.empty() ? std::string("-") : out;
}

std::string ControlBindings::padText(Action a) const {
    // Empty is tested first because padButtonLabel() would hand back an empty string, leaving a
    // blank in place of the dash.
    return of(a).pad.empty() ? std::string("-") : padButtonLabel(of(a).pad);
}

ControlBindings& liveBindings() {
    // Built on the first call and kept until the program ends. The reference is mutable, so a
    // change made through it is seen by every other user of the live set.
    static ControlBindings live = ControlBindings::defaults();
    return live;
}

}  // namespace settings
