/*
 * Assembles a drivable car as one inactive object and converts a level's waypoints into the form
 * the computer driver takes. The visible model is built from the same body style that sets the
 * controller's wheel layout, so drawn wheels and simulated ones agree. Physics, effects, finish
 * handling and the driver are then added as components on that one root. The gravity-flight push
 * and the driver are left disabled.
 */
#include "scenes/vehicle_builder.h"

#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "engine/render.h"
#include "game/garage/paint_shop.h"
#include "game/track/finish_line_handler.h"
#include "kit/vehicle_controller.h"
#include "kit/vehicle_effects.h"
#include "scenes/vehicle_models.h"
#include "scenes/widgets.h"

namespace scenes {

namespace {

// Raised above the origin, the centre of mass: keeps the car low and stable.
constexpr glm::vec3 kChassisSize{1.8f, 0.5f, 4.0f};
// Half the chassis height, so the box spans y 0 to 0.5 and its underside lies level with the
// origin.
constexpr glm::vec3 kChassisCentre{0.0f, 0.25f, 0.0f};

// Copies the clip into shared ownership, so the components don't depend on the caller's
// GameplayClips staying alive.
engine::ClipPtr clipOf(const engine::AudioClip& c) {
    return std::make_shared<const engine::AudioClip>(c);
}

}  // namespace

engine::GameObject& buildPlayerVehicle(engine::Engine& e, const VehicleData& vehicle, int number,
                                       const GameplayClips& clips, engine::GameObject* endCamera,
                                       const kit::Route& route) {
    engine::GameObject& o = node(e, "Vehicle" + std::to_string(number), nullptr, false);
    o.tag = "Player";
    buildVehicleModel(e, o, vehicle);
    // The paint and decal bought for it in the garage.
    auto& look = o.addComponent<VehiclePaint>();
    look.carNumber = number;
    look.baseColor = vehicle.color;

    auto& body = o.addComponent<engine::RigidBody>();
    body.mass = vehicle.mass;
    auto& chassis = o.addComponent<engine::BoxCollider>(kChassisSize);
    chassis.setCenter(kChassisCentre);

    auto& push = o.addComponent<engine::ConstantForce>();
    // Scaled by mass so that every car climbs alike: at a mass of 1000 the force is 600, which is
    // 0.6 m/s².
    push.force = {0.0f, vehicle.mass * kGravityFlightLift, 0.0f};
    push.setEnabled(false);

    auto& controller = o.addComponent<kit::VehicleController>();
    // The same mass as the rigid body above; change both together.
    controller.spec.mass = vehicle.mass;
    controller.spec.power = vehicle.power;
    controller.spec.grip = vehicle.grip;
    controller.spec.topSpeed = vehicle.topSpeed;
    // Wheels, track, wheelbase and springs come with the body.
    const kit::VehicleSpec layout = layoutOf(bodyStyleNamed(vehicle.body));
    // Copied field by field, because layoutOf leaves mass, power, grip and top speed at the kit's
    // defaults.
    controller.spec.wheelRadius = layout.wheelRadius;
    controller.spec.halfTrack = layout.halfTrack;
    controller.spec.frontAxle = layout.frontAxle;
    controller.spec.rearAxle = layout.rearAxle;
    controller.spec.suspensionRestLength = layout.suspensionRestLength;
    controller.nitroClip = clipOf(clips.nitro);
    for (const engine::AudioClip& c : clips.blowOff)
        controller.blowOffClips.push_back(clipOf(c));

    // Lamps, flame, struts, dust, sparks, skid marks and the driving sounds.
    auto& fx = o.addComponent<kit::VehicleEffects>();
    fx.engineClip = clipOf({"Engine Hum", 2.0f});
    fx.squealClip = clipOf({"Tyre Squeal", 2.0f});
    fx.windClip = clipOf({"Wind Rush", 3.0f});
    fx.thumpClip = clipOf({"Landing Thump", 0.6f});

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
