#pragma once
// Desktop stand-in for the ad-mediation SDK. Requests are recorded in a
// CallLog; ads are simulated as on-screen state that a front end can draw,
// timed in unscaled real seconds by advance(). Single-threaded: call from the
// thread that runs the frame loop.

#include <string>

#include "sdk/call_log.h"
#include "sdk/notification.h"

namespace sdk {

class AdMediation {
  public:
    static constexpr double kDefaultWatchSeconds = 3.0;
    static constexpr double kDefaultInterstitialSeconds = 3.0;
    static constexpr const char* kDefaultRateUsAddress =
        "https://play.google.com/store/apps/details?id=";
    static constexpr const char* kDefaultMoreGamesAddress =
        "https://play.google.com/store/apps/developer?id=StuntRun";

    explicit AdMediation(CallLog& log);

    // Records ("mediation","initialize",[consent]). Initialisation completes
    // on the next advance(): isInitialized() turns true, then `initialized`
    // is raised. Calls before that completion share one notification.
    void initialize(bool consent);

    // Records; shows an interstitial card for interstitialSeconds (replacing
    // any card on screen). interstitialPlacement() is -1 when none is shown.
    void showInterstitial(int placement);
    bool interstitialShowing() const { return state_.interstitialShowing; }
    int interstitialPlacement() const;
    double interstitialRemaining() const;

    void showBanner(int placement);
    void hideBanner();
    bool bannerShowing() const { return state_.bannerShowing; }
    int bannerPlacement() const { return state_.bannerShowing ? state_.bannerPlacement : -1; }
    void hideNativeAd();

    // Records; answers rewardedAvailable().
    bool isRewardedVideoAvailable(int placement);
    // Records. When no video is available nothing is shown and nothing is
    // raised. Otherwise a watch of watchSeconds starts (none if one is
    // already running) and rewardedVideoShown is raised once it completes.
    void showRewardedVideo(int placement);
    void loadRewardedVideo(int placement);
    bool rewardedShowing() const { return state_.watching && state_.rewardedCardVisible; }
    int rewardedPlacement() const { return state_.watching ? state_.rewardedPlacement : -1; }
    double rewardedRemaining() const;

    // Desktop settings; not requests, so not recorded.
    void setRewardedAvailable(bool available) { state_.rewardedAvailable = available; }
    bool rewardedAvailable() const { return state_.rewardedAvailable; }
    // Negative or NaN counts as 0. Applies to watches/cards started later.
    void setWatchSeconds(double seconds);
    void setInterstitialSeconds(double seconds);
    double watchSeconds() const { return state_.watchSeconds; }
    double interstitialSeconds() const { return state_.interstitialSeconds; }
    // Off: requests are still recorded but no card is shown, and a rewarded
    // video completes at the next advance(). Switching off removes cards on
    // screen and lets a running watch complete at the next advance().
    void setAdsEnabled(bool enabled);
    bool adsEnabled() const { return state_.adsEnabled; }

    // Once per frame with the unscaled frame time; negative or NaN counts as 0.
    // Notifications are raised after the state is updated.
    void advance(double realSeconds);

    // QA tool: ends any watch, then raises rewardedVideoShown now.
    void raiseRewardedVideoShown();

    bool initializedWithConsent() const { return state_.consent; }
    bool isInitialized() const { return state_.initialized; }

    // Back to a freshly constructed state: settings, subscriptions and
    // addresses included. The CallLog is left alone (its owner clears it).
    void reset();

    Notification rewardedVideoShown;
    Notification initialized;
    std::string rateUsAddress = kDefaultRateUsAddress;
    std::string moreGamesAddress = kDefaultMoreGamesAddress;

  private:
    struct State {
        bool adsEnabled = true;
        bool rewardedAvailable = true;
        double watchSeconds = kDefaultWatchSeconds;
        double interstitialSeconds = kDefaultInterstitialSeconds;

        bool initPending = false;
        bool initialized = false;
        bool consent = false;

        bool interstitialShowing = false;
        int interstitialPlacement = -1;
        double interstitialLength = 0.0;
        double interstitialElapsed = 0.0;

        bool bannerShowing = false;
        int bannerPlacement = -1;

        bool watching = false;
        bool rewardedCardVisible = false;
        int rewardedPlacement = -1;
        double watchLength = 0.0;
        double watchElapsed = 0.0;
    };

    void record(const char* op, nlohmann::json args = nlohmann::json::array());

    CallLog& log_;
    State state_;
};

}  // namespace sdk
