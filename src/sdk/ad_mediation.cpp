/*
 * Simulates ads as flags and clocks. A request is logged first, then changes state_, and advance()
 * moves the clocks and ends whatever has run its length. Interstitial cards and rewarded watches
 * keep separate clocks and may run together; a card ends silently, while a watch ends with a
 * notification. Requests never notify from inside their own call.
 */
#include "sdk/ad_mediation.h"

#include <algorithm>
#include <utility>

namespace sdk {

namespace {

constexpr const char* kService = "mediation";

// Frame times summed in floating point fall a hair short of round totals
// (180 frames of 1/60 s); without slack a 3 s watch would end a frame late.
constexpr double kTimeSlack = 1e-9;

// Written as a comparison so that NaN, for which every ordering test is false, falls through to 0
// just as -0.5 does.
double nonNegative(double seconds) {
    return seconds > 0.0 ? seconds : 0.0;
}

}  // namespace

AdMediation::AdMediation(CallLog& log) : log_(log) {}

void AdMediation::record(const char* op, nlohmann::json args) {
    log_.record(kService, op, std::move(args));
}

void AdMediation::initialize(bool consent) {
    record("initialize", nlohmann::json::array({consent}));
    state_.consent = consent;
    // Left for advance() to finish, so a handler subscribed after this call but before the next
    // frame is still told. If several calls come before that, the last consent stands.
    state_.initPending = true;
}

void AdMediation::showInterstitial(int placement) {
    record("showInterstitial", nlohmann::json::array({placement}));
    if (!state_.adsEnabled) {
        return;
    }
    state_.interstitialShowing = true;
    state_.interstitialPlacement = placement;
    // Copied at the start, which keeps a later setInterstitialSeconds() from changing a card
    // already up.
    state_.interstitialLength = state_.interstitialSeconds;
    state_.interstitialElapsed = 0.0;
}

int AdMediation::interstitialPlacement() const {
    return state_.interstitialShowing ? state_.interstitialPlacement : -1;
}

double AdMediation::interstitialRemaining() const {
    if (!state_.interstitialShowing) {
        return 0.0;
    }
    return std::max(0.0, state_.interstitialLength - state_.interstitialElapsed);
}

void AdMediation::showBanner(int placement) {
    record("showBanner", nlohmann::json::array({placement}));
    if (!state_.adsEnabled) {
        return;
    }
    state_.bannerShowing = true;
    state_.bannerPlacement = placement;
}

void AdMediation::hideBanner() {
    record("hideBanner");
    state_.bannerShowing = false;
}

void AdMediation::hideNativeAd() {
    record("hideNativeAd");
}

bool AdMediation::isRewardedVideoAvailable(int placement) {
    record("isRewardedVideoAvailable", nlohmann::json::array({placement}));
    return state_.rewardedAvailable;
}

void AdMediation::showRewardedVideo(int placement) {
    record("showRewardedVideo", nlohmann::json::array({placement}));
    // A second request during a watch leaves its placement and clock alone, so one notification
    // answers both.
    if (!state_.rewardedAvailable || state_.watching) {
        return;
    }
    state_.watching = true;
    // With ads off, watching is still set so the notification arrives, but no card shows:
    // rewardedPlacement() gives the placement while rewardedShowing() is false.
    state_.rewardedCardVisible = state_.adsEnabled;
    state_.rewardedPlacement = placement;
    // With ads off there is nothing to watch: done at the next advance().
    state_.watchLength = state_.adsEnabled ? state_.watchSeconds : 0.0;
    state_.watchElapsed = 0.0;
}

void AdMediation::loadRewardedVideo(int placement) {
    record("loadRewardedVideo", nlohmann::json::array({placement}));
}

double AdMediation::rewardedRemaining() const {
    if (!state_.watching) {
        return 0.0;
    }
    // The clamp matters after setAdsEnabled(false) cuts the length to 0 mid-watch: with 1.2 s
    // elapsed the difference would be -1.2.
    return std::max(0.0, state_.watchLength - state_.watchElapsed);
}

void AdMediation::setWatchSeconds(double seconds) {
    state_.watchSeconds = nonNegative(seconds);
}

void AdMediation::setInterstitialSeconds(double seconds) {
    state_.interstitialSeconds = nonNegative(seconds);
}

void AdMediation::setAdsEnabled(bool enabled) {
    state_.adsEnabled = enabled;
    if (enabled) {
        return;
    }
    state_.interstitialShowing = false;
    state_.bannerShowing = false;
    if (state_.watching) {
        state_.rewardedCardVisible = false;
        // The watch is shortened rather than cancelled, so advance() still raises its
        // notification. Turning ads back on before then does not restore the length.
        state_.watchLength = 0.0;
    }
}

void AdMediation::advance(double realSeconds) {
    const double dt = nonNegative(realSeconds);
    bool raiseInitialized = false;
    // Kept as locals because handlers may change state_: a watch started by an `initialized`
    // handler must not affect whether this frame's finished watch is reported.
    bool raiseRewarded = false;

    if (state_.initPending) {
        state_.initPending = false;
        state_.initialized = true;
        raiseInitialized = true;
    }
    if (state_.interstitialShowing) {
        state_.interstitialElapsed += dt;
        if (state_.interstitialElapsed >= state_.interstitialLength - kTimeSlack) {
            state_.interstitialShowing = false;
        }
    }
    if (state_.watching) {
        state_.watchElapsed += dt;
        // A zero-length watch ends even on a frame of 0 s, since 0 >= 0 - 1e-9.
        if (state_.watchElapsed >= state_.watchLength - kTimeSlack) {
            // Must be cleared before the raise, or a handler asking for another video would be
            // turned away by showRewardedVideo().
            state_.watching = false;
            state_.rewardedCardVisible = false;
            raiseRewarded = true;
        }
    }

    // Raised last so handlers see the finished state and may start new ads.
    if (raiseInitialized) {
        initialized.raise();
    }
    if (raiseRewarded) {
        rewardedVideoShown.raise();
    }
}

void AdMediation::raiseRewardedVideoShown() {
    // Ending the watch first keeps advance() from raising a second notification for it. The raise
    // happens even when no watch was running.
    state_.watching = false;
    state_.rewardedCardVisible = false;
    rewardedVideoShown.raise();
}

void AdMediation::reset() {
    rewardedVideoShown.clear();
    initialized.clear();
    rateUsAddress = kDefaultRateUsAddress;
    moreGamesAddress = kDefaultMoreGamesAddress;
    // Replacing the whole state also drops a pending initialisation or a running watch, so neither
    // completes later.
    state_ = State{};
}

}  // namespace sdk
