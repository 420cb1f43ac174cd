/*
 * Turns each event into JSON, appends it to a file if a path is set, then keeps its name and full
 * form in memory. The logEvent() overloads all pass through log(), where memory comes last so that
 * an event whose write throws is not remembered.
 */
#include "sdk/analytics.h"

#include <stdexcept>
#include <utility>

namespace sdk {

void AnalyticsService::logEvent(const std::string& name) {
    log({{"event", name}});
}

void AnalyticsService::logEvent(const std::string& name, const std::string& param, int value) {
    log({{"event", name}, {"param", param}, {"value", value}});
}

void AnalyticsService::logEvent(const std::string& name, const std::string& param,
                                const std::string& value) {
    log({{"event", name}, {"param", param}, {"value", value}});
}

void AnalyticsService::log(nlohmann::json event) {
    if (failing_) {
        throw std::runtime_error("analytics service unavailable");
    }
    if (!outputPath_.empty()) {
        // Dump first: a name that is not valid UTF-8 throws before anything is written.
        const std::string line = event.dump();
        if (!out_.is_open()) {
            // Clears error bits left by an earlier failed attempt, so this one starts fresh.
            out_.clear();
            out_.open(outputPath_, std::ios::out | std::ios::app);
            if (!out_.is_open()) {
                throw std::runtime_error("analytics output file cannot be opened: " + outputPath_);
            }
        }
        out_ << line << '\n';
        // Pushes the line out of the buffer now, so the check below catches a failure for this
        // event and not a later one.
        out_.flush();
        if (!out_) {
            // Once closed, the next event opens the file again and so retries.
            out_.close();
            throw std::runtime_error("analytics output file cannot be written: " + outputPath_);
        }
    }
    names_.push_back(event.at("event").get<std::string>());
    events_.push_back(std::move(event));
}

void AnalyticsService::setOutputFile(std::string path) {
    if (out_.is_open()) {
        // While the old file stayed open, log() would skip opening and keep writing to it.
        out_.close();
    }
    outputPath_ = std::move(path);
}

void AnalyticsService::clear() {
    names_.clear();
    events_.clear();
}

nlohmann::json AnalyticsService::events() const {
    nlohmann::json out = nlohmann::json::array();
    for (const nlohmann::json& event : events_)
        out.push_back(event);
    return out;
}

void AnalyticsService::reset() {
    clear();
    setOutputFile("");
    failing_ = false;
}

}  // namespace sdk
