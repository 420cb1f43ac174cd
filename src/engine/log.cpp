/*
 * Stores each line before echoing it to stderr; searches compare whole lines, and only against
 * those the store of recent lines still holds.
 */
#include "engine/log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

void Log::write(LogLevel level, std::string_view text) {
    lines_.push_back({level, std::string(text)});
    if (echo_) {
        static constexpr const char* kPrefix[] = {"", "warning: ", "error: "};
        // The view may lack a terminating zero, so its length goes in as the precision.
        std::fprintf(stderr, "%s%.*s\n", kPrefix[static_cast<int>(level)],
                     static_cast<int>(text.size()), text.data());
    }
}

bool Log::contains(std::string_view text) const {
    return count(text) > 0;
}

std::size_t Log::count(std::string_view text) const {
    return static_cast<std::size_t>(std::count_if(
        lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

Log& logger() {
    static Log log;
    return log;
}

}  // namespace engine
