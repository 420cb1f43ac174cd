/*
 * Logs each banner request, then mirrors it in fields that the getters read; setAdsEnabled and
 * reset touch only those fields.
 */
#include "sdk/large_banner.h"

namespace sdk {

namespace {
constexpr const char* kService = "bigbanner";
}

void LargeBanner::showLargeBanner(int width, int height, int posX, int posY) {
    log_.record(kService, "showLargeBanner", nlohmann::json::array({width, height, posX, posY}));
    width_ = width;
    height_ = height;
    posX_ = posX;
    posY_ = posY;
    // With ads off the request is still logged and its geometry kept. Turning ads on later shows
    // nothing until the next show request.
    showing_ = adsEnabled_;
}

void LargeBanner::hideBigBanner() {
    log_.record(kService, "hideBigBanner");
    showing_ = false;
}

void LargeBanner::setConsent(bool consent) {
    log_.record(kService, "setConsent", nlohmann::json::array({consent}));
    consent_ = consent;
}

void LargeBanner::setAdsEnabled(bool enabled) {
    adsEnabled_ = enabled;
    if (!enabled) {
        showing_ = false;
    }
}

void LargeBanner::reset() {
    adsEnabled_ = true;
    showing_ = false;
    consent_ = false;
    width_ = 0;
    height_ = 0;
    posX_ = 0;
    posY_ = 0;
}

}  // namespace sdk
