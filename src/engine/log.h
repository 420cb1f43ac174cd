#pragma once
// Debug lines. The most recent lines are kept in memory (the rest counted)
// so tests and the scenario runner can assert on them; echoing to stderr is
// optional.

#include <string>
#include <string_view>
#include <vector>

#include "engine/recent.h"

namespace engine {

enum class LogLevel { Debug, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    void debug(std::string_view text) { write(LogLevel::Debug, text); }
    void warning(std::string_view text) { write(LogLevel::Warning, text); }
    void error(std::string_view text) { write(LogLevel::Error, text); }
    void write(LogLevel level, std::string_view text);

    const Recent<LogLine>& lines() const { return lines_; }
    bool contains(std::string_view text) const;      // some line equals text
    std::size_t count(std::string_view text) const;  // lines equal to text
    void clear() { lines_.clear(); }
    void setEcho(bool echo) { echo_ = echo; }  // also print to stderr

  private:
    Recent<LogLine> lines_;
    bool echo_ = false;
};

// The process-wide log, like the engine's console.
Log& logger();

inline void debugLog(std::string_view text) {
    logger().debug(text);
}

}  // namespace engine
