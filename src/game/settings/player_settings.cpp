/*
 * Hands the live camera mode to the main camera's rig when the behaviour starts; without a
 * gameplay handler, camera or rig it does nothing.
 */
#include "game/settings/player_settings.h"

#include "game/gameplay/game_play_script_handler.h"
#include "game/settings/game_settings.h"
#include "kit/camera_rig.h"

void PlayerSettings::describe(engine::ClassBuilder<PlayerSettings>&) {}

void PlayerSettings::start() {
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    engine::GameObject* rigObject = gp ? gp->mainCamera.get() : nullptr;
    if (kit::CameraRig* rig = rigObject ? rigObject->getComponent<kit::CameraRig>() : nullptr)
        rig->setCameraMode(settings::live().cameraMode);
}
