#pragma once
// The autopilot: drives the VehicleController on its object along a route
// through the real physics, by writing the same inputs a player's controls
// would (steer, throttle, brake, boost) in every physics step.
//
//   steering  pure pursuit: aim at a point `lookAhead` metres along the route
//             and steer onto the arc through it;
//   speed     each waypoint's target speed, braking early enough for a slower
//             one ahead;
//   recovery  stuck (no headway while asking to move): reverse briefly, then
//             put the car back on the route; on its side or roof: reset();
//   rejoin    a car put somewhere else (a respawn at a checkpoint, a reset,
//             a teleport) carries on from the route point nearest it, ahead
//             of it, and builds up again the speed the road there needs.
//
// While enabled it marks the vehicle computer-driven, so the mobile controls
// leave it alone. It honours the vehicle's control-enabled flag: with the
// flag off the car holds and no stuck time is counted.

#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "engine/engine.h"

namespace kit {

class VehicleController;

struct Waypoint {
    glm::vec3 position{0.0f};   // world, m
    float targetSpeed = 60.0f;  // km/h to hold when passing it
};

struct Route {
    std::vector<Waypoint> waypoints;

    float length() const;  // m, first waypoint to last
};

class ComputerDriver : public engine::Behaviour {
    STUNT_BEHAVIOUR(ComputerDriver)

    Route route;
    engine::Ref<VehicleController> vehicle;  // empty: the one on this object

    // Tuning.
    float reachRadius = 4.0f;          // m; a waypoint this close counts as passed
    float lookAheadMin = 6.0f;         // m
    float lookAheadPerKmh = 0.12f;     // m of look-ahead per km/h of speed
    float lookAheadMax = 22.0f;        // m
    float brakingDeceleration = 6.0f;  // m/s² assumed when slowing for a waypoint ahead
    bool useNitro = true;              // boost when well below the target speed
    float stuckSeconds = 1.5f;         // no headway this long while asking to move
    float reverseSeconds = 1.2f;       // then back up this long
    int reversesBeforeReset = 2;       // tries before putting the car back on the route
    float flippedSeconds = 1.5f;       // on its side or roof this long: reset()

    // Starts the route over from its first waypoint.
    void setRoute(Route r);
    void restart();

    // Progress.
    std::size_t nextWaypoint() const { return next_; }  // == waypoints.size() at the end
    bool finished() const;
    float distanceToEnd() const;                      // m, along the route from the car
    int stuckResets() const { return stuckResets_; }  // flips and route placements
    int reverses() const { return reverses_; }
    int rejoins() const { return rejoins_; }  // times the car was found put elsewhere
    bool reversing() const { return reverseLeft_ > 0.0f; }

    void onEnable() override;
    void onDisable() override;
    void fixedUpdate() override;

  private:
    VehicleController* car() const;  // the set vehicle, else the one on this object
    engine::ComponentLink<VehicleController> own_;
    void advance(const glm::vec3& position);
    glm::vec3 lookAheadPoint(const glm::vec3& position, float distance) const;
    float allowedSpeed(const glm::vec3& position) const;
    void steerTowards(VehicleController& v, const glm::vec3& target);
    bool settled(const VehicleController& v) const;
    void recover(VehicleController& v, float dt, bool wantsToMove);
    void placeOnRoute(VehicleController& v);
    bool wasMoved(const VehicleController& v, const glm::vec3& position, float dt) const;
    void rejoin(const glm::vec3& position, const glm::vec3& forward);

    std::size_t next_ = 0;
    // The lowest waypoint height from each waypoint to the end, as setRoute
    // found them.
    std::vector<float> lowestAhead_;
    float stuckFor_ = 0.0f;
    float flippedFor_ = 0.0f;
    float reverseLeft_ = 0.0f;
    int triesHere_ = 0;
    int reverses_ = 0;
    int stuckResets_ = 0;
    int rejoins_ = 0;
    // Where the last step left the car and how often it had been reset.
    bool tracking_ = false;
    glm::vec3 lastPosition_{0.0f};
    int lastResets_ = 0;
};

}  // namespace kit
