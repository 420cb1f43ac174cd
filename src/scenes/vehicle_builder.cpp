#include "scenes/vehicle_builder.h"

#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "engine/render.h"
#include "game/track/finish_line_handler.h"
#include "kit/vehicle_controller.h"
#include "scenes/widgets.h"

namespace scenes {

namespace {

// The kit's default chassis layout, which the look follows.
const kit::VehicleSpec kLayout{};
constexpr glm::vec3 kBodySize{1.8f, 0.5f, 4.0f};
// Raised above the origin, the centre of mass: keeps the car low and stable.
constexpr glm::vec3 kChassisSize{1.8f, 0.5f, 4.0f};
constexpr glm::vec3 kChassisCentre{0.0f, 0.25f, 0.0f};

engine::ClipPtr clipOf(const engine::AudioClip& c) {
    return std::make_shared<const engine::AudioClip>(c);
}

void box(engine::Engine& e, engine::GameObject& parent, const char* name, glm::vec3 at,
         glm::vec3 size, engine::Color color, const char* texture = "") {
    engine::GameObject& o = node(e, name, &parent);
    o.transform.localPosition = at;
    auto& r = o.addComponent<engine::MeshRenderer>();
    r.mesh = engine::MeshKind::Box;
    r.size = size;
    r.material.name = name;
    r.material.color = color;
    r.material.texture = texture;
}

}  // namespace

void addVehicleLook(engine::Engine& e, engine::GameObject& o, const VehicleData& vehicle) {
    const engine::Color paint = vehicle.color;
    const engine::Color glass{paint.r * 0.3f, paint.g * 0.3f, paint.b * 0.3f + 0.15f, 1.0f};
    box(e, o, "Body", kChassisCentre, kBodySize, paint);
    box(e, o, "Cabin", {0.0f, 0.75f, -0.3f}, {1.5f, 0.5f, 2.0f}, glass);
    box(e, o, "Stripe", {0.0f, 0.51f, 0.9f}, {0.5f, 0.02f, 2.0f}, {1, 1, 1, 1}, "stripes");

    const float wheelY = kLayout.connectionHeight - kLayout.suspensionRestLength;
    const float axles[2] = {kLayout.frontAxle, kLayout.rearAxle};
    for (int i = 0; i < 4; ++i) {
        engine::GameObject& wheel = node(e, kit::VehicleController::kWheelNames[i], &o);
        const float side = i % 2 == 0 ? -kLayout.halfTrack : kLayout.halfTrack;
        wheel.transform.localPosition = {side, wheelY, axles[i / 2]};
        engine::GameObject& tyre = node(e, "Tyre", &wheel);
        // The cylinder stands on y; lie it on its side along the axle.
        tyre.transform.localRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
        auto& r = tyre.addComponent<engine::MeshRenderer>();
        r.mesh = engine::MeshKind::Cylinder;
        const float d = kLayout.wheelRadius * 2.0f;
        r.size = {d, 0.3f, d};
        r.material.name = "Tyre";
        r.material.color = {0.08f, 0.08f, 0.08f, 1.0f};
        r.material.texture = "stripes";
    }
}

engine::GameObject& buildPlayerVehicle(engine::Engine& e, const VehicleData& vehicle, int number,
                                       const GameplayClips& clips, engine::GameObject* endCamera,
                                       const kit::Route& route) {
    engine::GameObject& o = node(e, "Vehicle" + std::to_string(number), nullptr, false);
    o.tag = "Player";
    addVehicleLook(e, o, vehicle);

    auto& body = o.addComponent<engine::RigidBody>();
    body.mass = vehicle.mass;
    auto& chassis = o.addComponent<engine::BoxCollider>(kChassisSize);
    chassis.center = kChassisCentre;

    auto& push = o.addComponent<engine::ConstantForce>();
    push.force = {0.0f, vehicle.mass * kGravityFlightLift, 0.0f};
    push.setEnabled(false);

    auto& controller = o.addComponent<kit::VehicleController>();
    controller.spec.mass = vehicle.mass;
    controller.spec.power = vehicle.power;
    controller.spec.grip = vehicle.grip;
    controller.spec.topSpeed = vehicle.topSpeed;
    controller.nitroClip = clipOf(clips.nitro);
    for (const engine::AudioClip& c : clips.blowOff)
        controller.blowOffClips.push_back(clipOf(c));

    o.addComponent<FinishLineHandler>().endCamera = endCamera;

    auto& driver = o.addComponent<kit::ComputerDriver>();
    driver.setRoute(route);
    driver.setEnabled(false);
    return o;
}

kit::Route routeOf(const LevelData& level) {
    kit::Route route;
    for (const Waypoint& w : level.route)
        route.waypoints.push_back({w.position, w.speed});
    return route;
}

}  // namespace scenes
