#pragma once
// The game's three extensions of the vehicle kit. Each reaches the gameplay
// controller through GamePlayScript_Handler::gph; with no controller (menu
// and garage scenes) the kit behaves as its own defaults.

namespace kit {
class VehicleController;
class MobileControls;
}  // namespace kit

// Installs the three hooks into kit::extensions(). Idempotent; the gameplay
// controller calls it on creation.
void installGameKitExtensions();

// In the gameplay scene a starting vehicle takes the rendering camera for
// its nitro field-of-view effect.
void gameVehicleStart(kit::VehicleController& vehicle);
// Nitro burn and refill; while it burns the slow-motion button hides, the
// boost effect shows and the field of view widens to 90 (back to 60 after).
void gameNitroStep(kit::VehicleController& vehicle, float dt);
// Inside a boost volume the player's vehicles run at full throttle and boost.
void gameMobileControlsStep(kit::MobileControls& controls);
