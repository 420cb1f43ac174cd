#pragma once
// Starts the advertising services, first asking the player for consent when
// the question has never been answered. The first child of this behaviour's
// object is the consent dialog; its controls call Yes, No, openPrivacyPolicy
// and openTermPolicy.

#include <string>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"

class ConsentScript : public engine::Behaviour {
    STUNT_BEHAVIOUR(ConsentScript)

    static constexpr const char* kDefaultPrivacyPolicyLink =
        "https://www.stuntrun.example/privacy-policy/";

    std::string PrivacyPolicyLink;  // scene value; empty = TempPrivacyPolicyLink
    std::string TempPrivacyPolicyLink = kDefaultPrivacyPolicyLink;
    std::string TermConditionsLink;
    engine::Ref<engine::GameObject> dilog;  // the dialog, set before the first frame

    // Answered before: starts the services with the stored answer. Otherwise
    // shows the dialog and waits for the player.
    void start() override;

    void Yes();
    void No();
    // Subscribes OnPlexoInitialized for as long as this behaviour lives,
    // starts the ad-mediation service with `consent`, hands the same flag to
    // the large banner and lets the ad requests held until now go out.
    void InitilizedSDKs(bool consent);
    // The ad service has started: fetch a rewarded video for placement 4.
    void OnPlexoInitialized();
    void openPrivacyPolicy();
    void openTermPolicy();

  private:
    void answer(bool consent);
    void showDialog(bool shown);

    engine::Subscription initialized_;
};
