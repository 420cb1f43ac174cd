/*
 * Builds a drivable car from engine primitives and sets it on a ground slab with a ramp and a
 * route. The course builder makes the scenery first, then has the vehicle builder assemble the
 * car, and finally adds the autopilot to that same object. One spec runs through it all: it places
 * the wheel objects, sets the body's mass and ends up in the controller, so looks and physics
 * agree.
 */
#include "kit/sample_course.h"

#include "engine/physics/physics.h"
#include "engine/render.h"

namespace kit {

namespace {

// Used by both the collider and the body mesh. Each is raised by half the height, so the box spans
// y = 0 to 0.5 above the car's origin.
constexpr glm::vec3 kChassisSize{1.8f, 0.5f, 4.0f};
constexpr float kSampleMass = 1200.0f;  // kg, when the VehicleSpec leaves the mass to the body

engine::GameObject& staticBox(engine::Engine& e, const char* name, const glm::vec3& centre,
                              const glm::vec3& size, const engine::Color& colour) {
    auto& o = e.createObject(name);
    o.transform.setLocalPosition(centre);
    o.addComponent<engine::BoxCollider>(size);
    engine::addMesh(o, engine::MeshKind::Box, size, colour, "checker");
    return o;
}

}  // namespace

void addSampleLook(engine::Engine& e, engine::GameObject& car, const VehicleSpec& spec) {
    auto& body = e.createObject("Body", &car);
    body.transform.setLocalPosition({0, kChassisSize.y * 0.5f, 0});
    engine::addMesh(body, engine::MeshKind::Box, kChassisSize, {0.85f, 0.1f, 0.12f, 1});
    const float axles[2] = {spec.frontAxle, spec.rearAxle};
    // Follows the order of kWheelNames: odd or even picks the side, i / 2 the axle. For i = 2 that
    // gives -halfTrack and rearAxle, the rear left wheel.
    for (std::size_t i = 0; i < VehicleController::kWheelNames.size(); ++i) {
        auto& wheel = e.createObject(VehicleController::kWheelNames[i], &car);
        wheel.transform.setLocalPosition({i % 2 == 0 ? -spec.halfTrack : spec.halfTrack,
                                          spec.connectionHeight - spec.suspensionRestLength,
                                          axles[i / 2]});
        // The tyre is a child because the controller overwrites the wheel's own local rotation
        // every step. The quarter turn that lays the cylinder along the axle would be lost there.
        auto& tyre = e.createObject("Tyre", &wheel);
        tyre.transform.setLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
        const float d = spec.wheelRadius * 2.0f;
        engine::addMesh(tyre, engine::MeshKind::Cylinder, {d, 0.3f, d}, {0.12f, 0.12f, 0.12f, 1},
                        "stripes");
    }
}

engine::GameObject& buildSampleVehicle(engine::Engine& e, const std::string& name,
                                       const glm::vec3& position, float heading,
                                       const VehicleSpec& specIn) {
    // A copy, so filling in the mass leaves the caller's spec unchanged.
    VehicleSpec spec = specIn;
    if (spec.mass <= 0.0f)
        spec.mass = kSampleMass;
    auto& car = e.createObject(name);
    car.tag = "Player";
    car.transform.setLocalPosition(position);
    // A heading of 90 turns the nose from +z to +x.
    car.transform.setLocalRotation(glm::angleAxis(glm::radians(heading), glm::vec3(0, 1, 0)));
    auto& chassis = car.addComponent<engine::BoxCollider>(kChassisSize);
    chassis.setCenter({0, kChassisSize.y * 0.5f, 0});
    car.addComponent<engine::RigidBody>().mass = spec.mass;
    // Wheel objects before the controller, so it takes these.
    addSampleLook(e, car, spec);
    car.addComponent<VehicleController>().spec = spec;
    return car;
}

SampleCourse buildSampleCourse(engine::Engine& e) {
    // Ground top at y = 0, from z = -50 to 450.
    staticBox(e, "Ground", {0, -0.5f, 200}, {300, 1, 500}, {0.45f, 0.7f, 0.35f, 1});

    // A ramp on the second straight: 3 m up over 14 m, lip at z = 237.
    auto& ramp = e.createObject("Ramp");
    const glm::vec3 rampSize{10, 3, 14};
    ramp.transform.setLocalPosition({40, rampSize.y * 0.5f, 230});
    ramp.addComponent<engine::MeshCollider>(engine::MeshCollider::wedge(rampSize));
    engine::addMesh(ramp, engine::MeshKind::Ramp, rampSize, {1.0f, 0.8f, 0.2f, 1}, "checker");

    SampleCourse c;
    const VehicleSpec spec;
    // With the default spec restHeight() is 0.35 + 0.35 - 0 = 0.7, so the wheels, 0.35 below the
    // origin, just touch the ground.
    auto& car = buildSampleVehicle(e, "Sample Car", {0, spec.restHeight(), 0}, 0.0f, spec);
    c.vehicle = &car;
    c.controller = car.getComponent<VehicleController>();
    // Off by default, which would ignore the inputs and hold the brakes.
    c.controller->canControl = true;

    // Straight, a right bend onto the ramp's line, the jump, a left bend back.
    c.route.waypoints = {
        {{0, 0, 40}, 90},   {{4, 0, 90}, 70},   {{20, 0, 125}, 60}, {{38, 0, 160}, 70},
        {{40, 0, 200}, 80}, {{40, 3, 236}, 80}, {{40, 0, 290}, 60}, {{30, 0, 330}, 50},
        {{10, 0, 360}, 50}, {{0, 0, 400}, 60},
    };
    auto& driver = car.addComponent<ComputerDriver>();
    driver.setRoute(c.route);
    c.driver = &driver;
    return c;
}

}  // namespace kit
