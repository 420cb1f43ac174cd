#pragma once
// A checkpoint: a trigger volume whose own transform becomes the respawn
// point of every active fall zone when the player's vehicle drives through.
// Checkpoints have no order; passing an earlier one again moves the respawn
// point back to it.

#include "engine/object.h"
#include "engine/reflect.h"

class GetCheckPoint : public engine::Behaviour {
    STUNT_BEHAVIOUR(GetCheckPoint)

    void onTriggerEnter(engine::Collider& other) override;

    // A collider's object entered the checkpoint.
    void passed(engine::GameObject& other);
};
