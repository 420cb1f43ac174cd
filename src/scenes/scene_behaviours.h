#pragma once
// The scenes' own small pieces of behaviour: what a scene needs that the
// game's classes leave to scene configuration.

#include <functional>

#include "engine/engine.h"
#include "engine/render.h"
#include "engine/ui.h"

namespace scenes {

// Shows and hides its own object, for buttons that open or close a dialog
// no game operation opens or closes (a binding may target an inactive
// object).
class PanelSwitch : public engine::Behaviour {
    STUNT_BEHAVIOUR(PanelSwitch)

    void show();
    void hide();
};

// What its object holds beyond what it was made with, built when the object
// is first switched on (a level not played, a ghost's look): a scene pays
// nothing for the parts a run never shows. Put it first on its object, so
// that its creation handler runs before any other there; what `build` makes
// is woken once all of it is made.
class BuiltWhenShown : public engine::Behaviour {
    STUNT_BEHAVIOUR(BuiltWhenShown)

    std::function<void(engine::Engine&, engine::GameObject&)> build;

    void awake() override;
};

// A door: the engine's Animation carries clips but moves nothing, so this
// slides the door's panel up by `lift` metres over the length of the clip
// once the Animation on the same object has been played (the trigger handler
// plays it when it switches the component on).
class DoorMotion : public engine::Behaviour {
    STUNT_BEHAVIOUR(DoorMotion)

    engine::Ref<engine::GameObject> panel;  // moved in its parent's frame
    float lift = 4.0f;                      // m
    float closedY = 0.0f;                   // the panel's local height while closed

    void update() override;
    float openFraction() const { return fraction_; }

  private:
    double openedAt_ = -1.0;  // game time of the first frame seen open
    float fraction_ = 0.0f;
};

// A freight train (the first child of its object) running to and fro along
// the object's z axis, `span` metres each way, at `speed` m/s of game time: the scenery that goes
// with the train sound of some levels.
class TrainRun : public engine::Behaviour {
    STUNT_BEHAVIOUR(TrainRun)

    float span = 300.0f;
    float speed = 18.0f;

    void update() override;

  private:
    float travelled_ = 0.0f;
};

// Shows the coin bank's balance in the Text on its object every frame. The
// menu controller writes its coin bar only when the garage or a rewarded
// video changes the balance, not when the menu opens.
class BalanceLabel : public engine::Behaviour {
    STUNT_BEHAVIOUR(BalanceLabel)

    void update() override;
};

}  // namespace scenes
