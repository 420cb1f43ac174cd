#pragma once
// The vehicles: the drivable ones of the gameplay scene and the models of
// the garage's showroom share one look, built from vehicles.json.

#include <string>

#include "engine/engine.h"
#include "kit/computer_driver.h"
#include "scenes/assets.h"

namespace scenes {

// Upward push of the gravity flight, m/s² (the vehicle's ConstantForce is
// mass × this): a slow climb while gravity is off.
inline constexpr float kGravityFlightLift = 0.6f;

// "Vehicle<N>", inactive, tagged "Player": its body (vehicle_models.h), RigidBody and chassis
// collider, kit::VehicleController with the vehicle's spec and nitro sounds, the ConstantForce of
// the gravity flight (switched off), the trigger handler, whose `endCamera` is `endCamera`, and a
// kit::ComputerDriver on `route`, switched off until the autopilot is asked for.
engine::GameObject& buildPlayerVehicle(engine::Engine& e, const VehicleData& vehicle, int number,
                                       const GameplayClips& clips, engine::GameObject* endCamera,
                                       const kit::Route& route);

// A level's route as the computer driver takes it (the level's frame is
// the world's).
kit::Route routeOf(const LevelData& level);

}  // namespace scenes
