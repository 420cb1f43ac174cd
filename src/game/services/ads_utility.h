#pragma once
// The one place the game asks for advertisements and its store and mail
// links. Forwards to the ad-mediation and large-banner services and the
// Android utility class; adds the every-third-interstitial rule and the big
// banner's geometry.

#include <string>
#include <string_view>

#include "engine/reflect.h"

class AdsUtility {
  public:
    static constexpr std::string_view kTypeName = "AdsUtility";
    static void describe(engine::StaticClassBuilder& c);  // its operations, by name

    enum class BigBannerPosition : int { Left = 0, Right = 1 };

    static constexpr int kRewardedPlacement = 4;
    static constexpr int kBannerPlacement = 0;
    static constexpr int kForcedInterstitialPlacement = 0;
    static constexpr const char* kNoVideoToast = "No Video is Availble, Please Try Later.";

    // Android-side utility class reached through the bridge.
    static constexpr const char* kDefaultFullClassName = "com.vlr.plexovlrutils.Utills";
    static inline std::string fullClassName = kDefaultFullClassName;
    // Interstitial requests since the last forced placement-0 request; memory only.
    static inline int ad_Counter = 0;
    // A banner was asked for while requests were held; shown on release.
    static inline bool bannerHeld = false;

    // Advertising waits for the player's consent answer: until it is stored
    // ("ConsentAccepted"), no request of any kind reaches the ad services.
    // Held requests are dropped with a debug line, except the banner, which
    // is remembered (and forgotten again by hideBanner) and shown once the
    // consent gate has started the services.
    static bool consentAnswered();
    static void releaseHeldRequests();

    // Interstitial for `index`, except every third request asks for placement 0.
    static void showAd(int index);
    // Native exit dialog, then showAd(0).
    static void showExitAd();
    static void showBanner();  // placement 0
    static void hideBanner();
    // Half the screen high, a third wide, vertically centred, one twentieth of
    // the width from the chosen edge; density-independent units.
    static void showBigBanner(BigBannerPosition bigBannerPosition);
    static void hideBigBanner();
    // Shows a video for placement 4 when one is ready, else fetches one and
    // tells the player by toast. Never pays: that is the shown notification's job.
    static void showRewardedVideo();
    // The store's page of this application.
    static void openRateApp();
    // A new mail to supportEmail with a prepared subject and body.
    static void sendFeedbackEmail(const std::string& supportEmail);
    // Form-encodes `url` (UTF-8 bytes, %XX upper case) with spaces as "%20";
    // the result never holds "+".
    static std::string MyEscapeURL(std::string_view url);
    static void hideNativeAd();             // native ad 0
    static void log(std::string_view msg);  // a debug line

    // Puts every field back to its default, as a fresh process would see them.
    static void resetForNewProcess();
};
