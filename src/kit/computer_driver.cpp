#include "kit/computer_driver.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/rigid_body.h"
#include "kit/vehicle_controller.h"

namespace kit {

namespace {

constexpr float kKmh = 3.6f;
constexpr float kGravity = 9.81f;
// Below this (km/h) the car counts as standing.
constexpr float kStandingSpeed = 2.0f;
// Speed error (km/h) that asks for full throttle or full brake.
constexpr float kThrottleBand = 8.0f;
constexpr float kBrakeBand = 15.0f;
// Over the allowed speed by more than this (km/h) before braking.
constexpr float kBrakeMargin = 4.0f;
// Below the allowed speed by more than this (km/h) to use nitro.
constexpr float kNitroShortfall = 25.0f;
// Share of its speed a car may slide sideways and still burn nitro.
constexpr float kNitroSlip = 0.08f;
// Up-axis height below which the car lies on its side or roof.
constexpr float kFlippedUp = 0.3f;
// Up-axis height below which the car is on a wall or a ceiling.
constexpr float kWallUp = 0.6f;
// Metres a car may move in a step beyond what its speed explains (bumps,
// landings) before it counts as put elsewhere.
constexpr float kMovedSlack = 3.0f;
// Metres added to the distance of a route segment running against the
// car's heading when rejoining, so the way back of a hairpin loses.
constexpr float kWrongWayPenalty = 30.0f;
// Boost input at rest and when asking for nitro.
constexpr float kNoBoost = 1.0f;
constexpr float kFullBoost = 2.5f;

}  // namespace

float Route::length() const {
    float total = 0.0f;
    for (std::size_t i = 1; i < waypoints.size(); ++i)
        total += glm::distance(waypoints[i - 1].position, waypoints[i].position);
    return total;
}

void ComputerDriver::describe(engine::ClassBuilder<ComputerDriver>& c) {
    c.op("restart", &ComputerDriver::restart);
    c.field("useNitro", &ComputerDriver::useNitro);
    c.field("reachRadius", &ComputerDriver::reachRadius);
}

void ComputerDriver::setRoute(Route r) {
    route = std::move(r);
    const auto& w = route.waypoints;
    lowestAhead_.resize(w.size());
    for (std::size_t j = w.size(); j-- > 0;)
        lowestAhead_[j] =
            j + 1 < w.size() ? std::min(w[j].position.y, lowestAhead_[j + 1]) : w[j].position.y;
    restart();
}

void ComputerDriver::restart() {
    next_ = 0;
    stuckFor_ = flippedFor_ = reverseLeft_ = 0.0f;
    triesHere_ = 0;
    tracking_ = false;
}

bool ComputerDriver::finished() const {
    return next_ >= route.waypoints.size();
}

VehicleController* ComputerDriver::car() const {
    if (VehicleController* v = vehicle.get())
        return v;
    return own_.of(gameObject());
}

void ComputerDriver::onEnable() {
    if (VehicleController* v = car())
        v->computerDriven = true;
}

void ComputerDriver::onDisable() {
    tracking_ = false;
    if (VehicleController* v = car()) {
        v->computerDriven = false;
        v->throttleInput = v->brakeInput = v->steerInput = 0.0f;
        v->boostInput = kNoBoost;
    }
}

float ComputerDriver::distanceToEnd() const {
    if (finished())
        return 0.0f;
    const VehicleController* v = car();
    const glm::vec3 from = v ? v->transform().position() : route.waypoints[next_].position;
    float total = glm::distance(from, route.waypoints[next_].position);
    for (std::size_t i = next_ + 1; i < route.waypoints.size(); ++i)
        total += glm::distance(route.waypoints[i - 1].position, route.waypoints[i].position);
    return total;
}

// ---- route geometry ------------------------------------------------------------------

// Passes every waypoint the car is near or beyond (its projection on the
// segment into the waypoint has run past the end), so a car that goes wide
// or flies over one does not turn back for it.
void ComputerDriver::advance(const glm::vec3& p) {
    const auto& w = route.waypoints;
    while (next_ < w.size()) {
        const glm::vec3 b = w[next_].position;
        bool passed = glm::distance(p, b) <= reachRadius;
        const glm::vec3 a = next_ > 0 ? w[next_ - 1].position : p;
        const glm::vec3 ab = b - a;
        if (!passed && next_ > 0 && glm::dot(ab, ab) > 1e-6f)
            passed = glm::dot(p - a, ab) >= glm::dot(ab, ab);
        if (!passed)
            return;
        ++next_;
        triesHere_ = 0;
    }
}

// Put elsewhere since the last step: further than its speed could carry
// it, or reset (which also stops it).
bool ComputerDriver::wasMoved(const VehicleController& v, const glm::vec3& p, float dt) const {
    if (v.resets() != lastResets_)
        return true;
    const float reach = std::abs(v.speed) / kKmh * dt * 3.0f + kMovedSlack;
    return glm::distance(p, lastPosition_) > reach;
}

// Carries on from the route segment nearest the car that runs its way (a
// road may pass under or beside itself), aiming at the waypoint that ends
// it; the targets from there on give the run-up the road ahead needs.
void ComputerDriver::rejoin(const glm::vec3& p, const glm::vec3& forward) {
    const auto& w = route.waypoints;
    ++rejoins_;
    stuckFor_ = flippedFor_ = reverseLeft_ = 0.0f;
    triesHere_ = 0;
    if (w.empty())
        return;
    std::size_t best = 0;
    float bestScore = glm::distance(p, w[0].position);
    for (std::size_t i = 1; i < w.size(); ++i) {
        const glm::vec3 a = w[i - 1].position, ab = w[i].position - a;
        const float len2 = glm::dot(ab, ab);
        const float t = len2 > 1e-6f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 1.0f;
        float score = glm::distance(p, a + ab * t);
        if (len2 > 1e-6f && glm::dot(ab, forward) < 0.0f)
            score += kWrongWayPenalty;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    next_ = best;
}

// The point `distance` metres along the route ahead of the car's place on
// it; past the last waypoint the last segment is extended.
glm::vec3 ComputerDriver::lookAheadPoint(const glm::vec3& p, float distance) const {
    const auto& w = route.waypoints;
    glm::vec3 cur = p;
    if (next_ > 0) {
        const glm::vec3 a = w[next_ - 1].position, b = w[next_].position;
        const glm::vec3 ab = b - a;
        const float len2 = glm::dot(ab, ab);
        const float t = len2 > 1e-6f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 1.0f;
        cur = a + ab * t;
    }
    float left = distance;
    glm::vec3 dir{0, 0, 1};
    for (std::size_t j = next_; j < w.size(); ++j) {
        const glm::vec3 seg = w[j].position - cur;
        const float len = glm::length(seg);
        if (len > 1e-4f)
            dir = seg / len;
        if (len >= left)
            return cur + dir * left;
        left -= len;
        cur = w[j].position;
    }
    if (w.size() >= 2) {
        const glm::vec3 last = w.back().position - w[w.size() - 2].position;
        if (glm::length(last) > 1e-4f)
            dir = glm::normalize(last);
    }
    return cur + dir * left;
}

// The highest speed (km/h) from which every waypoint ahead can still be met
// at its target speed. A climb to it slows the car by itself, a drop to it
// speeds the car up: the height between counts with the brakes.
float ComputerDriver::allowedSpeed(const glm::vec3& p) const {
    const auto& w = route.waypoints;
    float allowed = w[next_].targetSpeed;
    float along = glm::distance(p, w[next_].position);
    // The deepest drop ahead: no waypoint further on can leave less slack
    // than a standstill that far down, at the distance reached so far.
    // (The lowest point less the car's height is the least of the heights
    // less it, to the last bit: rounding keeps the order.)
    float drop = 0.0f;
    if (lowestAhead_.size() == w.size()) {
        drop = std::min(drop, lowestAhead_[next_] - p.y);
    } else {
        for (std::size_t j = next_; j < w.size(); ++j)
            drop = std::min(drop, w[j].position.y - p.y);
    }
    for (std::size_t j = next_; j < w.size(); ++j) {
        if (j > next_)
            along += glm::distance(w[j - 1].position, w[j].position);
        const float v = w[j].targetSpeed / kKmh;
        const float climb = w[j].position.y - p.y;
        const float slack =
            std::max(0.0f, v * v + 2.0f * (brakingDeceleration * along + kGravity * climb));
        const float reach = std::sqrt(slack) * kKmh;
        allowed = std::min(allowed, reach);
        if (reach > 400.0f)
            break;  // nothing further ahead can matter
        const float least = 2.0f * (brakingDeceleration * along + kGravity * drop);
        if (least > 0.0f && std::sqrt(least) * kKmh >= allowed)
            break;  // nor can anything further ask for less than allowed
    }
    return allowed;
}

// Pure pursuit: the arc from the car through the target has curvature
// 2·x / d² (x to the side, d the distance); the front wheels take the angle
// of that arc over the wheelbase.
void ComputerDriver::steerTowards(VehicleController& v, const glm::vec3& target) {
    const glm::vec3 local =
        glm::inverse(v.transform().rotation()) * (target - v.transform().position());
    // On a road that bends up (a loop) the target lies above as much as
    // ahead: its distance counts in full, so the car does not swerve at it.
    const float d2 = glm::dot(local, local);
    float steer = 0.0f;
    if (local.z < 0.0f && std::abs(local.y) < -local.z) {
        steer = local.x >= 0.0f ? 1.0f : -1.0f;  // behind: full lock towards it
    } else if (d2 > 1e-4f) {
        const float wheelbase = v.spec.frontAxle - v.spec.rearAxle;
        const float angle = glm::degrees(std::atan(wheelbase * 2.0f * local.x / d2));
        steer = angle / std::max(v.maxSteerAngleNow(), 1.0f);
    }
    v.steerInput = std::clamp(steer, -1.0f, 1.0f);
}

// ---- the physics step ------------------------------------------------------------------

void ComputerDriver::fixedUpdate() {
    VehicleController* v = car();
    if (!v)
        return;
    v->computerDriven = true;
    const float dt = engine().time().fixedDeltaTime;
    const glm::vec3 p = v->transform().position();
    if (tracking_ && wasMoved(*v, p, dt))
        rejoin(p, v->transform().forward());
    tracking_ = true;
    lastPosition_ = p;
    lastResets_ = v->resets();
    advance(p);

    v->boostInput = kNoBoost;
    if (finished() || route.waypoints.empty()) {
        v->throttleInput = 0.0f;
        v->steerInput = 0.0f;
        // A brake held at a standstill would reverse.
        v->brakeInput = v->speed > kStandingSpeed ? 1.0f : 0.0f;
        return;
    }

    const float lookAhead =
        std::clamp(lookAheadMin + lookAheadPerKmh * std::abs(v->speed), lookAheadMin, lookAheadMax);
    steerTowards(*v, lookAheadPoint(p, lookAhead));

    const float error = allowedSpeed(p) - v->speed;
    v->throttleInput = std::clamp(error / kThrottleBand, 0.0f, 1.0f);
    v->brakeInput = 0.0f;
    // On a wall or upside down (a loop, a wall ride) the car coasts: braking
    // there would rob it of the speed that holds it to the road.
    const bool onWall = v->transform().up().y < kWallUp;
    if (error < -kBrakeMargin && v->speed > kStandingSpeed && !onWall)
        v->brakeInput = std::clamp((-error - kBrakeMargin) / kBrakeBand, 0.0f, 1.0f);
    if (useNitro && error > kNitroShortfall && std::abs(v->steerInput) < 0.3f && settled(*v))
        v->boostInput = kFullBoost;

    recover(*v, dt, v->throttleInput > 0.3f);
}

// On all four wheels and rolling the way it points: nitro burnt while the
// car slides or lifts a wheel pushes it across the road, not along it.
bool ComputerDriver::settled(const VehicleController& v) const {
    if (v.wheelsOnGround() < 4)
        return false;
    const auto* body = v.gameObject().getComponent<engine::RigidBody>();
    if (!body)
        return true;
    const glm::vec3 velocity = body->velocity();
    const float sideways = std::abs(glm::dot(velocity, v.transform().right()));
    return sideways <= kNitroSlip * glm::length(velocity) + 0.5f;
}

void ComputerDriver::recover(VehicleController& v, float dt, bool wantsToMove) {
    if (!v.canControl) {
        stuckFor_ = flippedFor_ = reverseLeft_ = 0.0f;
        return;
    }
    // On its side or roof.
    if (v.transform().up().y < kFlippedUp && v.wheelsOnGround() < 2) {
        flippedFor_ += dt;
        if (flippedFor_ >= flippedSeconds) {
            v.reset();
            ++stuckResets_;
            flippedFor_ = stuckFor_ = reverseLeft_ = 0.0f;
        }
        return;
    }
    flippedFor_ = 0.0f;

    // Backing out: brake held at a standstill reverses; steer the other way.
    if (reverseLeft_ > 0.0f) {
        reverseLeft_ -= dt;
        v.throttleInput = 0.0f;
        v.brakeInput = 1.0f;
        v.boostInput = kNoBoost;
        v.steerInput = -v.steerInput;
        return;
    }

    if (!wantsToMove || std::abs(v.speed) > kStandingSpeed) {
        stuckFor_ = 0.0f;
        return;
    }
    stuckFor_ += dt;
    if (stuckFor_ < stuckSeconds)
        return;
    stuckFor_ = 0.0f;
    if (triesHere_ < reversesBeforeReset) {
        ++triesHere_;
        ++reverses_;
        reverseLeft_ = reverseSeconds;
        return;
    }
    triesHere_ = 0;
    placeOnRoute(v);
    ++stuckResets_;
}

// Back at the last waypoint passed, facing the next one, on its wheels.
void ComputerDriver::placeOnRoute(VehicleController& v) {
    const auto& w = route.waypoints;
    const glm::vec3 at = next_ > 0 ? w[next_ - 1].position : v.transform().position();
    const glm::vec3 towards = w[next_].position - at;
    v.transform().setPosition(at);
    if (glm::length(glm::vec2(towards.x, towards.z)) > 1e-3f)
        v.transform().setRotation(
            glm::angleAxis(std::atan2(towards.x, towards.z), glm::vec3(0, 1, 0)));
    v.reset();
}

}  // namespace kit
