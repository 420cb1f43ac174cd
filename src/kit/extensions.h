#pragma once
// The places where the game extends the kit. The kit calls each hook when it
// is set and does its own default work otherwise.

#include <functional>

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

// The kit's own behaviour when no hook is set.
void defaultNitroStep(VehicleController& vehicle, float dt);
void defaultMobileControlsStep(MobileControls& controls);

}  // namespace kit
