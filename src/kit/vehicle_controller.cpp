#include "kit/vehicle_controller.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/physics.h"
#include "kit/extensions.h"
#include "kit/wheel_rays.h"

namespace kit {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kMinMass = 0.001f;  // kg, as the engine raises smaller masses
constexpr float kKmh = 3.6f;        // km/h per m/s
// Air drag as a deceleration k·v² (m/s², v in m/s), the same for every
// mass so that light and heavy bodies handle alike: a 1.2 t car of about
// 0.65 m² frontal area.
constexpr float kAirDrag = 0.4f / 1200.0f;
// Rolling resistance while coasting, as a fraction of the car's weight.
constexpr float kRollingResistance = 0.015f;
// Launch force cap as a fraction of weight × grip: keeps full throttle from
// spinning the wheels at a standstill.
constexpr float kLaunchFactor = 0.5f;
// The drive fades out over this share of top speed below it.
constexpr float kTopSpeedFade = 0.04f;
// Below this forward speed (m/s) a held brake reverses.
constexpr float kReverseBelow = 0.5f;
// Full lock shrinks to this share of itself at top speed.
constexpr float kSteerAtTopSpeed = 0.3f;
// Front wheels turn at most this fast (rad/s): arrow buttons are all or
// nothing, and an instant full lock at speed spins the car.
constexpr float kSteerRate = 2.5f;
// Each wheel carries at most this many times the car's weight (landings).
constexpr float kMaxSuspensionLoad = 4.0f;
// Roll torque from cornering is applied this far up (share of the real
// height): a lower effective centre of mass keeps the car on its wheels.
constexpr float kRollInfluence = 0.1f;
// The bump stops take hold over the last share of the springs' travel and
// together with the springs carry this many times the car's weight when
// nine tenths of the travel is used.
constexpr float kBumpStopShare = 0.4f;
constexpr float kBumpStopLoad = 6.5f;
constexpr float kBumpStopDamping = 6.0f;  // per kg of car, on top of the springs' own
// m the box around a step's wheel rays reaches past them, for rounding.
constexpr btScalar kRayBoxSlack = 0.01f;
// Suspension damping per kg of car, compression and extension.
constexpr float kDampingCompression = 2.4f;
constexpr float kDampingRelaxation = 3.2f;

btVector3 bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

int g_actionsInWorld = 0;

std::vector<engine::Ref<VehicleController>>& registry() {
    static std::vector<engine::Ref<VehicleController>> list;
    return list;
}

// Only a simulated, dynamic chassis is driven: a body out of the world or
// frozen kinematic (a respawn) is left alone.
//
// The last part of each spring's travel is a bump stop that stiffens fast
// as the spring closes: a loop presses the car into the road at about 4 g
// and a hard landing harder, more than the springs alone carry before they
// close, and a closed spring leaves the chassis scraping on the road.
class KitVehicle : public btRaycastVehicle {
  public:
    using btRaycastVehicle::btRaycastVehicle;

    float bumpStart = 0.0f;  // m of compression where the bump stop takes hold
    float bumpRate = 0.0f;   // its force per kg of car per m² of compression past that

    WheelRaycaster* rays = nullptr;

    void updateAction(btCollisionWorld* world, btScalar step) override {
        const btRigidBody* chassis = getRigidBody();
        if (!chassis->isInWorld() || chassis->isStaticOrKinematicObject())
            return;
        // The four wheels cast from where the chassis is now; what they may
        // hit is gathered once for them all, in the box around their rays.
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
        for (int i = 0; i < getNumWheels(); ++i) {
            btWheelInfo& w = getWheelInfo(i);
            updateWheelTransformsWS(w, false);
            const btVector3& from = w.m_raycastInfo.m_hardPointWS;
            const btVector3 to = from + w.m_raycastInfo.m_wheelDirectionWS *
                                            (w.getSuspensionRestLength() + w.m_wheelsRadius);
            lo.setMin(from);
            lo.setMin(to);
            hi.setMax(from);
            hi.setMax(to);
        }
        if (rays && getNumWheels() > 0)
            rays->prepare(lo - btVector3(kRayBoxSlack, kRayBoxSlack, kRayBoxSlack),
                          hi + btVector3(kRayBoxSlack, kRayBoxSlack, kRayBoxSlack));
        btRaycastVehicle::updateAction(world, step);
        if (rays)
            rays->forget();
    }

    // Bullet calls this after pushing the chassis up on its springs: the
    // bump stops push too, and their force counts towards the tyres' grip.
    void updateFriction(btScalar step) override {
        btRigidBody& chassis = *getRigidBody();
        const float mass = 1.0f / std::max(chassis.getInvMass(), 1e-6f);
        for (int i = 0; i < getNumWheels(); ++i) {
            btWheelInfo& w = getWheelInfo(i);
            if (!w.m_raycastInfo.m_isInContact)
                continue;
            const float past =
                w.getSuspensionRestLength() - w.m_raycastInfo.m_suspensionLength - bumpStart;
            if (past <= 0.0f)
                continue;
            // Damped, so a landing on the stops does not bounce the car
            // back into the air.
            const float push =
                bumpRate * past * past - kBumpStopDamping * w.m_suspensionRelativeVelocity;
            float force = mass * push * w.m_clippedInvContactDotSuspension;
            force = std::min(force, w.m_maxSuspensionForce - w.m_wheelsSuspensionForce);
            if (force <= 0.0f)
                continue;
            w.m_wheelsSuspensionForce += force;
            chassis.applyImpulse(
                w.m_raycastInfo.m_contactNormalWS * (force * step),
                w.m_raycastInfo.m_contactPointWS - chassis.getCenterOfMassPosition());
        }
        btRaycastVehicle::updateFriction(step);
    }
};

// Heading (degrees about +y) that keeps the car's nose where it points; a
// car standing on its nose or tail keeps its axle's heading instead.
float headingOf(const engine::Transform& t) {
    const glm::vec3 f = t.forward();
    if (glm::length(glm::vec2(f.x, f.z)) > 0.3f)
        return glm::degrees(std::atan2(f.x, f.z));
    const glm::vec3 r = t.right();
    return glm::degrees(std::atan2(-r.z, r.x));
}

}  // namespace

struct VehicleController::Native {
    btDiscreteDynamicsWorld* world = nullptr;
    btRigidBody* chassis = nullptr;
    std::unique_ptr<WheelRaycaster> raycaster;
    std::unique_ptr<KitVehicle> vehicle;
    bool inWorld = false;
    float steer = 0.0f;  // radians, rate-limited towards the input
};

VehicleController::VehicleController() : native_(std::make_unique<Native>()) {}

VehicleController::~VehicleController() {
    detach();
}

void VehicleController::describe(engine::ClassBuilder<VehicleController>& c) {
    c.op("reset", &VehicleController::reset);
    c.field("throttleInput", &VehicleController::throttleInput);
    c.field("brakeInput", &VehicleController::brakeInput);
    c.field("steerInput", &VehicleController::steerInput);
    c.field("boostInput", &VehicleController::boostInput);
    c.field("canControl", &VehicleController::canControl);
    c.field("computerDriven", &VehicleController::computerDriven);
    c.field("nitroReserve", &VehicleController::nitroReserve);
    c.field("speed", &VehicleController::speed);
}

std::vector<VehicleController*> VehicleController::all() {
    std::vector<VehicleController*> out;
    auto& list = registry();
    std::erase_if(list, [](const engine::Ref<VehicleController>& r) { return !r; });
    for (auto& r : list)
        out.push_back(r.get());
    return out;
}

// ---- lifecycle -----------------------------------------------------------------------

void VehicleController::awake() {
    registry().emplace_back(this);
}

// The RigidBody may be added after this behaviour: every entry point tries
// to build, and the first one that finds the body does.
void VehicleController::onEnable() {
    build();
    attach();
}

void VehicleController::start() {
    build();
    attach();
    if (extensions().vehicleStart)
        extensions().vehicleStart(*this);
}

void VehicleController::onDisable() {
    detach();
}

void VehicleController::onDestroy() {
    detach();
    std::erase_if(registry(), [this](const engine::Ref<VehicleController>& r) {
        return !r || r.get() == this;
    });
}

void VehicleController::build() {
    Native& n = *native_;
    if (n.vehicle)
        return;
    auto* body = body_.of(gameObject());
    if (!body)
        return;
    n.world = &engine().physics().native();
    // Its wheels push it from outside the engine's calls: it must stay awake.
    body->canSleep = false;
    n.chassis = body->native();
    n.raycaster = std::make_unique<WheelRaycaster>(*n.world, *n.chassis);
    btRaycastVehicle::btVehicleTuning tuning;
    n.vehicle = std::make_unique<KitVehicle>(tuning, n.chassis, n.raycaster.get());
    n.vehicle->rays = n.raycaster.get();
    n.vehicle->setCoordinateSystem(0, 1, 2);
    for (int i = 0; i < 4; ++i) {
        // The axle points left so that Bullet's forward (up × axle) is +z.
        n.vehicle->addWheel(btVector3(0, 0, 0), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                            spec.suspensionRestLength, spec.wheelRadius, tuning, i < 2);
    }
    for (int i = 0; i < 4; ++i) {
        engine::GameObject* w = nullptr;
        for (engine::GameObject* c : gameObject().children())
            if (c->name == kWheelNames[static_cast<std::size_t>(i)]) {
                w = c;
                break;
            }
        if (!w)
            w = &engine().createObject(kWheelNames[static_cast<std::size_t>(i)], &gameObject());
        wheels_[static_cast<std::size_t>(i)] = w;
    }
    applySpec();
    n.vehicle->resetSuspension();
    readBack();
}

void VehicleController::attach() {
    Native& n = *native_;
    if (!n.vehicle || n.inWorld)
        return;
    n.vehicle->resetSuspension();
    n.world->addAction(n.vehicle.get());
    n.inWorld = true;
    ++g_actionsInWorld;
}

void VehicleController::detach() {
    Native& n = *native_;
    if (!n.inWorld)
        return;
    n.world->removeAction(n.vehicle.get());
    n.inWorld = false;
    --g_actionsInWorld;
}

// ---- the physics step ------------------------------------------------------------------

void VehicleController::fixedUpdate() {
    const float dt = engine().time().fixedDeltaTime;
    build();
    attach();
    if (hasPhysics())
        readBack();

    const float reserveBefore = nitroReserve;
    if (extensions().nitroStep)
        extensions().nitroStep(*this, dt);
    else
        defaultNitroStep(*this, dt);
    burning_ = nitroReserve < reserveBefore;

    if (hasPhysics())
        drive(dt);
}

void VehicleController::applySpec() {
    Native& n = *native_;
    auto* body = body_.of(gameObject());
    if (body && spec.mass > 0.0f && body->mass != spec.mass)
        body->mass = spec.mass;
    const float mass = massNow();
    const float x[4] = {-spec.halfTrack, spec.halfTrack, -spec.halfTrack, spec.halfTrack};
    const float z[4] = {spec.frontAxle, spec.frontAxle, spec.rearAxle, spec.rearAxle};
    for (int i = 0; i < 4; ++i) {
        btWheelInfo& w = n.vehicle->getWheelInfo(i);
        w.m_chassisConnectionPointCS = btVector3(x[i], spec.connectionHeight, z[i]);
        w.m_suspensionRestLength1 = spec.suspensionRestLength;
        w.m_maxSuspensionTravelCm = spec.suspensionRestLength * 100.0f;
        w.m_wheelsRadius = spec.wheelRadius;
        w.m_suspensionStiffness = spec.suspensionStiffness;
        w.m_wheelsDampingCompression = kDampingCompression;
        w.m_wheelsDampingRelaxation = kDampingRelaxation;
        w.m_frictionSlip = spec.grip;
        w.m_rollInfluence = kRollInfluence;
        w.m_maxSuspensionForce = mass * kGravity * kMaxSuspensionLoad;
    }
    const float travel = spec.suspensionRestLength;
    n.vehicle->bumpStart = travel * (1.0f - kBumpStopShare);
    const float deep = travel * 0.9f;
    const float spring = spec.suspensionStiffness * deep;  // per wheel, per kg of car
    const float bump = std::max(0.0f, kGravity * kBumpStopLoad / 4.0f - spring);
    const float past = deep - n.vehicle->bumpStart;
    n.vehicle->bumpRate = past > 0.0f ? bump / (past * past) : 0.0f;
}

// Speed and the wheel objects from the step just taken.
void VehicleController::readBack() {
    Native& n = *native_;
    const btTransform& t = n.chassis->getWorldTransform();
    const btVector3 forward = t.getBasis().getColumn(2);
    speed = n.chassis->getLinearVelocity().dot(forward) * kKmh;
    for (int i = 0; i < 4; ++i) {
        engine::GameObject* w = wheels_[static_cast<std::size_t>(i)].get();
        if (!w)
            continue;
        const btWheelInfo& info = n.vehicle->getWheelInfo(i);
        const glm::vec3 hub = toGlm(info.m_chassisConnectionPointCS) +
                              glm::vec3(0, -info.m_raycastInfo.m_suspensionLength, 0);
        w->transform.setLocalPosition(hub);
        w->transform.setLocalRotation(glm::angleAxis(info.m_steering, glm::vec3(0, 1, 0)) *
                                      glm::angleAxis(info.m_rotation, glm::vec3(1, 0, 0)));
    }
}

void VehicleController::drive(float dt) {
    Native& n = *native_;
    applySpec();
    btRigidBody& body = *n.chassis;
    auto* rb = body_.of(gameObject());
    if (!rb || rb->isKinematic || !rb->inSimulation())
        return;

    float throttle = 0.0f, brake = 1.0f, steer = 0.0f;
    if (canControl) {
        throttle = std::clamp(throttleInput, 0.0f, 1.0f);
        brake = std::clamp(brakeInput, 0.0f, 1.0f);
        steer = std::clamp(steerInput, -1.0f, 1.0f);
    }

    const btVector3 forward = body.getWorldTransform().getBasis().getColumn(2);
    const float v = speed / kKmh;  // m/s along forward
    const float mass = massNow();
    const float weight = mass * kGravity;
    const float launchCap = weight * spec.grip * kLaunchFactor;
    const float top = spec.topSpeed / kKmh * (burning_ ? boostTopSpeedFactor : 1.0f);

    // Drive and brakes, shared by the four wheels.
    float driveForce = 0.0f;
    float brakeImpulse = 0.0f;
    if (throttle > 0.0f) {
        const float powerForce = spec.power * 1000.0f / std::max(std::abs(v), 1.0f);
        const float fade = std::clamp((top - v) / (top * kTopSpeedFade), 0.0f, 1.0f);
        driveForce = throttle * std::min(powerForce, launchCap) * fade;
    } else if (brake > 0.0f && canControl && v < kReverseBelow) {
        const float back = spec.reverseSpeed / kKmh;
        const float fade = std::clamp((back + v) / (back * kTopSpeedFade * 5.0f), 0.0f, 1.0f);
        driveForce = -brake * launchCap * 0.5f * fade;
    } else if (brake > 0.0f) {
        brakeImpulse = brake * mass * spec.brakeDeceleration * dt;
    } else {
        brakeImpulse = weight * kRollingResistance * dt;
    }
    for (int i = 0; i < 4; ++i) {
        n.vehicle->applyEngineForce(driveForce / 4.0f, i);
        n.vehicle->setBrake(brakeImpulse / 4.0f, i);
    }

    // Steering, rate-limited and narrower at speed.
    const float target = glm::radians(steer * maxSteerAngleNow());
    const float maxStep = kSteerRate * dt;
    n.steer += std::clamp(target - n.steer, -maxStep, maxStep);
    n.vehicle->setSteeringValue(n.steer, 0);
    n.vehicle->setSteeringValue(n.steer, 1);

    // Air drag, and the nitro's push.
    const btVector3 vel = body.getLinearVelocity();
    body.applyCentralForce(-vel * (mass * kAirDrag * vel.length()));
    if (burning_) {
        const float fade = std::clamp((top - v) / (top * kTopSpeedFade), 0.0f, 1.0f);
        body.applyCentralForce(forward * (mass * boostAcceleration * fade));
    }
}

// ---- queries -----------------------------------------------------------------------------

float VehicleController::massNow() const {
    const auto* body = body_.of(gameObject());
    return std::max(body ? body->mass : spec.mass, kMinMass);
}

bool VehicleController::hasPhysics() const {
    return native_->vehicle != nullptr;
}

bool VehicleController::inWorld() const {
    return native_->inWorld;
}

int VehicleController::actionsInWorld() {
    return g_actionsInWorld;
}

engine::GameObject* VehicleController::wheel(int index) const {
    if (index < 0 || index > 3)
        return nullptr;
    return wheels_[static_cast<std::size_t>(index)].get();
}

bool VehicleController::wheelTouching(int index) const {
    if (!hasPhysics() || index < 0 || index > 3)
        return false;
    return native_->vehicle->getWheelInfo(index).m_raycastInfo.m_isInContact;
}

int VehicleController::wheelsOnGround() const {
    int count = 0;
    for (int i = 0; i < 4; ++i)
        count += wheelTouching(i) ? 1 : 0;
    return count;
}

float VehicleController::suspensionLength(int index) const {
    if (!hasPhysics() || index < 0 || index > 3)
        return 0.0f;
    return native_->vehicle->getWheelInfo(index).m_raycastInfo.m_suspensionLength;
}

float VehicleController::wheelSpin(int index) const {
    if (!hasPhysics() || index < 0 || index > 3)
        return 0.0f;
    return native_->vehicle->getWheelInfo(index).m_rotation;
}

float VehicleController::steerAngle() const {
    return glm::degrees(native_->steer);
}

float VehicleController::maxSteerAngleNow() const {
    const float share = std::clamp(std::abs(speed) / std::max(spec.topSpeed, 1.0f), 0.0f, 1.0f);
    return spec.maxSteerAngle * (1.0f - (1.0f - kSteerAtTopSpeed) * share);
}

// ---- reset and nitro sources ------------------------------------------------------------

void VehicleController::reset() {
    engine::Transform& t = transform();
    glm::vec3 position = t.position();
    const float heading = headingOf(t);
    // Onto its wheels when ground is below: a car on its roof sits lower
    // than one on its wheels. The ray starts just above the car so that it
    // finds the floor the car lies on, not a roof above it.
    if (hasPhysics()) {
        RayHit hit;
        const btVector3 from = bt(position + glm::vec3(0, 0.5f, 0));
        const btVector3 to = bt(position - glm::vec3(0, 3.0f, 0));
        if (castWheelRay(*native_->world, from, to, native_->chassis, hit) && hit.fraction > 0)
            position.y = std::max(position.y, hit.point.y() + spec.restHeight());
    }
    t.setPosition(position);
    t.setRotation(glm::angleAxis(glm::radians(heading), glm::vec3(0, 1, 0)));
    if (auto* body = body_.of(gameObject())) {
        body->setVelocity(glm::vec3(0.0f));
        body->setAngularVelocity(glm::vec3(0.0f));
    }
    if (hasPhysics()) {
        native_->chassis->clearForces();
        native_->steer = 0.0f;
        for (int i = 0; i < 4; ++i)
            native_->vehicle->setSteeringValue(0.0f, i);
        native_->vehicle->resetSuspension();
    }
    speed = 0.0f;
    ++resets_;
}

void VehicleController::ensureNitroSources() {
    if (!nitroSound) {
        auto& o = engine().createObject("NOS Sound AudioSource", &gameObject());
        auto& src = o.addComponent<engine::AudioSource>();
        src.clip = nitroClip;
        src.loop = true;
        nitroSound = &src;
    }
    if (!blowOffSound) {
        auto& o = engine().createObject("NOS Blow", &gameObject());
        blowOffSound = &o.addComponent<engine::AudioSource>();
    }
}

}  // namespace kit
