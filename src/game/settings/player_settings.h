#pragma once
// Applies the player's view settings in the gameplay scene: the camera mode
// a level starts with. (The field-of-view offset is the front end's: it
// adds it when drawing, so the game's own field-of-view changes stay as
// they are.)

#include "engine/object.h"
#include "engine/reflect.h"

class PlayerSettings : public engine::Behaviour {
    STUNT_BEHAVIOUR(PlayerSettings)

    void start() override;
};
