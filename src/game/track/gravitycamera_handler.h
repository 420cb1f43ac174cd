#pragma once
// Holds two scene references of a gravity stretch; nothing reads them.

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"

class GravitycameraHandler : public engine::Behaviour {
    STUNT_BEHAVIOUR(GravitycameraHandler)

    engine::Ref<engine::GameObject> gravitycamera;  // scene: a camera object
    engine::Ref<engine::GameObject> Endparticles;   // scene: a particle-effect object
};
