#pragma once
// The process-wide stand-in services, process-wide as the real SDKs are.

#include "sdk/ad_mediation.h"
#include "sdk/analytics.h"
#include "sdk/android_bridge.h"
#include "sdk/call_log.h"
#include "sdk/large_banner.h"

namespace sdk {

struct Services {
    Services() = default;
    // A copy's mediation and banner would still log into the original adLog.
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    CallLog adLog;
    AdMediation mediation{adLog};
    LargeBanner largeBanner{adLog};
    AnalyticsService analytics;
    AndroidBridge android;

    // Once per frame with the unscaled frame time.
    void advance(double realSeconds);
    // `--ads off` for every ad SDK at once.
    void setAdsEnabled(bool enabled);
    // Fresh state in place: every record, setting and subscription cleared.
    void reset();
};

// The process-wide instance; it lives until the process exits.
Services& services();
// Resets the process-wide instance in place, so references to it and its
// members stay valid. Safe to call from a notification handler.
void resetServices();

}  // namespace sdk
