#pragma once
// The vehicle kit's driveable vehicle. Inputs are written by the mobile
// controls (or a computer driver) every frame; the controller turns them into
// motion in its physics step. The game extends the kit through the hooks in
// extensions.h.

#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/render.h"

namespace kit {

class VehicleController : public engine::Behaviour {
    STUNT_BEHAVIOUR(VehicleController)

    // Inputs, written every frame.
    float throttleInput = 0.0f;   // 0..1
    float brakeInput = 0.0f;      // 0..1
    float steerInput = 0.0f;      // -1..1
    float boostInput = 0.0f;      // 0..2.5; above 1.5 asks for nitro

    // Flags.
    bool canControl = false;      // the control-enabled flag
    bool computerDriven = false;  // driven by the autopilot, not the player

    // Nitro.
    float nitroReserve = 100.0f;        // 0..100
    float nitroConsumption = 25.0f;     // reserve per second of burning
    float timeSinceLastBurn = 0.0f;     // seconds, counted in physics steps
    engine::ClipPtr nitroClip;
    std::vector<engine::ClipPtr> blowOffClips;
    engine::Ref<engine::Camera> nitroCamera;
    engine::Ref<engine::AudioSource> nitroSound;     // "NOS Sound AudioSource"
    engine::Ref<engine::AudioSource> blowOffSound;   // "NOS Blow"

    // Speed in km/h (set by the physics step).
    float speed = 0.0f;

    // Puts the vehicle upright where it stands, at rest.
    void reset();
    int resets() const { return resets_; }

    // Creates the two nitro sound sources on first use.
    void ensureNitroSources();

    // Every vehicle controller alive, in creation order (the kit's list).
    static std::vector<VehicleController*> all();

    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void onDestroy() override;

private:
    int resets_ = 0;
};

}  // namespace kit
