/*
 * Decides at scene start whether the ad services can start straight away or the player must be
 * asked first. Both ways meet in InitilizedSDKs(): start() calls it with the stored answer, while
 * Yes() and No() go through answer(), which stores the choice first. When the mediation service
 * reports that it is ready, OnPlexoInitialized() fetches the first rewarded video.
 */
#include "game/services/consent_script.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "game/core/pref_keys.h"
#include "game/services/ads_utility.h"
#include "sdk/services.h"

void ConsentScript::describe(engine::ClassBuilder<ConsentScript>& c) {
    c.op("Yes", &ConsentScript::Yes);
    c.op("No", &ConsentScript::No);
    c.op("InitilizedSDKs", &ConsentScript::InitilizedSDKs);
    c.op("OnPlexoInitialized", &ConsentScript::OnPlexoInitialized);
    c.op("openPrivacyPolicy", &ConsentScript::openPrivacyPolicy);
    c.op("openTermPolicy", &ConsentScript::openTermPolicy);
    c.field("PrivacyPolicyLink", &ConsentScript::PrivacyPolicyLink);
    c.field("TempPrivacyPolicyLink", &ConsentScript::TempPrivacyPolicyLink);
    c.field("TermConditionsLink", &ConsentScript::TermConditionsLink);
}

void ConsentScript::showDialog(bool shown) {
    // Tolerates a missing dialog, so start() can log the error and still start the services for a
    // player who has already answered.
    if (engine::GameObject* d = dilog.get())
        d->setActive(shown);
}

void ConsentScript::start() {
    dilog = gameObject().child(0);
    if (!dilog)
        engine::logger().error("ConsentScript on " + gameObject().name +
                               ": the consent dialog (first child) is missing");

    engine::PreferencesStore& prefs = engine().prefs();
    // When an answer is recorded without a stored choice, the default of 1 below treats it as
    // consent.
    if (prefs.getInt(keys::ConsentAccepted, 0) != 0) {
        // "ConsentAccepted" only says the player answered; the answer itself keeps a refusal.
        InitilizedSDKs(prefs.getInt(keys::ConsentGranted, 1) != 0);
        showDialog(false);
        return;
    }
    if (PrivacyPolicyLink.empty())
        PrivacyPolicyLink = TempPrivacyPolicyLink;
    showDialog(true);
}

void ConsentScript::answer(bool consent) {
    engine::PreferencesStore& prefs = engine().prefs();
    // Both values must be stored before InitilizedSDKs() runs. It ends by releasing held requests,
    // and that step reads ConsentAccepted; stored later, a held banner would stay held.
    prefs.setInt(keys::ConsentAccepted, 1);
    prefs.setInt(keys::ConsentGranted, consent ? 1 : 0);
    InitilizedSDKs(consent);
    showDialog(false);
}

void ConsentScript::Yes() {
    answer(true);
}

void ConsentScript::No() {
    answer(false);
}

void ConsentScript::InitilizedSDKs(bool consent) {
    sdk::Services& s = sdk::services();
    // One subscription, ending with this behaviour: a later start replaces
    // it, and a scene load leaves none behind.
    initialized_ = s.mediation.initialized.subscribe([this] { OnPlexoInitialized(); });
    // Runs after the subscription above, so a ready signal raised during this call is not missed.
    // A refusal starts the service as well, with the flag false.
    s.mediation.initialize(consent);
    s.largeBanner.setConsent(consent);
    // Requests held until the answer was stored may go out now.
    AdsUtility::releaseHeldRequests();
}

void ConsentScript::OnPlexoInitialized() {
    // Fetched ahead of time so that AdsUtility::showRewardedVideo() can find a video ready on the
    // first click.
    sdk::services().mediation.loadRewardedVideo(AdsUtility::kRewardedPlacement);
}

void ConsentScript::openPrivacyPolicy() {
    // With no link, the player gets a notice instead of a button that seems dead.
    if (PrivacyPolicyLink.empty()) {
        engine::logger().debug("ConsentScript: PrivacyPolicyLink is empty; nothing to open");
        engine().device().showNotice(std::string(engine::kLinkNotOpenedNotice));
        return;
    }
    engine().device().openURL(PrivacyPolicyLink);
}

void ConsentScript::openTermPolicy() {
    // Unlike the privacy link, this one has no default to fall back on, so an empty scene value
    // ends here.
    if (TermConditionsLink.empty()) {
        engine::logger().debug("ConsentScript: TermConditionsLink is empty; nothing to open");
        engine().device().showNotice(std::string(engine::kLinkNotOpenedNotice));
        return;
    }
    engine().device().openURL(TermConditionsLink);
}
