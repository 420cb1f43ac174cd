/*
 * Turns the game's ad, store and mail requests into calls on the mediation, large-banner, Android
 * and device services. Each ad call first passes mayRequest(), which reads the stored consent
 * answer and turns the call away while there is none. A banner turned away this way sets
 * bannerHeld, and releaseHeldRequests() shows it once the answer is stored. The counter, the held
 * flag and the Android class name are static, so they are shared by all callers and outlive a
 * scene.
 */
#include "game/services/ads_utility.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/core/pref_keys.h"
#include "sdk/services.h"

namespace {

// Needs a current engine, unlike consentAnswered(), which copes without one.
engine::Device& device() {
    return engine::Engine::current().device();
}

// Truncates toward zero; out-of-range values stop at the int limits.
int truncToInt(double v) {
    // NaN fails both comparisons below and would reach the cast, where converting it to int is
    // undefined behaviour.
    if (std::isnan(v))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double to int is
    // undefined. In range, 3.9 gives 3 and -3.9 gives -3.
    if (v >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Reads fullClassName at each call, so a changed name applies from the next call on.
void callUtility(const char* method, const std::vector<std::string>& args = {}) {
    sdk::services().android.callStatic(AdsUtility::fullClassName, method, args);
}

// False, with a debug line, while requests wait for the consent answer.
bool mayRequest(std::string_view what) {
    if (AdsUtility::consentAnswered())
        return true;
    AdsUtility::log("AdsUtility: " + std::string(what) + " held until the consent answer");
    return false;
}

}  // namespace

void AdsUtility::describe(engine::StaticClassBuilder& c) {
    c.op("showAd", &AdsUtility::showAd);
    c.op("showExitAd", &AdsUtility::showExitAd);
    c.op("showBanner", &AdsUtility::showBanner);
    c.op("hideBanner", &AdsUtility::hideBanner);
    c.op("showBigBanner", &AdsUtility::showBigBanner);
    c.op("hideBigBanner", &AdsUtility::hideBigBanner);
    c.op("showRewardedVideo", &AdsUtility::showRewardedVideo);
    c.op("openRateApp", &AdsUtility::openRateApp);
    c.op("sendFeedbackEmail", &AdsUtility::sendFeedbackEmail);
    // Wrapped because the registered operation takes a std::string while the method takes a
    // string_view; log below is wrapped for the same reason.
    c.op(
        "MyEscapeURL", +[](const std::string& url) { return MyEscapeURL(url); });
    c.op(
        "log", +[](const std::string& msg) { log(msg); });
    c.op("hideNativeAd", &AdsUtility::hideNativeAd);
    c.op("consentAnswered", &AdsUtility::consentAnswered);
}

bool AdsUtility::consentAnswered() {
    // Without a current engine the answer counts as not given. A refusal opens this gate too,
    // because it asks whether the player answered and not what the answer was.
    return engine::Engine::hasCurrent() &&
           engine::Engine::current().prefs().getInt(keys::ConsentAccepted, 0) != 0;
}

void AdsUtility::releaseHeldRequests() {
    if (!consentAnswered() || !bannerHeld)
        return;
    // Cleared before the call, so a banner that is turned away again can set the flag anew without
    // it being wiped afterwards.
    bannerHeld = false;
    showBanner();
}

void AdsUtility::showAd(int index) {
    if (!mayRequest("interstitial " + std::to_string(index)))
        return;
    // Counted after the consent check, so requests turned away do not bring the forced placement
    // closer. Three calls with index 5 ask for placements 5, 5 and 0, and the counter is then back
    // at 0.
    ++ad_Counter;
    if (ad_Counter == 3) {
        sdk::services().mediation.showInterstitial(kForcedInterstitialPlacement);
        ad_Counter = 0;
    } else {
        sdk::services().mediation.showInterstitial(index);
    }
}

void AdsUtility::showExitAd() {
    if (!mayRequest("exit ad"))
        return;
    callUtility("showExitDialog");
    // Asks for placement 0 whichever branch showAd() takes, but still advances the shared counter.
    showAd(0);
}

void AdsUtility::showBanner() {
    if (!mayRequest("banner")) {
        bannerHeld = true;
        return;
    }
    sdk::services().mediation.showBanner(kBannerPlacement);
}

void AdsUtility::hideBanner() {
    log("AdsUtility: hideBanner");
    // Cleared before the consent check. Otherwise a banner requested and then hidden ahead of the
    // answer would still appear when the held requests are released.
    bannerHeld = false;
    if (mayRequest("hide banner"))
        sdk::services().mediation.hideBanner();
}

void AdsUtility::hideNativeAd() {
    if (mayRequest("hide native ad"))
        sdk::services().mediation.hideNativeAd();
}

void AdsUtility::showBigBanner(BigBannerPosition bigBannerPosition) {
    if (!mayRequest("big banner"))
        return;
    // The check that follows is written as a negation so that NaN falls back to the baseline as
    // well as zero and negative values.
    float dpi = device().dpi;
    // Some devices report no density: count them as the 160 dpi baseline, not a division by zero.
    if (!(dpi > 0.0f))
        dpi = 160.0f;
    // Converts pixels to density-independent units. A 1920 x 1080 screen at 320 dpi has 2 pixels
    // per unit, so it measures 960 x 540 and the banner is 320 wide and 270 high.
    const float pixelsPerUnit = dpi / 160.0f;
    const int screenH = truncToInt(static_cast<float>(device().screenHeight) / pixelsPerUnit);
    const int screenW = truncToInt(static_cast<float>(device().screenWidth) / pixelsPerUnit);
    const int bannerH = truncToInt(static_cast<float>(screenH) * 0.5f);
    const int bannerW = truncToInt(screenW / 3.0);

    int posX = 0;
    int posY = 0;
    // On that 960 x 540 screen, posY is 270 - 135 = 135 for both sides, and posX is 48 for Left
    // and 960 - 48 - 320 = 592 for Right. A value outside the enum matches no case and leaves the
    // position at 0, 0.
    switch (bigBannerPosition) {
        case BigBannerPosition::Left:
            posX = screenW / 20;
            posY = screenH / 2 - bannerH / 2;
            break;
        case BigBannerPosition::Right:
            posX = screenW - screenW / 20 - bannerW;
            posY = screenH / 2 - bannerH / 2;
            break;
    }
    sdk::services().largeBanner.showLargeBanner(bannerW, bannerH, posX, posY);
}

void AdsUtility::hideBigBanner() {
    log("AdsUtility: hideBigBanner");
    if (mayRequest("hide big banner"))
        sdk::services().largeBanner.hideBigBanner();
}

void AdsUtility::showRewardedVideo() {
    log("Rewarded Button Clicked... showRewardedVideo");
    if (!mayRequest("rewarded video")) {
        // The player still hears why nothing plays.
        callUtility("showToast", {kNoVideoToast});
        return;
    }
    sdk::AdMediation& mediation = sdk::services().mediation;
    if (mediation.isRewardedVideoAvailable(kRewardedPlacement)) {
        mediation.showRewardedVideo(kRewardedPlacement);
        // Asks for the next video right after showing this one, so that a later click can find one
        // ready.
        mediation.loadRewardedVideo(kRewardedPlacement);
        log("Rewarded Button Clicked... IsRewardedVideoAvailable 4");
    } else {
        // This click only starts the fetch; nothing plays when it finishes, and the player has to
        // ask again.
        mediation.loadRewardedVideo(kRewardedPlacement);
        log("Rewarded Button Clicked... NotRewardedVideoAvailable 4");
        callUtility("showToast", {kNoVideoToast});
    }
}

void AdsUtility::openRateApp() {
    // Not held for consent, as it opens a page and requests no ad. The package id is appended
    // directly, so rateUsAddress has to end where the id belongs.
    device().openURL(sdk::services().mediation.rateUsAddress + device().packageId);
}

void AdsUtility::sendFeedbackEmail(const std::string& supportEmail) {
    // Holds spaces and a colon, and the product name may hold "&", so it is escaped below before
    // it joins the query.
    const std::string subject =
        "Issues With: " + device().productName + " Platform: " + device().platformName;
    const std::string body = "Please Type Your Feedback Below";
    // Links go out through the device only, as one argument; no shell ever sees them.
    device().openURL("mailto:" + supportEmail + "?subject=" + MyEscapeURL(subject) +
                     "&body=" + MyEscapeURL(body));
}

std::string AdsUtility::MyEscapeURL(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Form encoding: letters, digits and "-_.*" stay, a space becomes "+",
    // every other byte becomes %XX.
    std::string form;
    // Three output characters per input byte is the worst case, so the string never has to grow.
    form.reserve(url.size() * 3);
    for (const char ch : url) {
        // Plain char may be signed, and a byte such as 0xC3 would then be negative and index
        // outside kHex. As unsigned it splits into 12 and 3, giving "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '*') {
            form += ch;
        } else if (c == ' ') {
            form += '+';
        } else {
            form += '%';
            form += kHex[c >> 4];
            form += kHex[c & 0x0F];
        }
    }
    // Mail clients read "+" literally; an input "+" is already %2B here.
    std::string out;
    out.reserve(form.size());
    // The second pass can replace each "+" blindly, since at this point it can only stand for a
    // space. "a b+c" becomes "a+b%2Bc" and then "a%20b%2Bc".
    for (const char ch : form) {
        if (ch == '+')
            out += "%20";
        else
            out += ch;
    }
    return out;
}

void AdsUtility::log(std::string_view msg) {
    engine::logger().debug(msg);
}

// Static fields survive a new engine in the same process, so a simulated restart has to reset them
// by hand. A field added to the class belongs here too.
void AdsUtility::resetForNewProcess() {
    fullClassName = kDefaultFullClassName;
    ad_Counter = 0;
    bannerHeld = false;
}
