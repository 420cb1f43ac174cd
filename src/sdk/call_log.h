#pragma once
// Ordered record of every request the game makes to the ad SDKs, so tests and
// the QA scenario runner can check what would have reached the real services.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/recent.h"

namespace sdk {

struct ServiceCall {
    std::string service;
    std::string op;
    nlohmann::json args;  // always a JSON array
};

class CallLog {
  public:
    // `args` must be a JSON array; anything else throws std::invalid_argument.
    void record(std::string service, std::string op, nlohmann::json args = nlohmann::json::array());
    // The most recent requests; older ones are only counted (dropped()).
    const engine::Recent<ServiceCall>& calls() const { return calls_; }
    // Array of {"service","op","args"} in call order.
    nlohmann::json toJson() const;
    void clear() { calls_.clear(); }

  private:
    engine::Recent<ServiceCall> calls_;
};

}  // namespace sdk
