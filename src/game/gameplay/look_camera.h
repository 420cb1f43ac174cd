#pragma once
// Keeps its object turned towards the player's vehicle.

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"

class LookCamera : public engine::Behaviour {
    STUNT_BEHAVIOUR(LookCamera)

    engine::Ref<engine::GameObject> currentBus;  // empty until the first frame

    void start() override;
    void update() override;
};
