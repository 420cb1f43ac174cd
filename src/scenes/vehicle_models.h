#pragma once
// The seven vehicle bodies, built from the renderer's unit meshes as parts
// under one object: a city hatch, a dune buggy, an off-roader, a muscle car,
// a monster truck, a sports car and a hyper car. Each has its own
// proportions and wheels; the garage's models and the drivable vehicles
// share them.
//
// Parts a behaviour changes later are found by name:
//   material "Paint"            recoloured by the paint shop
//   "Decal<k>"                  decal k's parts (k >= 1), inactive until chosen
//   "BrakeLights", "Headlights" glowing lamps, shown while braking / at night
//   "ExhaustFlame"              the nitro's flame particles at the tail pipe
//   "Strut<i>"                  suspension struts, stretched to wheel i's hub

#include <string_view>

#include "engine/engine.h"
#include "kit/vehicle_controller.h"
#include "scenes/assets.h"

namespace scenes {

enum class BodyStyle { Hatch, Buggy, OffRoader, Muscle, Monster, Sports, Hyper };

// The style vehicles.json names ("hatch", "buggy", "offroad", "muscle",
// "monster", "sports", "hyper").
BodyStyle bodyStyleNamed(std::string_view name);

// Number of decals a body carries (decal 0 is the bare paint).
inline constexpr int kDecalCount = 6;

// The kit's chassis layout for a style: wheel size, track, wheelbase and
// suspension travel. The vehicle's mass, power, grip and top speed come from
// its data, not from here.
kit::VehicleSpec layoutOf(BodyStyle style);

// Height of the origin above flat ground with the car at rest on its springs.
float restHeightOf(const VehicleData& vehicle);

// Builds the body, lamps, exhaust and the kit's four wheel objects
// ("Wheel FL" …, each with tyre, rim and spokes) under `root`.
void buildVehicleModel(engine::Engine& e, engine::GameObject& root, const VehicleData& vehicle);

}  // namespace scenes
