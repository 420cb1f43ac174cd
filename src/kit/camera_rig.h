#pragma once
// The kit's camera rig: follows the player's vehicle in one of its numbered
// camera modes.

#include "engine/engine.h"

namespace kit {

class CameraRig : public engine::Behaviour {
    STUNT_BEHAVIOUR(CameraRig)

    static constexpr int kThirdPerson = 0;
    static constexpr int kCinematic = 4;
    static constexpr int kModeCount = 5;

    int cameraMode = kThirdPerson;
    engine::Ref<engine::GameObject> target;

    // From now on the rig follows `vehicle`.
    void setPlayerVehicle(engine::GameObject& vehicle);
    // Cycles 0 → 1 → … → 4 → 0.
    void nextCameraMode();
    void setCameraMode(int mode);

    void lateUpdate() override;
};

}  // namespace kit
