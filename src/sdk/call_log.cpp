/*
 * Keeps ad requests in call order and turns them into JSON on demand.
 */
#include "sdk/call_log.h"

#include <stdexcept>
#include <utility>

namespace sdk {

void CallLog::record(std::string service, std::string op, nlohmann::json args) {
    // Checked before anything is stored, so a rejected call leaves the log unchanged.
    if (!args.is_array()) {
        throw std::invalid_argument("CallLog::record: args of " + service + "." + op +
                                    " must be a JSON array");
    }
    calls_.push_back(ServiceCall{std::move(service), std::move(op), std::move(args)});
}

nlohmann::json CallLog::toJson() const {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& call : calls_) {
        // Each inner pair starts with a string, so nlohmann builds an object here.
        out.push_back({{"service", call.service}, {"op", call.op}, {"args", call.args}});
    }
    return out;
}

}  // namespace sdk
