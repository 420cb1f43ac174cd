/*
 * Turns a variant value into text for messages, or into a requested type for calls by name. A
 * refused conversion returns false and leaves the output untouched.
 */
#include "engine/value.h"

#include <sstream>

namespace engine {

std::string valueToString(const Value& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "none"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float f) const {
            // A stream prints 0.5 as 0.5, where std::to_string would give 0.500000.
            std::ostringstream s;
            s << f;
            return s.str();
        }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, v);
}

bool valueAs(const Value& v, int& out) {
    if (auto* i = std::get_if<int>(&v)) {
        out = *i;
        return true;
    }
    return false;
}

bool valueAs(const Value& v, float& out) {
    if (auto* f = std::get_if<float>(&v)) {
        out = *f;
        return true;
    }
    // The one conversion between types. The reverse is refused, so 2.0f does not pass as an int,
    // and ints beyond 16777216 may round.
    if (auto* i = std::get_if<int>(&v)) {
        out = static_cast<float>(*i);
        return true;
    }
    return false;
}

bool valueAs(const Value& v, bool& out) {
    if (auto* b = std::get_if<bool>(&v)) {
        out = *b;
        return true;
    }
    return false;
}

bool valueAs(const Value& v, std::string& out) {
    if (auto* s = std::get_if<std::string>(&v)) {
        out = *s;
        return true;
    }
    return false;
}

}  // namespace engine
