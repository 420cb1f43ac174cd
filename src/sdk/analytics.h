#pragma once
// Desktop stand-in for the analytics SDK: keeps every event in memory and can
// append them as JSON lines to a file for the QA scenario runner.

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/recent.h"

namespace sdk {

class AnalyticsService {
  public:
    // Each throws std::runtime_error when failing or when the output file
    // cannot be opened or written; such an event is not recorded.
    void logEvent(const std::string& name);
    void logEvent(const std::string& name, const std::string& param, int value);
    void logEvent(const std::string& name, const std::string& param, const std::string& value);

    void setFailing(bool failing) { failing_ = failing; }
    bool failing() const { return failing_; }
    // "" = no file. Events are appended, one JSON object per line, flushed
    // per line. The file is opened at the next logEvent.
    void setOutputFile(std::string path);
    const std::string& outputFile() const { return outputPath_; }

    // The most recent events (older ones are counted by eventNames().dropped()).
    const engine::Recent<std::string>& eventNames() const { return names_; }
    nlohmann::json events() const;
    // Forgets recorded events; settings stay.
    void clear();
    // Back to a freshly constructed state, settings included.
    void reset();

  private:
    void log(nlohmann::json event);

    bool failing_ = false;
    std::string outputPath_;
    std::ofstream out_;
    engine::Recent<std::string> names_;
    engine::Recent<nlohmann::json> events_;
};

}  // namespace sdk
