#pragma once
// JSON forms of engine values for the runner's dump.

#include <nlohmann/json.hpp>

#include "engine/prefs/preferences.h"
#include "engine/value.h"

namespace headless {

// A float as the shortest decimal that reads back as the same float, so a
// stored 0.3f dumps as 0.3 rather than 0.30000001192092896.
nlohmann::json floatJson(float f);
// Clock readings rounded to nanoseconds: sums of 1/60 print cleanly.
nlohmann::json secondsJson(double seconds);
nlohmann::json valueJson(const engine::Value& v);
nlohmann::json prefJson(const engine::PrefValue& v);

}  // namespace headless
