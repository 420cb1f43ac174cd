#include "sdk/services.h"

namespace sdk {

void Services::advance(double realSeconds) {
    mediation.advance(realSeconds);
}

void Services::setAdsEnabled(bool enabled) {
    mediation.setAdsEnabled(enabled);
    largeBanner.setAdsEnabled(enabled);
}

void Services::reset() {
    // In place, so mediation and largeBanner keep logging into this adLog.
    adLog.clear();
    mediation.reset();
    largeBanner.reset();
    analytics.reset();
    android.reset();
}

Services& services() {
    static Services instance;
    return instance;
}

void resetServices() {
    services().reset();
}

}  // namespace sdk
