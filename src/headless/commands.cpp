// The built-in commands of the scenario language. Each parser reads its
// arguments when the script loads and answers the action that runs later.

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "engine/engine.h"
#include "engine/ui.h"
#include "game/core/game_constant.h"
#include "game/services/ads_utility.h"
#include "game/services/custom_analytics.h"
#include "headless/dump.h"
#include "headless/expect.h"
#include "headless/runner.h"
#include "sdk/services.h"

namespace headless {

namespace {

// Gives the phrase that follows "takes" in the messages of `call`, article included, as in "takes
// an int, found the bool true".
const char* kindName(engine::ArgKind k) {
    switch (k) {
        case engine::ArgKind::None:
            return "no argument";
        case engine::ArgKind::Int:
            return "an int";
        case engine::ArgKind::Float:
            return "a float";
        case engine::ArgKind::Bool:
            return "a bool (true or false)";
        case engine::ArgKind::String:
            return "a \"string\"";
    }
    return "?";
}

// The phrase ends in a space because callers put valueText straight after it, giving "the int 3".
// An empty Value gives an empty string, so a caller that wants "no argument" there has to test for
// it first.
const char* valueKindName(const engine::Value& v) {
    if (std::holds_alternative<int>(v))
        return "the int ";
    if (std::holds_alternative<float>(v))
        return "the float ";
    if (std::holds_alternative<bool>(v))
        return "the bool ";
    if (std::holds_alternative<std::string>(v))
        return "the string ";
    return "";
}

// Strings are printed as JSON so that quotes, line breaks and control characters show as escapes
// and the text stays on one line. The replace handler matters: by default dump throws on bytes
// that are not UTF-8, which would turn printing a message into an error of its own.
std::string valueText(const engine::Value& v) {
    if (auto* s = std::get_if<std::string>(&v))
        return nlohmann::json(*s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return engine::valueToString(v);
}

nlohmann::json valueJson(const engine::Value& v) {
    if (auto* i = std::get_if<int>(&v))
        return *i;
    if (auto* f = std::get_if<float>(&v))
        return *f;
    if (auto* b = std::get_if<bool>(&v))
        return *b;
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    // An empty Value becomes null, the same thing that callStatic and parseCall store for an
    // operation that answers nothing.
    return nullptr;
}

// Keeps error messages readable: with 41 items and the default max it prints 40 and then ", ...".
// An empty list reads "none", so a message never ends in a bare colon.
std::string joined(const std::vector<std::string>& items, std::size_t max = 40) {
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < max; ++i)
        out += (i ? ", " : "") + items[i];
    if (items.size() > max)
        out += ", ...";
    return out.empty() ? "none" : out;
}

// ---- time ------------------------------------------------------------------

Action parseFrames(Args& a, const Runner&) {
    const int n = a.count("N");
    // The action captures the number by value because it runs after this function has returned,
    // when `a` may no longer refer to anything. The other parsers here follow the same pattern.
    return [n](Runner& r) { r.runFrames(n); };
}

Action parseFramerate(Args& a, const Runner&) {
    const double fps = a.positive("F");
    return [fps](Runner& r) { r.setFramerate(fps); };
}

Action parseAdvance(Args& a, const Runner&) {
    const double seconds = a.number("S");
    // Zero is allowed and runs no frame; a negative length is refused while the script loads,
    // before any line has run.
    if (seconds < 0)
        a.fail("expected 0 or more seconds for S");
    // The frame rate is read when the action runs, so an earlier `framerate` line counts. The
    // length is rounded to whole frames: at 60 frames a second, 0.5 gives 30 frames, 0.01 gives
    // 0.6 and so one frame, and 0.005 gives 0.3 and so none.
    return [seconds](Runner& r) { r.runFrames(std::lround(seconds * r.framerate())); };
}

// Steps one frame at a time until enough game time has passed, since the time scale can change on
// the way and the number of frames can't be worked out in advance. At 60 frames a second and a
// steady scale of 0.5, one second of game time takes 120 frames.
Action parseAdvanceGame(Args& a, const Runner&) {
    const double seconds = a.number("S");
    if (seconds < 0)
        a.fail("expected 0 or more seconds for S");
    // The limit is in real seconds and ends the wait when game time stands still, as it does at
    // time scale 0. The script can replace it by adding `max R`.
    double maxReal = 600.0;
    if (!a.done()) {
        a.oneOf("the word before R", {"max"});
        maxReal = a.positive("R");
    }
    return [seconds, maxReal](Runner& r) {
        engine::Engine& e = r.engine();
        // Both clocks are measured from their readings at the start of the action, so what earlier
        // lines spent doesn't count.
        const double game0 = e.time().time, real0 = e.time().realtime;
        // Clock readings are sums of frame lengths and can fall a hair short of a round number.
        // The slack stops such an error from costing one more frame.
        constexpr double kSlack = 1e-9;
        while (e.time().time - game0 + kSlack < seconds) {
            // Tested after the loop's own condition, so a target reached on the very last
            // permitted frame still succeeds.
            if (e.time().realtime - real0 + kSlack >= maxReal) {
                std::ostringstream msg;
                msg << "advance-game " << seconds << ": only " << (e.time().time - game0)
                    << " s of game time passed in " << maxReal << " s of real time (time scale "
                    << e.time().timeScale << ")";
                throw Failure(r.currentLine(), msg.str());
            }
            r.runFrames(1);
        }
    };
}

// ---- scenes and behaviours -------------------------------------------------

Action parseScene(Args& a, const Runner&) {
    const int index = a.count("N");
    return [index](Runner& r) {
        engine::Engine& e = r.engine();
        // Checked before loading, so a wrong index stops the script with the current scene still
        // in place.
        if (!e.hasScene(index))
            throw BadLine(r.currentLine(),
                          "scene: build index " + std::to_string(index) + " is not in the build");
        e.loadSceneNow(index);
        // One frame runs at once, so the lines that follow see the scene after its first frame
        // instead of straight after loading.
        r.runFrames(1);
    };
}

// The game's classes of static operations, reached by `call` like behaviours.
const std::vector<const engine::StaticClassInfo*>& staticClasses() {
    // Built on the first call and kept for the rest of the run. A class added here can be reached
    // by `call` and is listed in the message for an unknown class.
    static const std::vector<const engine::StaticClassInfo*> classes = {
        &engine::staticClassInfoOf<GameConstant>(), &engine::staticClassInfoOf<AdsUtility>(),
        &engine::staticClassInfoOf<CustomAnalytics>()};
    return classes;
}

// Describes the arguments found, for example: the int 3, the string "a". An empty list says "no
// argument" here, where joined would say "none".
std::string argList(const std::vector<engine::Value>& args) {
    std::vector<std::string> parts;
    for (const engine::Value& v : args)
        parts.push_back(valueKindName(v) + valueText(v));
    return parts.empty() ? "no argument" : joined(parts);
}

// Prints and keeps what an operation answered.
void answered(Runner& r, const engine::Value& answer) {
    r.setAnswer(valueJson(answer));
    r.out() << "  returned: " << valueText(answer) << '\n';
}

// Runs an operation of a static class. An operation may have several overloads, so failure comes
// in three stages, each with its own message: no such name, no overload that fits the arguments,
// and an overload that fits but refuses the values.
void callStatic(Runner& r, const engine::StaticClassInfo& cls, const std::string& opName,
                const std::vector<engine::Value>& args) {
    const int line = r.currentLine();
    const auto [from, to] = cls.operations.equal_range(opName);
    if (from == to) {
        std::vector<std::string> ops;
        // Overloads share a name and stand next to each other in the sorted map, so comparing with
        // the last name added is enough to list each name once.
        for (const auto& [name, _] : cls.operations)
            if (ops.empty() || ops.back() != name)
                ops.push_back(name);
        throw BadLine(line, "call: " + cls.name + " has no operation " + opName +
                                " (operations: " + joined(ops) + ")");
    }
    const engine::StaticOperationInfo* op = cls.overloadFor(opName, args);
    if (!op) {
        // Lists the arguments of each overload in brackets, such as "(an int, a float), (no
        // argument)", so that the script's author can see which forms would fit.
        std::vector<std::string> takes;
        for (auto it = from; it != to; ++it) {
            std::vector<std::string> kinds;
            for (engine::ArgKind k : it->second.args)
                kinds.push_back(kindName(k));
            takes.push_back("(" + (kinds.empty() ? std::string("no argument") : joined(kinds)) +
                            ")");
        }
        throw BadLine(line, "call: " + cls.name + "." + opName + " takes " + joined(takes) +
                                ", found " + argList(args));
    }
    engine::Value answer;
    if (!op->call(args, &answer))
        throw BadLine(line, "call: " + cls.name + "." + opName + " refused " + argList(args));
    // Clears the answer of an earlier call first, so that an operation without an answer leaves
    // null and a later check of `returned` can't match an old value. This comes after the throws
    // above, so a failed call leaves the kept answer alone.
    r.setAnswer(nullptr);
    if (op->answers)
        answered(r, answer);
}

Action parseCall(Args& a, const Runner&) {
    const std::string target = a.word("Class.operation");
    // Splits at the first dot: "A.b" gives class A and operation b, while "A", ".b" and "A." are
    // refused. With a second dot, the rest stays in the operation's name.
    const auto dot = target.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == target.size())
        a.fail("expected Class.operation, found '" + target + "'");
    const std::string cls = target.substr(0, dot), opName = target.substr(dot + 1);
    std::vector<engine::Value> args;
    // Takes everything left on the line. How many arguments are right depends on the operation,
    // which is looked up only when the action runs.
    while (!a.done())
        args.push_back(a.value("ARG"));
    return [cls, opName, args](Runner& r) {
        const int line = r.currentLine();
        // Looked up on each run, because which behaviours are live depends on what the script has
        // done so far. A live behaviour comes before a static class of the same name.
        engine::Behaviour* b = r.engine().findBehaviourNamed(cls);
        if (!b) {
            for (const engine::StaticClassInfo* s : staticClasses())
                if (s->name == cls) {
                    callStatic(r, *s, opName, args);
                    return;
                }
            std::vector<std::string> classes;
            for (engine::Behaviour* live : r.engine().behaviours()) {
                std::string name(live->typeName());
                // Several live behaviours can share a class, so each class name is listed once.
                if (std::find(classes.begin(), classes.end(), name) == classes.end())
                    classes.push_back(name);
            }
            std::vector<std::string> statics;
            for (const engine::StaticClassInfo* s : staticClasses())
                statics.push_back(s->name);
            throw BadLine(line, "call: no live behaviour of class " + cls + " (live classes: " +
                                    joined(classes) + "; static classes: " + joined(statics) + ")");
        }
        // An operation of a behaviour takes a single Value, unlike those of static classes, which
        // receive the whole list.
        if (args.size() > 1)
            throw BadLine(line, "call: " + cls + "." + opName +
                                    " takes one argument at most, found " + argList(args));
        // A missing argument is passed on as an empty Value, so argFits and the operation handle
        // "no argument" like any other case.
        const engine::Value arg = args.empty() ? engine::Value{} : args.front();
        const engine::OperationInfo* op = b->classInfo().operation(opName);
        if (!op) {
            std::vector<std::string> ops;
            for (const auto& [name, _] : b->classInfo().operations)
                ops.push_back(name);
            throw BadLine(line, "call: " + cls + " has no operation " + opName +
                                    " (operations: " + joined(ops) + ")");
        }
        // The kind is checked before the call, so that a wrong type gets a message naming both
        // kinds. A refusal from the operation itself then concerns the value.
        if (!engine::argFits(op->arg, arg)) {
            const std::string found = std::holds_alternative<std::monostate>(arg)
                                          ? "no argument"
                                          : valueKindName(arg) + valueText(arg);
            throw BadLine(line, "call: " + cls + "." + opName + " takes " + kindName(op->arg) +
                                    ", found " + found);
        }
        engine::Value answer;
        if (!op->call(*b, arg, &answer))
            throw BadLine(
                line, "call: " + cls + "." + opName + " refused the argument " + valueText(arg));
        r.setAnswer(nullptr);
        if (op->answers)
            answered(r, answer);
    };
}

// The widget W on the active object `name`, for the command `cmd`; a missing,
// inactive or switched-off one stops the script naming it as `kind`.
template <class W>
W& activeWidget(Runner& r, const std::string& cmd, const std::string& name, const char* kind) {
    const int line = r.currentLine();
    engine::Engine& e = r.engine();
    engine::GameObject* o = e.findNamed(name);
    // The plain lookup failed, so the second one, which takes in inactive objects too, serves only
    // to choose between the messages "is inactive" and "no object named".
    if (!o) {
        if (e.findNamed(name, true))
            throw BadLine(line, cmd + ": " + name + " is inactive");
        throw BadLine(line, cmd + ": no object named " + name);
    }
    auto* w = o->getComponent<W>();
    if (!w)
        throw BadLine(line, cmd + ": " + name + " is not a " + kind);
    // The object can be active while the widget itself is disabled, so both are tested before a
    // command may act on it.
    if (!w->enabled())
        throw BadLine(line, cmd + ": the " + kind + " of " + name + " is switched off");
    return *w;
}

Action parseSlide(Args& a, const Runner&) {
    const std::string name = a.word("NAME");
    const float value = static_cast<float>(a.number("VALUE"));
    return [name, value](Runner& r) {
        // As a finger would: clamped to the slider's range, then its bindings.
        activeWidget<engine::Slider>(r, "slide", name, "slider").setValue(value);
    };
}

Action parseClick(Args& a, const Runner&) {
    const std::string name = a.word("NAME");
    return [name](Runner& r) {
        engine::Button& button = activeWidget<engine::Button>(r, "click", name, "button");
        // activeWidget doesn't look at this flag, which belongs to buttons. Without the test a
        // script could press a button that is greyed out for the player.
        if (!button.interactable)
            throw BadLine(r.currentLine(), "click: " + name + " is not interactable");
        button.click();
    };
}

Action parseKey(Args& a, const Runner&) {
    // Reads a word that has one permitted value; the result is not needed, only the error for
    // anything else.
    a.oneOf("the key", {"back"});
    return [](Runner& r) {
        // The press comes before the frame, so that the game's code sees it while that frame runs.
        r.engine().input().pressBack();
        r.runFrames(1);
    };
}

// ---- saved data and device -------------------------------------------------

Action parsePref(Args& a, const Runner&) {
    const std::string verb = a.oneOf("the action", {"set", "delete"});
    const std::string key = a.word("KEY");
    // Deleting needs no type or value, so the line ends after KEY.
    if (verb == "delete")
        return [key](Runner& r) { r.engine().prefs().deleteKey(key); };
    // The script names the type because the text alone doesn't settle it: 5 could be saved as an
    // int, a float or a string.
    const std::string type = a.oneOf("the type", {"int", "float", "string"});
    if (type == "int") {
        const int v = a.integer("VALUE");
        return [key, v](Runner& r) { r.engine().prefs().setInt(key, v); };
    }
    if (type == "float") {
        const double d = a.number("VALUE");
        // Tested on the double before narrowing, since converting a number outside the range of
        // float is undefined. A value of 1e39 fails here; the limit is about 3.4e38.
        if (std::fabs(d) > std::numeric_limits<float>::max())
            a.fail("expected a number that fits a float for VALUE, found " + std::to_string(d));
        const float v = static_cast<float>(d);
        return [key, v](Runner& r) { r.engine().prefs().setFloat(key, v); };
    }
    const std::string v = a.word("VALUE");
    return [key, v](Runner& r) { r.engine().prefs().setString(key, v); };
}

Action parseMemory(Args& a, const Runner&) {
    const int mb = a.count("MB");
    return [mb](Runner& r) { r.engine().device().systemMemoryMB = mb; };
}

// ---- services --------------------------------------------------------------

Action parseAds(Args& a, const Runner&) {
    const std::string what = a.oneOf("the ad setting", {"rewarded", "rewarded-shown"});
    // `rewarded-shown` raises an event and takes no more words, whereas `rewarded` sets a state
    // and needs one.
    if (what == "rewarded-shown")
        return [](Runner&) { sdk::services().mediation.raiseRewardedVideoShown(); };
    const bool available = a.oneOf("the availability", {"available", "unavailable"}) == "available";
    return [available](Runner&) { sdk::services().mediation.setRewardedAvailable(available); };
}

Action parseAnalytics(Args& a, const Runner&) {
    a.oneOf("the analytics setting", {"fail"});
    // oneOf lets only the two words through, so anything that isn't "on" is "off".
    const bool failing = a.oneOf("the switch", {"on", "off"}) == "on";
    return [failing](Runner&) { sdk::services().analytics.setFailing(failing); };
}

// ---- checks ----------------------------------------------------------------

Action parseDump(Args& a, const Runner& runner) {
    std::vector<std::string> sections;
    while (!a.done()) {
        sections.push_back(a.word("SECTION"));
        // Names are checked at load, so a misspelt section stops the script before it runs. This
        // needs the sections to be registered before the script is parsed.
        if (!runner.hasDumpSection(sections.back()))
            a.fail("no dump section '" + sections.back() +
                   "' (sections: " + joined(runner.dumpSectionNames()) + ")");
    }
    return [sections](Runner& r) {
        if (sections.empty()) {
            // Saved strings need not be UTF-8; show bad bytes as U+FFFD.
            r.out() << r.dump().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                    << '\n';
            return;
        }
        // The result is an object keyed by section, so a section named twice appears once, and the
        // output is in the order of the keys, not of the arguments.
        nlohmann::json out = nlohmann::json::object();
        for (const std::string& s : sections)
            out[s] = r.section(s);
        r.out() << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    };
}

}  // namespace

// Declared outside the unnamed namespace on purpose: inside it this would be a separate function
// that has no definition.
Action parseExpect(Args& a, const Runner& runner);  // expect.cpp

// Ties each command word to its parser. This has to run before a script is loaded, because a
// line's parser is what produces its action.
void registerBuiltinCommands(Runner& r) {
    r.addCommand("frames", parseFrames);
    r.addCommand("framerate", parseFramerate);
    r.addCommand("advance", parseAdvance);
    r.addCommand("advance-game", parseAdvanceGame);
    r.addCommand("scene", parseScene);
    r.addCommand("call", parseCall);
    r.addCommand("click", parseClick);
    r.addCommand("slide", parseSlide);
    r.addCommand("key", parseKey);
    r.addCommand("pref", parsePref);
    r.addCommand("memory", parseMemory);
    r.addCommand("ads", parseAds);
    r.addCommand("analytics", parseAnalytics);
    r.addCommand("expect", parseExpect);
    r.addCommand("dump", parseDump);
}

}  // namespace headless
