#pragma once
// `expect PATH OP VALUE`: paths into the dump and how values compare.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace headless {

// PATH splits on '.': "prefs.totalCoins_Earned", "ads.0.op". A number picks an
// array element; a final "#" answers the size of an array, object or string.
std::vector<std::string> splitPath(std::string_view path);

// Numbers compare numerically (1 == 1.0; floats within a millionth, relative);
// everything else by type and value, arrays and objects element by element.
bool sameValue(const nlohmann::json& a, const nlohmann::json& b);

// Whether `element` of an array matches `wanted`: equal, or for objects every
// key of `wanted` present with a matching value (so {"op":"initialize"}
// matches a whole ad request).
bool matchesElement(const nlohmann::json& element, const nlohmann::json& wanted);

// Short text of a value for messages.
std::string brief(const nlohmann::json& v);

}  // namespace headless
