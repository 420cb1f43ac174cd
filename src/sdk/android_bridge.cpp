/*
 * Simulates static method calls made by name. callStatic() checks the class, the method and the
 * argument count in that order; the first mismatch adds a message to errors_ and returns false, so
 * a rejected call has no effect and never reaches calls_.
 */
#include "sdk/android_bridge.h"

namespace sdk {

namespace {

struct StaticMethod {
    const char* name;
    std::size_t argCount;
};

// A new row also needs its own branch in callStatic(), which treats every method other than
// showExitDialog as a toast.
constexpr StaticMethod kUtilityMethods[] = {{"showExitDialog", 0}, {"showToast", 1}};

}  // namespace

bool AndroidBridge::callStatic(const std::string& className, const std::string& method,
                               const std::vector<std::string>& args) {
    if (className != utilityClassName_) {
        errors_.push_back("unknown class: " + className);
        return false;
    }
    const StaticMethod* found = nullptr;
    for (const auto& candidate : kUtilityMethods) {
        if (method == candidate.name) {
            found = &candidate;
        }
    }
    if (found == nullptr) {
        errors_.push_back("unknown method: " + className + "." + method);
        return false;
    }
    if (args.size() != found->argCount) {
        errors_.push_back("wrong argument count for " + className + "." + method + ": expected " +
                          std::to_string(found->argCount) + ", got " + std::to_string(args.size()));
        return false;
    }

    if (method == "showExitDialog") {
        ++exitDialogsShown_;
        exitDialogShowing_ = true;
    } else {
        // front() is valid here because the count check has already required exactly one argument.
        toasts_.push_back(args.front());
    }
    calls_.push_back({{"class", className}, {"method", method}, {"args", args}});
    return true;
}

nlohmann::json AndroidBridge::calls() const {
    nlohmann::json out = nlohmann::json::array();
    for (const nlohmann::json& call : calls_)
        out.push_back(call);
    return out;
}

void AndroidBridge::clear() {
    exitDialogsShown_ = 0;
    exitDialogShowing_ = false;
    toasts_.clear();
    errors_.clear();
    calls_.clear();
}

void AndroidBridge::reset() {
    // clear() keeps the configured class name, so it is restored separately.
    clear();
    utilityClassName_ = kDefaultUtilityClassName;
}

}  // namespace sdk
