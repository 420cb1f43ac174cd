#pragma once
// The kit's camera rig: follows the player's vehicle in one of its numbered
// camera modes, easing towards each mode's place in lateUpdate so that bumps
// and landings do not shake the view. It moves its own object; the
// rendering camera sits on it or below it.

#include "engine/engine.h"

namespace kit {

class CameraRig : public engine::Behaviour {
    STUNT_BEHAVIOUR(CameraRig)

    static constexpr int kThirdPerson = 0;  // behind and above
    static constexpr int kHood = 1;         // on the bonnet, rigid
    static constexpr int kFarChase = 2;     // further behind, higher
    static constexpr int kTopDown = 3;      // high above, slightly behind
    static constexpr int kCinematic = 4;    // circling the vehicle
    static constexpr int kModeCount = 5;

    int cameraMode = kThirdPerson;
    engine::Ref<engine::GameObject> target;

    float followSharpness = 6.0f;    // 1/s: the gap shrinks by e^(-sharpness·dt) each frame
    float lookHeight = 0.8f;         // m above the target's origin that the camera aims at
    float cinematicRadius = 8.0f;    // m
    float cinematicTurnRate = 0.3f;  // rad per second of real time

    // From now on the rig follows `vehicle`; the next lateUpdate jumps there.
    void setPlayerVehicle(engine::GameObject& vehicle);
    // Cycles 0 → 1 → … → 4 → 0.
    void nextCameraMode();
    // Any integer, wrapped into 0..4.
    void setCameraMode(int mode);
    // Jump to the current mode's place at the next lateUpdate.
    void snap() { snapNext_ = true; }

    // Where the current mode puts the camera for the target's current pose.
    glm::vec3 desiredPosition() const;
    glm::vec3 focusPoint() const;

    void lateUpdate() override;

  private:
    bool snapNext_ = true;
    float orbit_ = 0.0f;  // radians, cinematic mode
};

}  // namespace kit
