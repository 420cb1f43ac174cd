#pragma once
// Values passed by name: operation arguments from buttons and the scenario
// runner, and public fields read or written through the class table.

#include <string>
#include <variant>

namespace engine {

using Value = std::variant<std::monostate, int, float, bool, std::string>;

std::string valueToString(const Value& v);

// Conversions used when an operation or field is reached by name. Return
// false when the value cannot stand for the wanted type (int 3 does stand
// for float 3.0; a string never stands for a number).
bool valueAs(const Value& v, int& out);
bool valueAs(const Value& v, float& out);
bool valueAs(const Value& v, bool& out);
bool valueAs(const Value& v, std::string& out);

}  // namespace engine
