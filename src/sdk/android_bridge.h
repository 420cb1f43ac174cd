#pragma once
// Stand-in for the engine's bridge to Android-side Java classes: only the
// utility class's static methods exist, and their effects are recorded.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/recent.h"

namespace sdk {

class AndroidBridge {
  public:
    static constexpr const char* kDefaultUtilityClassName = "com.vlr.plexovlrutils.Utills";

    // Known methods of the utility class: "showExitDialog" (no args) and
    // "showToast" (one string arg). An unknown class, unknown method or wrong
    // argument count returns false and only adds an entry to errors().
    bool callStatic(const std::string& className, const std::string& method,
                    const std::vector<std::string>& args = {});
    void setUtilityClassName(std::string name) { utilityClassName_ = std::move(name); }
    const std::string& utilityClassName() const { return utilityClassName_; }

    int exitDialogsShown() const { return exitDialogsShown_; }
    bool exitDialogShowing() const { return exitDialogShowing_; }
    void dismissExitDialog() { exitDialogShowing_ = false; }

    // The most recent toasts, errors and calls; older ones are only counted.
    const engine::Recent<std::string>& toasts() const { return toasts_; }
    const engine::Recent<std::string>& errors() const { return errors_; }
    // The successful calls in order: {"class","method","args"}.
    nlohmann::json calls() const;

    // Forgets records and dialog state; the class name stays.
    void clear();
    // Back to a freshly constructed state, class name included.
    void reset();

  private:
    std::string utilityClassName_ = kDefaultUtilityClassName;
    int exitDialogsShown_ = 0;
    bool exitDialogShowing_ = false;
    engine::Recent<std::string> toasts_;
    engine::Recent<std::string> errors_;
    engine::Recent<nlohmann::json> calls_;
};

}  // namespace sdk
