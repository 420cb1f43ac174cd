/*
 * Runs a five-star dialog: a click shows the submit button and repaints the row, and submitting
 * swaps the dialog for the thanks box and hands over to the gameplay handler. The row is redrawn
 * whole from one number.
 */
#include "game/gameplay/rate_system.h"

#include "engine/ui.h"
#include "game/gameplay/game_play_script_handler.h"

void RateSystem::describe(engine::ClassBuilder<RateSystem>& c) {
    c.op("starCliked", &RateSystem::starCliked);
    c.op("RateUsSubmit", &RateSystem::RateUsSubmit);
    c.field("starsRated", &RateSystem::starsRated);
    c.field("ClickedStar", &RateSystem::ClickedStar);
    c.field("UnclickedStar", &RateSystem::UnclickedStar);
}

void RateSystem::fillStars(int chosen) {
    engine::GameObject* row = Stars.get();
    if (!row)
        return;
    for (int i = 0; i < kStarCount; ++i) {
        engine::GameObject* star = row->child(static_cast<std::size_t>(i));
        engine::Image* image = star ? star->getComponent<engine::Image>() : nullptr;
        // With chosen = 3, children 0 to 2 get ClickedStar, 3 and 4 UnclickedStar.
        if (image)
            image->sprite = i < chosen ? ClickedStar : UnclickedStar;
    }
}

void RateSystem::onEnable() {
    starsRated = 0;
    fillStars(0);
}

void RateSystem::starCliked(int index) {
    if (engine::GameObject* submit = SubmitButton.get())
        submit->setActive(true);
    // The index counts from 1, so it serves directly as the number of stars to fill.
    starsRated = index;
    fillStars(index);
}

void RateSystem::RateUsSubmit() {
    if (engine::GameObject* box = RateUsBox.get())
        box->setActive(false);
    if (engine::GameObject* thanks = ThanksBox.get())
        thanks->setActive(true);
    if (GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get())
        gp->CompleteHandler();
}
