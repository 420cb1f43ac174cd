#pragma once
// A fall zone: a trigger volume under the track. A vehicle that drops in is
// frozen and put back at the respawn point, which starts at the level's
// "Start" marker and moves to every checkpoint passed. The first fall of a
// run is free; later ones wait for the revive offer (a rewarded video).

#include <string>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/sequence.h"

class CheckPoint_Respawn : public engine::Behaviour {
    STUNT_BEHAVIOUR(CheckPoint_Respawn)

    // The respawn controller whose first frame came last; never cleared.
    static inline engine::Ref<CheckPoint_Respawn> gcp;

    static constexpr const char* kPlayerTag = "Player";
    static constexpr const char* kStartTag = "Start";

    // The respawn point: the "Start" marker, then each checkpoint passed.
    engine::Ref<engine::GameObject> Respawn_Pos;

    void start() override;
    void onTriggerEnter(engine::Collider& other) override;

    // A collider's object entered the fall zone.
    void caught(engine::GameObject& other);
    void assignRespawnPoint(engine::GameObject& obj);
    // Places the vehicle at the respawn point; it drives on 0.1 s of game
    // time later.
    void revive();
    // The revive offer was declined: the run fails.
    void SkipReward();

    engine::GameObject* caughtVehicle() const { return vehicle.get(); }

  private:
    engine::Sequence DelayTime(engine::Ref<engine::GameObject> Player);

    engine::Ref<engine::GameObject> vehicle;
};
