#pragma once
// Debug lines. Every line is kept in memory so tests and the scenario runner
// can assert on them; echoing to stderr is optional.

#include <string>
#include <string_view>
#include <vector>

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

    const std::vector<LogLine>& lines() const { return lines_; }
    bool contains(std::string_view text) const;      // some line equals text
    std::size_t count(std::string_view text) const;  // lines equal to text
    void clear() { lines_.clear(); }
    void setEcho(bool echo) { echo_ = echo; }  // also print to stderr

  private:
    std::vector<LogLine> lines_;
    bool echo_ = false;
};

// The process-wide log, like the engine's console.
Log& logger();

inline void debugLog(std::string_view text) {
    logger().debug(text);
}

}  // namespace engine
