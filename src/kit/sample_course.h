#pragma once
// A small built-in course and car: the kit's living sample of how a
// driveable vehicle is put together (body, chassis collider, controller,
// wheel meshes) and a route for the autopilot over flat road, two bends and
// a ramp jump. The benchmark drives it; the front end may show it.

#include <string>

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "kit/computer_driver.h"
#include "kit/vehicle_controller.h"

namespace kit {

// The sample car's look on `car`: a body mesh and the four wheel objects,
// each with a tyre mesh, where `spec` puts them with the springs out. The
// controller moves the wheels from then on; a scene that moves the car by
// hand (the front end's dev scene) turns them itself.
void addSampleLook(engine::Engine& engine, engine::GameObject& car, const VehicleSpec& spec);

// A vehicle object ready to drive: RigidBody, a chassis BoxCollider raised
// above the origin (the centre of mass sits low, between the axles), a
// VehicleController with `spec`, four wheel objects with a tyre mesh each
// and a body mesh. `heading` in degrees about +y, 0 = +z. A spec without
// a mass gets 1.2 t.
engine::GameObject& buildSampleVehicle(engine::Engine& engine, const std::string& name,
                                       const glm::vec3& position, float heading = 0.0f,
                                       const VehicleSpec& spec = {});

struct SampleCourse {
    engine::Ref<engine::GameObject> vehicle;
    engine::Ref<VehicleController> controller;
    engine::Ref<ComputerDriver> driver;
    Route route;
};

// Builds the course into the current scene of `engine`: ground, ramp, the
// car at the start (control enabled) and its autopilot on the route.
SampleCourse buildSampleCourse(engine::Engine& engine);

}  // namespace kit
