#pragma once
// The places where the game extends the kit. The kit calls each hook when it
// is set and does its own default work otherwise.

#include <functional>
#include <random>

namespace kit {

class VehicleController;
class MobileControls;

struct Extensions {
    // Once before a vehicle controller's first frame.
    std::function<void(VehicleController&)> vehicleStart;
    // Every physics step of every vehicle controller: the nitro logic.
    std::function<void(VehicleController&, float dt)> nitroStep;
    // Every frame, after the controls computed their values: hand them to
    // the vehicles.
    std::function<void(MobileControls&)> mobileControlsStep;
};

Extensions& extensions();

// The kit's random numbers (which blow-off clip plays). They are process-wide:
// a host resets them with the rest of the process state, so a run does not
// depend on what ran before it in the same process.
std::minstd_rand& randomNumbers();
void resetRandomNumbers();

// What one nitro step did.
enum class NitroStep {
    Idle,     // no burn, none just ended
    Burning,  // reserve spent this step
    Ended,    // the first step after a burn: nitro sound stopped, blow-off played
};

// The kit's own behaviour when no hook is set. A hook that extends the nitro
// calls it and adds its own work for the answer.
NitroStep defaultNitroStep(VehicleController& vehicle, float dt);
void defaultMobileControlsStep(MobileControls& controls);

}  // namespace kit
