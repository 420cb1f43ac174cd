/*
 * Turns the state of the engine, the game and the services into JSON, split into named sections
 * that a runner can ask for one by one. registerBuiltinDumpSections gives the runner one function
 * per section; each reads the live state when it is called, so a section shows the moment of the
 * request. The small converters at the top fix how single values look, above all floats, so that
 * output stays short and can be compared. Sections keyed by object name must settle what happens
 * when objects share a name, and the helpers do so in different ways.
 */
#include "headless/dump.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "game/audio/sound_manager_script.h"
#include "game/core/game_constant.h"
#include "headless/runner.h"
#include "sdk/services.h"

namespace headless {

nlohmann::json floatJson(float f) {
    // JSON has no infinity or NaN, so they become null.
    if (!std::isfinite(f))
        return nullptr;
    char buf[32];
    // to_chars without a precision writes the shortest digits that give the same float again.
    // Reading those digits as a double is what turns 0.3f into 0.3; a plain cast would carry the
    // float's error along.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    if (ec != std::errc())
        return static_cast<double>(f);
    // strtod needs a terminated string and to_chars writes no terminator, hence the copy into a
    // std::string.
    return std::strtod(std::string(buf, end).c_str(), nullptr);
}

nlohmann::json secondsJson(double seconds) {
    // Drops the error that builds up in the last digits: 0.30000000000000004 becomes 0.3.
    return std::round(seconds * 1e9) / 1e9;
}

nlohmann::json valueJson(const engine::Value& v) {
    // std::visit needs an overload for each type a Value can hold, so a new type has to be handled
    // here too. Floats go through floatJson to get the short form.
    struct Visitor {
        nlohmann::json operator()(std::monostate) const { return nullptr; }
        nlohmann::json operator()(int i) const { return i; }
        nlohmann::json operator()(float f) const { return floatJson(f); }
        nlohmann::json operator()(bool b) const { return b; }
        nlohmann::json operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, v);
}

// Has no case for an empty value, unlike valueJson: an entry that exists holds an int, a float or
// a string.
nlohmann::json prefJson(const engine::PrefValue& v) {
    struct Visitor {
        nlohmann::json operator()(int i) const { return i; }
        nlohmann::json operator()(float f) const { return floatJson(f); }
        nlohmann::json operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, v);
}

namespace {

// Leaves out objects that are about to be destroyed and those without a name, since the name
// becomes the key in the output.
bool live(const engine::GameObject& o) {
    return !o.pendingDestroy() && !o.name.empty();
}

// Objects share names ("Text" under every button): the active one wins, then
// the first created.
template <class W, class F>
nlohmann::json widgetsByName(engine::Engine& e, F valueOf) {
    nlohmann::json out = nlohmann::json::object();
    // Remembers for each name whether the value written so far came from an active object, which
    // the JSON itself doesn't show.
    std::map<std::string, bool> fromActive;
    for (engine::GameObject* o : e.objects()) {
        if (!live(*o))
            continue;
        W* w = o->getComponent<W>();
        if (!w)
            continue;
        const bool active = o->activeInHierarchy();
        auto seen = fromActive.find(o->name);
        // An entry is replaced in one case only: it came from an inactive object and this one is
        // active. For objects "Text" that are inactive, active and active in turn, the second
        // one's value is written over the first and the third is skipped.
        if (seen != fromActive.end() && (seen->second || !active))
            continue;
        out[o->name] = valueOf(*w);
        fromActive[o->name] = active;
    }
    return out;
}

// Describes the audio source on one child of the owner. A missing owner, child or source each
// leads to null, so the caller needn't check them one by one.
nlohmann::json channelJson(engine::GameObject* owner, int child) {
    engine::GameObject* o = owner ? owner->child(static_cast<std::size_t>(child)) : nullptr;
    engine::AudioSource* s = o ? o->getComponent<engine::AudioSource>() : nullptr;
    if (!s)
        return nullptr;
    // A source without a clip still gets its entry, with null for the clip, so null for the whole
    // channel keeps its own meaning of "no source".
    return {{"clip", s->clip ? nlohmann::json(s->clip->name) : nlohmann::json(nullptr)},
            {"volume", floatJson(s->volume)},
            {"loop", s->loop},
            {"playing", s->isPlaying()}};
}

nlohmann::json audioJson(engine::Engine& e) {
    nlohmann::json events = nlohmann::json::array();
    for (const engine::AudioEvent& ev : e.audio().events())
        events.push_back({{"source", ev.source}, {"action", ev.action}, {"clip", ev.clip}});
    // The manager may not exist yet. The event list and the listener volume come from the engine
    // and are written all the same, while the parts that hang on the manager become null, so the
    // keys stay the same either way.
    SoundManager_Script* manager = SoundManager_Script::_instance.get();
    engine::GameObject* owner = manager ? &manager->gameObject() : nullptr;
    engine::AudioListener* listener = manager ? manager->listener() : nullptr;
    return {{"events", std::move(events)},
            {"listener_volume", floatJson(e.audio().listenerVolume)},
            {"listener_enabled", listener ? nlohmann::json(listener->enabled()) : nullptr},
            {"music", channelJson(owner, SoundManager_Script::kMusicChild)},
            {"effects", channelJson(owner, SoundManager_Script::kEffectsChild)},
            {"jingle", channelJson(owner, SoundManager_Script::kJingleChild)}};
}

nlohmann::json fieldsJson(engine::Engine& e) {
    // One behaviour per class: the one `call` would reach.
    nlohmann::json out = nlohmann::json::object();
    for (engine::Behaviour* b : e.behaviours()) {
        const std::string cls(b->typeName());
        // Later behaviours of a class already written are skipped, so each class appears once.
        if (out.contains(cls))
            continue;
        // The behaviour met in the loop need not be the one that a lookup by name finds. Asking
        // the engine again keeps these fields in step with the object that `call` works on.
        engine::Behaviour* chosen = e.findBehaviourNamed(cls);
        nlohmann::json fields = nlohmann::json::object();
        for (const auto& [name, info] : chosen->classInfo().fields)
            fields[name] = valueJson(info.get(*chosen));
        out[cls] = std::move(fields);
    }
    return out;
}

}  // namespace

// The names given here are what a script writes after `dump` and as the first part of a path in
// `expect`, so renaming one breaks the scripts that use it.
void registerBuiltinDumpSections(Runner& runner) {
    runner.addDumpSection("scene", [](Runner& r) { return r.engine().activeSceneIndex(); });
    runner.addDumpSection("frame", [](Runner& r) { return r.engine().frameCount(); });
    runner.addDumpSection("real_time",
                          [](Runner& r) { return secondsJson(r.engine().time().realtime); });
    runner.addDumpSection("game_time",
                          [](Runner& r) { return secondsJson(r.engine().time().time); });
    runner.addDumpSection("time_scale",
                          [](Runner& r) { return floatJson(r.engine().time().timeScale); });
    runner.addDumpSection("prefs", [](Runner& r) {
        // Each key keeps its stored type, so a preference saved as the string "5" is dumped in
        // quotes and one saved as an int is not.
        nlohmann::json out = nlohmann::json::object();
        for (const engine::PrefEntry& p : r.engine().prefs().entries())
            out[p.key] = prefJson(p.value);
        return out;
    });
    // These values are static members, so the section needs no live object and ignores the runner
    // it is given.
    runner.addDumpSection("game_constant", [](Runner&) {
        return nlohmann::json{{"vehicleNo", GameConstant::vehicleNo},
                              {"screenNo", GameConstant::screenNo},
                              {"nosCount", GameConstant::nosCount},
                              {"respawnCount", GameConstant::respawnCount},
                              {"ModeNo", GameConstant::ModeNo},
                              {"selectedMode", GameConstant::selectedMode},
                              {"Color_No", GameConstant::Color_No},
                              {"Decle_No", GameConstant::Decle_No},
                              {"boost", GameConstant::boost},
                              {"COLOR_STATUS", GameConstant::COLOR_STATUS},
                              {"DECLE_STATUS", GameConstant::DECLE_STATUS},
                              {"LEVEL_STATUS", GameConstant::LEVEL_STATUS}};
    });
    runner.addDumpSection("active", [](Runner& r) {
        // Shared names: active when any object of that name is.
        nlohmann::json out = nlohmann::json::object();
        for (engine::GameObject* o : r.engine().objects()) {
            if (!live(*o))
                continue;
            // contains is asked first because operator[] would add a null entry for a new name,
            // and reading null as a bool throws. Once a name has been seen active, later inactive
            // objects can't turn it back to false.
            const bool seenActive = out.contains(o->name) && out[o->name].get<bool>();
            out[o->name] = seenActive || o->activeInHierarchy();
        }
        return out;
    });
    // This section and the next two go through widgetsByName, so for a shared name they report one
    // object's value. That may be an inactive object's, if no active one has the widget.
    runner.addDumpSection("texts", [](Runner& r) {
        return widgetsByName<engine::Text>(r.engine(),
                                           [](engine::Text& t) { return nlohmann::json(t.text); });
    });
    runner.addDumpSection("interactable", [](Runner& r) {
        return widgetsByName<engine::Button>(
            r.engine(), [](engine::Button& b) { return nlohmann::json(b.interactable); });
    });
    // The slider's value is a float and goes through floatJson, so a script can compare it with
    // the decimal it would write itself.
    runner.addDumpSection("sliders", [](Runner& r) {
        return widgetsByName<engine::Slider>(
            r.engine(), [](engine::Slider& s) { return floatJson(s.value()); });
    });
    runner.addDumpSection("fields", [](Runner& r) { return fieldsJson(r.engine()); });
    // Holds what the last successful `call` left behind, which is null when that operation gives
    // no answer.
    runner.addDumpSection("returned", [](Runner& r) { return r.answer(); });
    runner.addDumpSection("ads", [](Runner&) { return sdk::services().adLog.toJson(); });
    runner.addDumpSection("analytics", [](Runner&) {
        return nlohmann::json(sdk::services().analytics.eventNames().items());
    });
    // Takes only the text of each line, in the order the logger holds them.
    runner.addDumpSection("log", [](Runner&) {
        nlohmann::json out = nlohmann::json::array();
        for (const engine::LogLine& l : engine::logger().lines())
            out.push_back(l.text);
        return out;
    });
    runner.addDumpSection("audio", [](Runner& r) { return audioJson(r.engine()); });
    runner.addDumpSection(
        "urls", [](Runner& r) { return nlohmann::json(r.engine().device().openedUrls().items()); });
    runner.addDumpSection("vibrations", [](Runner& r) { return r.engine().device().vibrations(); });
    runner.addDumpSection(
        "toasts", [](Runner&) { return nlohmann::json(sdk::services().android.toasts().items()); });
    runner.addDumpSection("android", [](Runner&) {
        const sdk::AndroidBridge& a = sdk::services().android;
        return nlohmann::json{{"calls", a.calls()},
                              {"errors", a.errors().items()},
                              {"exit_dialog_showing", a.exitDialogShowing()}};
    });
    runner.addDumpSection("quit", [](Runner& r) { return r.engine().device().quitRequested(); });
}

}  // namespace headless
