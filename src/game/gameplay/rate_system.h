#pragma once
// The star-rating dialog offered after level 3. The rating is not sent or
// kept; submitting shows thanks and carries on with the completion dialog.
//
// Scene wiring: five star buttons bound to starCliked with 1..5, the submit
// button to RateUsSubmit; SubmitButton starts hidden so a star must be chosen.

#include <string>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"

class RateSystem : public engine::Behaviour {
    STUNT_BEHAVIOUR(RateSystem)

    std::string ClickedStar;    // sprite of a chosen star
    std::string UnclickedStar;  // sprite of an unchosen star
    int starsRated = 0;
    engine::Ref<engine::GameObject> Stars;  // children 0..4 carry the star images
    engine::Ref<engine::GameObject> RateUsBox;
    engine::Ref<engine::GameObject> ThanksBox;
    engine::Ref<engine::GameObject> SubmitButton;

    static constexpr int kStarCount = 5;

    void onEnable() override;  // every showing starts with no star chosen
    void starCliked(int index);
    void RateUsSubmit();

  private:
    void fillStars(int chosen);
};
