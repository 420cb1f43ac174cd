// The autopilot through the real vehicle physics.

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kit/computer_driver.h"
#include "kit/mobile_controls.h"
#include "kit/sample_course.h"
#include "kit_fixture.h"

namespace kittest {
namespace {

using kit::ComputerDriver;
using kit::Route;
using kit::VehicleController;

// Puts the autopilot in charge of a physically simulated car and judges it by where the car goes
// and by the counters the driver keeps. A test gets its car first, then hands it to driver() with
// a route; frames are stepped until the route is finished or a time limit is up, while per-frame
// callbacks record what the end state alone cannot show, such as the closest pass or the longest
// flight. Resets and reverses are checked beside arrival, so a car that got there only by being
// put back on the road does not pass unnoticed.
class AutopilotTest : public KitTest {
  protected:
    // Also switches canControl on, so a test that wants a waiting car has to clear it after this
    // call.
    ComputerDriver& driver(VehicleController& v, const Route& route) {
        auto& d = v.gameObject().addComponent<ComputerDriver>();
        d.setRoute(route);
        v.canControl = true;
        return d;
    }
    // Frames until the route is done or `limit` seconds of game time pass;
    // `each` runs after every frame.
    template <class F>
    void driveUntilFinished(const ComputerDriver& d, double limit, F&& each) {
        // The limit is held against the engine's running clock, not counted from this call: time a
        // test has already run uses it up. On a timeout the loop just ends, so callers check
        // finished() themselves.
        while (!d.finished() && eng.time().time < limit) {
            eng.frame(kFrame);
            each();
        }
    }
    void driveUntilFinished(const ComputerDriver& d, double limit) {
        driveUntilFinished(d, limit, [] {});
    }
    void wall(const glm::vec3& centre, const glm::vec3& size) {
        auto& w = eng.createObject("Wall");
        w.transform.setLocalPosition(centre);
        w.addComponent<engine::BoxCollider>(size);
    }
};

TEST_F(AutopilotTest, DrivesAWindingFlatRouteToTheEnd) {
    ground();
    VehicleController& v = car("car", {0, 0, 0});
    Route route;
    route.waypoints = {{{0, 0, 40}, 70},
                       {{25, 0, 90}, 50},
                       {{30, 0, 140}, 60},
                       {{0, 0, 190}, 40},
                       {{-30, 0, 160}, 50}};
    ComputerDriver& d = driver(v, route);
    // The car starts at the origin, 40 m short of the first waypoint, and route.length() covers
    // only the legs between waypoints.
    EXPECT_NEAR(d.distanceToEnd(), 40.0f + route.length(), 0.5f);

    // Starts far above any real distance, so the first frame's measurement replaces it.
    std::vector<float> closest(route.waypoints.size(), 1e9f);
    std::size_t lastNext = 0;
    bool monotonic = true;
    driveUntilFinished(d, 60.0, [&] {
        // Multiplying by (1, 0, 1) drops the car's height, which leaves the distance along the
        // ground to waypoints at height 0.
        for (std::size_t i = 0; i < closest.size(); ++i)
            closest[i] =
                std::min(closest[i], glm::distance(v.transform().position() * glm::vec3(1, 0, 1),
                                                   route.waypoints[i].position));
        // Compared before lastNext is updated, and latched: one step backwards in the route keeps
        // it false to the end.
        monotonic = monotonic && d.nextWaypoint() >= lastNext;
        lastNext = d.nextWaypoint();
    });
    ASSERT_TRUE(d.finished()) << "stopped at waypoint " << d.nextWaypoint();
    EXPECT_LT(eng.time().time, 40.0) << "about 300 m at 40 to 70 km/h";
    EXPECT_TRUE(monotonic);
    for (std::size_t i = 0; i < closest.size(); ++i)
        EXPECT_LT(closest[i], d.reachRadius + 2.0f) << "went by waypoint " << i;
    EXPECT_EQ(d.distanceToEnd(), 0.0f);
    EXPECT_EQ(d.stuckResets(), 0);
    EXPECT_EQ(d.reverses(), 0);
    EXPECT_TRUE(v.computerDriven);

    run(4.0);
    EXPECT_NEAR(v.speed, 0.0f, 1.0f) << "it stops at the end";
}

TEST_F(AutopilotTest, HoldsEachWaypointsTargetSpeed) {
    ground();
    // Two cars share one world on parallel lanes 20 m apart, differing only in target speed.
    const float targets[] = {30.0f, 70.0f};
    std::vector<VehicleController*> cars;
    std::vector<ComputerDriver*> drivers;
    for (int i = 0; i < 2; ++i) {
        const float x = 20.0f * i;
        cars.push_back(&car("car", {x, 0, 0}));
        Route route;
        route.waypoints = {
            {{x, 0, 100}, targets[i]}, {{x, 0, 200}, targets[i]}, {{x, 0, 300}, targets[i]}};
        drivers.push_back(&driver(*cars.back(), route));
    }
    float passing[2] = {0, 0};
    // Zero means not measured yet. A car that never gets that far keeps 0 and fails the speed
    // check below.
    while (eng.time().time < 60.0 && (passing[0] == 0 || passing[1] == 0)) {
        eng.frame(kFrame);
        for (int i = 0; i < 2; ++i)
            if (passing[i] == 0 && drivers[static_cast<std::size_t>(i)]->nextWaypoint() == 2)
                passing[i] = cars[static_cast<std::size_t>(i)]->speed;
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(passing[i], targets[i], 5.0f) << targets[i];
}

TEST_F(AutopilotTest, ClimbsTheRampJumpsAndLandsOnTheSampleCourse) {
    kit::SampleCourse course = kit::buildSampleCourse(eng);
    VehicleController& v = *course.controller;
    ComputerDriver& d = *course.driver;
    float peak = 0.0f;
    int airborne = 0, longestFlight = 0;
    driveUntilFinished(d, 60.0, [&] {
        peak = std::max(peak, v.transform().position().y);
        // Counts consecutive frames with no wheel down; a single wheel touching sets it back to 0,
        // so separate hops do not add up.
        airborne = v.wheelsOnGround() == 0 ? airborne + 1 : 0;
        longestFlight = std::max(longestFlight, airborne);
    });
    ASSERT_TRUE(d.finished()) << "stopped at waypoint " << d.nextWaypoint();
    EXPECT_LT(eng.time().time, 40.0);
    EXPECT_GT(peak, 3.5f) << "over the 3 m ramp";
    EXPECT_GT(longestFlight * kFrame, 0.5) << "a jump, not a roll over the lip";
    // An up.y of 0.95 allows a tilt of about 18 degrees.
    EXPECT_GT(v.transform().up().y, 0.95f) << "landed on its wheels";
    EXPECT_EQ(d.stuckResets(), 0);
}

TEST_F(AutopilotTest, PutsAnUpsideDownCarBackOnItsWheelsAndCarriesOn) {
    ground();
    VehicleController& v = car("car", {0, 1.0f, 0});
    // Rolled about its own long axis, so it lies on its roof but still heads along the route.
    v.transform().setRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1)));
    Route route;
    route.waypoints = {{{0, 0, 40}, 50}, {{0, 0, 80}, 50}};
    ComputerDriver& d = driver(v, route);
    run(d.flippedSeconds + 1.5);
    EXPECT_EQ(d.stuckResets(), 1);
    EXPECT_EQ(v.resets(), 1);
    driveUntilFinished(d, 30.0);
    EXPECT_TRUE(d.finished());
    EXPECT_EQ(d.stuckResets(), 1);
}

TEST_F(AutopilotTest, BacksAwayFromAWallToReachAWaypointBehindIt) {
    ground();
    wall({0, 1.5f, 4.0f}, {30, 3, 1});  // a metre in front of the bumper
    VehicleController& v = car("car", {0, 0, 0});
    Route route;
    route.waypoints = {{{0, 0, -30}, 30}};
    ComputerDriver& d = driver(v, route);
    bool throughWall = false;
    // The wall is 1 m thick around z = 4, so its near face is at 3.5; the car's origin beyond that
    // at any frame counts as driving through.
    driveUntilFinished(d, 40.0, [&] { throughWall |= v.transform().position().z > 3.5f; });
    EXPECT_TRUE(d.finished());
    EXPECT_GE(d.reverses(), 1);
    EXPECT_EQ(d.stuckResets(), 0) << "backing up was enough";
    EXPECT_FALSE(throughWall);
}

TEST_F(AutopilotTest, WhenBackingUpDoesNotHelpTheCarGoesBackOnTheRoute) {
    ground();
    // Reaches 150 m to either side and stands between the two waypoints, so the route cannot be
    // finished and the loop below waits for a reset instead.
    wall({0, 2, 60}, {300, 4, 2});  // across the whole road
    VehicleController& v = car("car", {0, 0, 0});
    Route route;
    route.waypoints = {{{0, 0, 20}, 40}, {{0, 0, 100}, 40}};
    ComputerDriver& d = driver(v, route);
    // Stops in the very frame of the reset, before the car drives on, which lets the position be
    // checked to a millimetre.
    while (d.stuckResets() == 0 && eng.time().time < 60.0)
        eng.frame(kFrame);
    ASSERT_EQ(d.stuckResets(), 1);
    EXPECT_EQ(d.reverses(), d.reversesBeforeReset);
    EXPECT_EQ(d.nextWaypoint(), 1u);
    const glm::vec3 p = v.transform().position();
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.z, 20.0f, 1e-3f) << "at the last waypoint passed";
    EXPECT_NEAR(headingOf(v.transform()), 0.0f, 0.1f) << "facing the next one";
    EXPECT_GT(p.y, 0.5f) << "on its wheels";
}

TEST_F(AutopilotTest, WaitsWithoutControlAndCountsNoStuckTime) {
    ground();
    VehicleController& v = car("car", {0, 0, 0});
    Route route;
    route.waypoints = {{{0, 0, 50}, 60}};
    ComputerDriver& d = driver(v, route);
    // Has to follow driver(), which gave the car control.
    v.canControl = false;
    run(6.0);
    EXPECT_LT(v.transform().position().z, 0.1f);
    EXPECT_EQ(d.reverses(), 0);
    EXPECT_EQ(d.stuckResets(), 0);
    v.canControl = true;
    driveUntilFinished(d, 30.0);
    EXPECT_TRUE(d.finished());
}

TEST_F(AutopilotTest, HandsTheCarBackToTheMobileControlsWhenSwitchedOff) {
    ground();
    VehicleController& v = car("car", {0, 0, 0});
    auto& controls = eng.createObject("Kit Canvas").addComponent<kit::MobileControls>();
    controls.leftPressed = true;  // the player's thumb on the left arrow all along
    Route route;
    route.waypoints = {{{0, 0, 60}, 50}, {{0, 0, 120}, 50}};
    ComputerDriver& d = driver(v, route);
    run(5.0);
    EXPECT_NEAR(v.transform().position().x, 0.0f, 0.5f) << "the arrow did not steer it";
    EXPECT_GT(v.throttleInput, 0.0f);

    d.setEnabled(false);
    // Checked before another frame runs: switching the driver off must clear the flag at once.
    EXPECT_FALSE(v.computerDriven);
    run(0.5);
    // Full left from the arrow still held. No pedal is pressed, so the throttle has to fall to 0
    // rather than keep the autopilot's last value.
    EXPECT_FLOAT_EQ(v.steerInput, -1.0f) << "the player's controls again";
    EXPECT_FLOAT_EQ(v.throttleInput, 0.0f);
}

}  // namespace
}  // namespace kittest
