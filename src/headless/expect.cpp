/*
 * Implements the `expect` command, which compares one value of the dump with a value written in
 * the script. Loading a line checks the path's first part, the operator and the value, so mistakes
 * in writing are found before anything runs. When the action runs, resolve walks the section's
 * JSON along the path and holds applies the operator. A missing part of the path or a comparison
 * that doesn't hold throws a Failure with the line, the expected value and the actual one.
 * Equality is looser than JSON's own for numbers, and containment is looser again for objects.
 */
#include "headless/expect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include "headless/runner.h"

namespace headless {

// Empty parts are kept: "a..b" gives "a", "" and "b", and an empty path gives one empty string.
// The result therefore has at least one part, and parseExpect can find the empty ones and refuse
// them.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = path.find('.', start);
        out.emplace_back(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return out;
}

namespace {

// Whole numbers exactly, whatever their storage; anything else within a
// millionth, relative, so single-precision values of the game match the
// decimals of a script.
bool numbersEqual(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.is_number_integer() && b.is_number_integer()) {
        // Brings both storage forms to a signed 64-bit number, with a flag that is false when an
        // unsigned value is too big for it. Without the flag, -1 and the largest unsigned 64-bit
        // number could be taken for equal.
        auto asWide = [](const nlohmann::json& v) -> std::pair<bool, std::int64_t> {
            if (!v.is_number_unsigned())
                return {true, v.get<std::int64_t>()};
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(INT64_MAX))
                return {false, 0};
            return {true, static_cast<std::int64_t>(u)};
        };
        const auto [aFits, x] = asWide(a);
        const auto [bFits, y] = asWide(b);
        if (aFits && bFits)
            return x == y;
        // If just one of them fits the signed range, they differ. If neither fits, both are stored
        // as unsigned and can be compared as such.
        return !aFits && !bFits && a.get<std::uint64_t>() == b.get<std::uint64_t>();
    }
    const double x = a.get<double>(), y = b.get<double>();
    // The 1.0 sets a floor for the tolerance, so near zero it is a fixed millionth: 0.0000005
    // equals 0. At 1000 the permitted difference is 0.001.
    return std::fabs(x - y) <= 1e-6 * std::max({1.0, std::fabs(x), std::fabs(y)});
}

}  // namespace

bool sameValue(const nlohmann::json& a, const nlohmann::json& b) {
    // Numbers come before the comparison of types, because JSON gives signed, unsigned and
    // floating numbers different types, and 3 should equal 3.0.
    if (a.is_number() && b.is_number())
        return numbersEqual(a, b);
    if (a.type() != b.type())
        return false;
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i]))
                return false;
        return true;
    }
    if (a.is_object()) {
        // With equal sizes, finding each key of `a` in `b` proves that the key sets are the same,
        // so one pass is enough.
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !sameValue(*it, *other))
                return false;
        }
        return true;
    }
    // Strings, booleans and nulls are left here, and they are compared exactly.
    return a == b;
}

// For objects, `wanted` may name just some of the keys: {"action": "play"} matches an audio event
// that also has a source and a clip. This goes on into nested objects, but an array inside must
// match in full, and {} matches any object.
bool matchesElement(const nlohmann::json& element, const nlohmann::json& wanted) {
    if (element.is_object() && wanted.is_object()) {
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            auto have = element.find(it.key());
            if (have == element.end() || !matchesElement(*have, *it))
                return false;
        }
        return true;
    }
    return sameValue(element, wanted);
}

std::string brief(const nlohmann::json& v) {
    std::string text = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    constexpr std::size_t kMax = 2000;
    // A whole section can be very long. A text of 2500 bytes is cut after 2000 and followed by its
    // full length, so the reader can tell that something was left out.
    if (text.size() > kMax)
        text = text.substr(0, kMax) + "... (" + std::to_string(text.size()) + " characters)";
    return text;
}

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge, Contains, Lacks };

struct OpName {
    std::string_view word;
    Op op;
};
// The operator is compared as a whole word, so "<" can't be mistaken for "<=" and the order of the
// entries doesn't matter.
constexpr OpName kOps[] = {{"==", Op::Eq},
                           {"!=", Op::Ne},
                           {"<", Op::Lt},
                           {">", Op::Gt},
                           {"<=", Op::Le},
                           {">=", Op::Ge},
                           {"contains", Op::Contains},
                           {"!contains", Op::Lacks}};

// VALUE: a JSON array or object; a "string"; true, false, null; a number; or
// a bare word, taken as a string.
nlohmann::json parseValue(Args& a) {
    const std::string rest = a.restOfLine();
    if (rest.empty())
        a.fail("expected VALUE after the operator, found the end of the line");
    // JSON takes the rest of the line as it stands, spaces included, so it must be handled before
    // anything splits the line into words.
    if (rest.front() == '{' || rest.front() == '[') {
        try {
            return nlohmann::json::parse(rest);
        } catch (const nlohmann::json::exception& e) {
            // Any JSON error (a syntax error, a number out of range ...).
            // nlohmann prefixes "[json.exception.parse_error.101] ".
            std::string what = e.what();
            // Removes the library's tag only when it is really there; any other message is kept
            // whole.
            if (auto close = what.find("] ");
                !what.empty() && what.front() == '[' && close != std::string::npos)
                what.erase(0, close + 2);
            a.fail("VALUE is not valid JSON: " + what);
        }
    }
    // Treats the rest as a small line of its own, so that quotes are read by the same rules as in
    // other commands. The line number and command go along for error messages, and end() refuses
    // further words after the value.
    ScriptLine valueLine{a.line(), rest, a.command(), rest};
    Args value(valueLine);
    // Noted before word() runs, since afterwards the result doesn't show whether there were
    // quotes. They are how a script asks for the string "5" or "true" instead of the number or
    // boolean.
    const bool quoted = rest.front() == '"';
    const std::string word = value.word("VALUE");
    value.end();
    if (quoted)
        return word;
    if (word == "true")
        return true;
    if (word == "false")
        return false;
    if (word == "null")
        return nullptr;
    // from_chars doesn't accept a leading plus sign, so it is stepped over.
    const char* first = word.data() + (word.front() == '+' ? 1 : 0);
    const char* last = word.data() + word.size();
    // Decides between integer and floating form, so 3 stays an integer and 3.0 or 1e3 becomes a
    // double. A word such as "level" also lands in the decimal branch because of its letter e; it
    // fails to parse there and ends up as a string.
    const bool decimal = word.find_first_of(".eE") != std::string::npos;
    if (!decimal) {
        long long i = 0;
        auto [p, ec] = std::from_chars(first, last, i);
        // The whole word must be used up: "12abc" parses as 12 but stops early, so it stays a
        // string.
        if (ec == std::errc() && p == last)
            return i;
    } else {
        double d = 0;
        auto [p, ec] = std::from_chars(first, last, d);
        if (ec == std::errc() && p == last && std::isfinite(d))
            return d;
    }
    return word;
}

// Lists at most 30 keys for an error message, followed by ", ..." if there are more.
std::string keysOf(const nlohmann::json& v) {
    std::string out;
    std::size_t n = 0;
    for (auto it = v.begin(); it != v.end() && n < 30; ++it, ++n)
        out += (out.empty() ? "" : ", ") + it.key();
    if (v.size() > n)
        out += ", ...";
    return out.empty() ? "none" : out;
}

// The value at `path`, or a Failure saying which segment was not there.
nlohmann::json resolve(Runner& r, const std::vector<std::string>& path, const std::string& text) {
    nlohmann::json cur = r.section(path[0]);
    // Grows with each step taken, so an error names the point where the walk stopped and not just
    // the full path.
    std::string walked = path[0];
    for (std::size_t i = 1; i < path.size(); ++i) {
        const std::string& seg = path[i];
        // As the last part, "#" stands for the size: bytes for a string, elements for an array,
        // keys for an object. Anywhere else it is looked up like an ordinary key.
        if (seg == "#" && i + 1 == path.size()) {
            if (cur.is_string())
                return cur.get<std::string>().size();
            if (cur.is_array() || cur.is_object())
                return cur.size();
            throw Failure(r.currentLine(), "expect " + text + ": " + walked + " is " + brief(cur) +
                                               ", which has no size");
        }
        if (cur.is_object()) {
            auto it = cur.find(seg);
            if (it == cur.end())
                throw Failure(r.currentLine(), "expect " + text + ": " + walked + " has no '" +
                                                   seg + "' (it has: " + keysOf(cur) + ")");
            // The child lives inside cur, so it is copied out before cur is overwritten.
            nlohmann::json next = *it;
            cur = std::move(next);
        } else if (cur.is_array()) {
            std::size_t index = 0;
            auto [p, ec] = std::from_chars(seg.data(), seg.data() + seg.size(), index);
            // The index must be plain digits to the end. "-1" is refused because the type is
            // unsigned, and "1x" because something is left over.
            if (ec != std::errc() || p != seg.data() + seg.size())
                throw Failure(r.currentLine(), "expect " + text + ": " + walked +
                                                   " is an array; expected an index, found '" +
                                                   seg + "'");
            if (index >= cur.size())
                throw Failure(r.currentLine(), "expect " + text + ": " + walked + " has " +
                                                   std::to_string(cur.size()) +
                                                   " elements; there is no element " + seg);
            nlohmann::json next = cur[index];
            cur = std::move(next);
        } else {
            throw Failure(r.currentLine(), "expect " + text + ": " + walked + " is " + brief(cur) +
                                               "; it has no '" + seg + "'");
        }
        walked += "." + seg;
    }
    return cur;
}

// Sets `why` only when the comparison makes no sense for these types, and the answer is then
// false. `why` must be empty on entry, because the case for !contains reads it.
bool holds(Op op, const nlohmann::json& actual, const nlohmann::json& wanted, std::string& why) {
    switch (op) {
        case Op::Eq:
            return sameValue(actual, wanted);
        case Op::Ne:
            return !sameValue(actual, wanted);
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge: {
            if (!actual.is_number()) {
                why = "the actual value is not a number";
                return false;
            }
            // The actual value was checked just above; `wanted` was checked by parseExpect when
            // the line was loaded, and get would throw on anything but a number.
            const double x = actual.get<double>(), y = wanted.get<double>();
            if (op == Op::Lt)
                return x < y;
            if (op == Op::Gt)
                return x > y;
            // Adds the tolerance of ==, so a value a tiny step above the limit still counts as
            // equal. The strict operators have none, so 0.9999999 is both < 1 and == 1.
            if (op == Op::Le)
                return x <= y || numbersEqual(actual, wanted);
            return x >= y || numbersEqual(actual, wanted);
        }
        case Op::Lacks: {
            const bool has = holds(Op::Contains, actual, wanted, why);
            // Negating the result alone would let !contains pass on a number, which can't contain
            // anything. An explanation in `why` makes it fail as well.
            return why.empty() && !has;
        }
        case Op::Contains:
            if (actual.is_string()) {
                if (!wanted.is_string()) {
                    why = "a string can only contain a string";
                    return false;
                }
                return actual.get<std::string>().find(wanted.get<std::string>()) !=
                       std::string::npos;
            }
            // One matching element is enough. An empty array has none, so contains fails on it and
            // !contains holds.
            if (actual.is_array())
                return std::any_of(actual.begin(), actual.end(), [&](const nlohmann::json& e) {
                    return matchesElement(e, wanted);
                });
            if (actual.is_object()) {
                if (!wanted.is_string()) {
                    why = "an object contains keys, which are strings";
                    return false;
                }
                // For an object only the keys count; its values are not searched.
                return actual.contains(wanted.get<std::string>());
            }
            why = "contains needs a string, an array or an object";
            return false;
    }
    return false;
}

}  // namespace

Action parseExpect(Args& a, const Runner& runner) {
    const std::string pathText = a.word("PATH");
    std::vector<std::string> path = splitPath(pathText);
    for (const std::string& seg : path)
        if (seg.empty())
            a.fail("PATH '" + pathText + "' has an empty part (PATH splits on '.')");
    // The runner must already have its sections here, since the script's line is checked against
    // their names. Deeper parts of the path depend on the state at run time and are left to
    // resolve.
    if (!runner.hasDumpSection(path[0])) {
        std::string known;
        for (const std::string& n : runner.dumpSectionNames())
            known += (known.empty() ? "" : ", ") + n;
        a.fail("PATH must start with a dump section, found '" + path[0] + "' (sections: " + known +
               ")");
    }
    const std::string opWord = a.word("the operator");
    const OpName* found = std::find_if(std::begin(kOps), std::end(kOps),
                                       [&](const OpName& o) { return o.word == opWord; });
    if (found == std::end(kOps))
        a.fail("expected ==, !=, <, >, <=, >=, contains or !contains after PATH, found '" + opWord +
               "'");
    const Op op = found->op;
    const nlohmann::json wanted = parseValue(a);
    // Refused at load, so that holds can read VALUE as a number without testing it again.
    if ((op == Op::Lt || op == Op::Gt || op == Op::Le || op == Op::Ge) && !wanted.is_number())
        a.fail("'" + opWord + "' compares numbers; VALUE " +
               wanted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
               " is not a number");
    const std::string text = pathText + " " + opWord + " " +
                             wanted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    // For == the report shows the bare value, as in "expected: 2" above "actual:   1". Other
    // operators are put in front of it, as in "expected: < 2", because the value alone would
    // mislead.
    const std::string expected =
        op == Op::Eq
            ? wanted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
            : opWord + " " + wanted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    return [path, op, wanted, text, expected](Runner& r) {
        // A path that leads nowhere throws inside resolve, so it fails under every operator, !=
        // and !contains included.
        const nlohmann::json actual = resolve(r, path, text);
        std::string why;
        if (holds(op, actual, wanted, why))
            return;
        std::string msg = "expect " + text + " failed";
        if (!why.empty())
            msg += " (" + why + ")";
        msg += "\n  expected: " + expected + "\n  actual:   " + brief(actual);
        throw Failure(r.currentLine(), msg);
    };
}

}  // namespace headless
