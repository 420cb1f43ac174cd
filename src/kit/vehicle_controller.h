#pragma once
// The vehicle kit's driveable vehicle: a Bullet raycast vehicle on the
// RigidBody of its object. Inputs are written by the mobile controls (or a
// ComputerDriver) every frame; the controller turns them into wheel forces in
// its physics step. The game extends the kit through the hooks in
// extensions.h.
//
// The object needs a RigidBody with a solid chassis collider; the body's
// origin is its centre of mass, so a chassis collider raised above the
// origin keeps the car low and stable. Without a RigidBody the controller
// keeps its inputs, nitro and flags but drives nothing (and leaves `speed`
// to whoever moves the object).
//
// Axes are the engine's: x right, y up, z forward.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/render.h"

namespace engine {
class RigidBody;
}

namespace kit {

// What makes one vehicle drive differently from another. Read in every
// physics step, so changes apply at once; the scene builder fills the first
// four from the vehicle data before the vehicle wakes.
struct VehicleSpec {
    float mass = 0.0f;        // kg; > 0: the RigidBody's mass follows it; 0: the body's own
    float power = 120.0f;     // kW at the wheels; drive force = power / speed, traction-capped
    float grip = 1.8f;        // tyre friction coefficient; also caps launch and cornering
    float topSpeed = 170.0f;  // km/h; the engine stops pushing there (nitro may pass it)

    // Chassis layout, in the vehicle object's local space.
    float wheelRadius = 0.35f;           // m
    float halfTrack = 0.8f;              // m, centre line to each wheel
    float frontAxle = 1.3f;              // m ahead of the origin
    float rearAxle = -1.3f;              // m, negative: behind the origin
    float connectionHeight = 0.0f;       // m, top of each suspension relative to the origin
    float suspensionRestLength = 0.35f;  // m, longest extension
    float suspensionStiffness = 20.0f;   // per kg of car: about a 1.4 Hz ride
    float maxSteerAngle = 32.0f;         // degrees at rest; shrinks with speed
    float brakeDeceleration = 9.0f;      // m/s² at full brake, before grip limits it
    float reverseSpeed = 25.0f;          // km/h, top speed backwards

    // Height of the origin above flat ground with the suspension fully out.
    float restHeight() const { return suspensionRestLength + wheelRadius - connectionHeight; }
};

class VehicleController : public engine::Behaviour {
    STUNT_BEHAVIOUR(VehicleController)

    VehicleController();
    ~VehicleController() override;

    // Inputs, written every frame.
    float throttleInput = 0.0f;  // 0..1
    float brakeInput = 0.0f;     // 0..1; held at a standstill it reverses
    float steerInput = 0.0f;     // -1..1, positive turns right (+x)
    float boostInput = 0.0f;     // 0..2.5; above 1.5 asks for nitro

    // Flags.
    bool canControl = false;      // the control-enabled flag; off = inputs ignored, brakes held
    bool computerDriven = false;  // driven by the autopilot, not the player

    VehicleSpec spec;

    // Nitro.
    float nitroReserve = 100.0f;       // 0..100
    float nitroConsumption = 25.0f;    // reserve per second of burning
    float timeSinceLastBurn = 0.0f;    // seconds, counted in physics steps
    float boostAcceleration = 9.0f;    // m/s² forward push while nitro burns
    float boostTopSpeedFactor = 1.3f;  // top speed × this while nitro burns
    engine::ClipPtr nitroClip;
    std::vector<engine::ClipPtr> blowOffClips;
    engine::Ref<engine::Camera> nitroCamera;
    engine::Ref<engine::AudioSource> nitroSound;    // "NOS Sound AudioSource"
    engine::Ref<engine::AudioSource> blowOffSound;  // "NOS Blow"

    // Speed along the vehicle's forward axis in km/h, negative when
    // reversing (set by the physics step).
    float speed = 0.0f;

    // Puts the vehicle upright where it stands (lifted onto its wheels when
    // ground is below), keeping its heading, at rest.
    void reset();
    int resets() const { return resets_; }

    // Creates the two nitro sound sources on first use.
    void ensureNitroSources();

    // Every vehicle controller alive, in creation order (the kit's list).
    static std::vector<VehicleController*> all();

    // Wheels, in the order FL, FR, RL, RR. The child objects are found by
    // these names or created; each step their local pose is set from the
    // physics wheel (spin about local x, steering about local y), so a
    // renderer draws a wheel mesh on them or on a child of them.
    static constexpr std::array<const char*, 4> kWheelNames = {"Wheel FL", "Wheel FR", "Wheel RL",
                                                               "Wheel RR"};
    engine::GameObject* wheel(int index) const;
    bool wheelTouching(int index) const;  // its ray hit ground in the last step
    int wheelsOnGround() const;
    float suspensionLength(int index) const;  // m, hub below its connection point
    float wheelSpin(int index) const;         // radians rolled, forwards positive

    float massNow() const;    // kg, the body's mass as the vehicle uses it
    bool hasPhysics() const;  // a raycast vehicle is built on the RigidBody
    bool inWorld() const;     // its raycast vehicle is an action of the physics world
    // Raycast vehicles currently in any physics world. Each leaves its world
    // when its object is deactivated or destroyed.
    static int actionsInWorld();
    bool burningNitro() const { return burning_; }  // the last nitro step spent reserve
    float steerAngle() const;                       // degrees the front wheels point now
    float maxSteerAngleNow() const;                 // degrees at full lock at the current speed

    void awake() override;
    void onEnable() override;
    void start() override;
    void fixedUpdate() override;
    void onDisable() override;
    void onDestroy() override;

  private:
    struct Native;
    engine::ComponentLink<engine::RigidBody> body_;  // the chassis body, asked every step

    void build();
    void attach();
    void detach();
    void applySpec();
    void readBack();
    void drive(float dt);

    std::unique_ptr<Native> native_;
    std::array<engine::Ref<engine::GameObject>, 4> wheels_;
    int resets_ = 0;
    bool burning_ = false;
};

}  // namespace kit
