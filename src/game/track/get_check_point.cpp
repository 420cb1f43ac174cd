/*
 * Makes the checkpoint's own object the respawn point of the fall zones the engine finds, when a
 * collider enters whose object carries exactly the "Player" tag.
 */
#include "game/track/get_check_point.h"

#include "engine/engine.h"
#include "engine/physics/colliders.h"
#include "game/track/check_point_respawn.h"

void GetCheckPoint::describe(engine::ClassBuilder<GetCheckPoint>&) {}

void GetCheckPoint::onTriggerEnter(engine::Collider& other) {
    passed(other.gameObject());
}

void GetCheckPoint::passed(engine::GameObject& other) {
    if (other.tag != CheckPoint_Respawn::kPlayerTag)
        return;
    for (CheckPoint_Respawn* respawn : engine().findObjectsOfType<CheckPoint_Respawn>())
        respawn->assignRespawnPoint(gameObject());
}
