/*
 * Turns its object on each update towards the vehicle that start took, once, from the gameplay
 * handler.
 */
#include "game/gameplay/look_camera.h"

#include <glm/gtc/quaternion.hpp>

#include "game/gameplay/game_play_script_handler.h"

void LookCamera::describe(engine::ClassBuilder<LookCamera>&) {}

void LookCamera::start() {
    if (GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get())
        currentBus = gp->currentBus();
}

void LookCamera::update() {
    engine::GameObject* bus = currentBus.get();
    if (!bus)
        return;
    const glm::vec3 dir = bus->transform.position() - transform().position();
    // With both at the same point there is no direction to normalize, so the last rotation stays.
    if (glm::length(dir) < 1e-4f)
        return;
    // Forward is +z in this engine.
    transform().setRotation(glm::quatLookAtLH(glm::normalize(dir), glm::vec3(0, 1, 0)));
}
