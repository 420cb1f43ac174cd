/*
 * Runs whole vehicles in the physics engine and compares their motion with their specs: standing,
 * driving, braking, steering, reset, wheel objects, trigger volumes and nitro. A test lays a
 * ground, places cars on it, grants control and sets inputs, then runs simulated time and reads
 * speed, position and wheel contact. Inputs act only while canControl is set, and they stay set
 * until the test changes them. Vehicle speed is in km/h but body velocity in m/s, hence the factor
 * 3.6. Results come from a simulation, so most limits are ranges wide enough for small changes in
 * tuning.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace kittest {
namespace {

using kit::VehicleController;
using kit::VehicleSpec;

using VehicleTest = KitTest;

// ---- standing and driving ---------------------------------------------------------------

TEST_F(VehicleTest, SettlesOnItsFourWheelsWithTheChassisClearOfTheGround) {
    // The default ground reaches from z = -100 to z = 700, its top at y = 0.
    ground();
    VehicleController& v = car("car", {0, 0.5f, 0});  // dropped from half a metre
    run(3.0);

    ASSERT_TRUE(v.hasPhysics());
    EXPECT_EQ(v.wheelsOnGround(), 4);
    const float y = v.transform().position().y;
    EXPECT_GT(y, 0.3f) << "the chassis box starts at the origin: it must ride above the ground";
    EXPECT_LT(y, v.spec.restHeight()) << "the springs carry the weight, so they are compressed";
    // Four springs of stiffness k per kg hold m·g: each is compressed by g / (4k).
    const float sag = 9.81f / (4.0f * v.spec.suspensionStiffness);
    // Rest length minus current length is the compression. Checking each wheel also shows that the
    // weight is spread evenly, within 2 cm.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(v.spec.suspensionRestLength - v.suspensionLength(i), sag, 0.02f) << i;
    // Sampled after three seconds and compared one second later, so slow creeping or bouncing
    // fails even when the height itself is right.
    const glm::vec3 at = v.transform().position();
    run(1.0);
    EXPECT_LT(glm::distance(v.transform().position(), at), 0.002f) << "at rest";
    EXPECT_NEAR(v.speed, 0.0f, 0.2f);
    EXPECT_GT(v.transform().up().y, 0.999f);
}

TEST_F(VehicleTest, FullThrottleDrivesForwardAtAPlausibleSpeedInKmh) {
    ground();
    VehicleController& v = car("car", {0, 0, 0});
    v.canControl = true;
    // One second without throttle lets the suspension settle, so the next five measure driving
    // alone.
    run(1.0);
    v.throttleInput = 1.0f;
    run(5.0);

    const glm::vec3 p = v.transform().position();
    EXPECT_GT(p.z, 40.0f) << "forward is +z";
    EXPECT_NEAR(p.x, 0.0f, 0.3f) << "straight on";
    EXPECT_GT(v.speed, 50.0f) << "a road car after five seconds";
    EXPECT_LT(v.speed, 130.0f);
    EXPECT_NEAR(v.speed, glm::length(body(v).velocity()) * 3.6f, 1.0f) << "km/h, not m/s";
    EXPECT_EQ(v.wheelsOnGround(), 4);
}

TEST_F(VehicleTest, TopSpeedCapsFullThrottle) {
    // Reaches to z = 2900. At 110 km/h a car can cover up to 764 m in 25 s, which is past the end
    // of the default ground at z = 700.
    ground({300, 1, 3000}, {0, 0, 1400});
    const float tops[] = {60.0f, 110.0f};
    std::vector<VehicleController*> cars;
    for (int i = 0; i < 2; ++i) {
        VehicleSpec spec = carSpec();
        spec.topSpeed = tops[i];
        // The cars start 10 m apart in x so that they do not touch while driving side by side.
        cars.push_back(&car("car", {10.0f * i, 0, 0}, 0.0f, spec));
        cars.back()->canControl = true;
        cars.back()->throttleInput = 1.0f;
    }
    // The cap is checked against the highest speed of any frame, so a short overshoot counts. The
    // final speed then shows that the car really reached its cap: for 60 that means at most 60.5
    // and above 55.
    float fastest[2] = {0, 0};
    for (int f = 0; f < 25 * 60; ++f) {
        eng.frame(kFrame);
        for (int i = 0; i < 2; ++i)
            fastest[i] = std::max(fastest[i], cars[i]->speed);
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(tops[i]);
        EXPECT_LE(fastest[i], tops[i] + 0.5f);
        EXPECT_GT(cars[i]->speed, tops[i] - 5.0f) << "enough power to get there";
    }
}

TEST_F(VehicleTest, BrakeStopsTheCarAndHeldAtAStandstillBacksItUp) {
    ground();
    VehicleController& v = car("car", {0, 0, 0});
    v.canControl = true;
    v.throttleInput = 1.0f;
    // The time limit ends the loop for a car that never gets to 60 km/h, so the test cannot hang.
    while (v.speed < 60.0f && eng.time().time < 20.0)
        eng.frame(kFrame);
    v.throttleInput = 0.0f;
    v.brakeInput = 1.0f;
    const float from = v.transform().position().z;
    const double t0 = eng.time().time;
    // 60 km/h is 16.7 m/s; at 9 m/s² that takes 16.7 / 9 ≈ 1.9 s and 16.7² / 18 ≈ 15.5 m. The
    // limits below bracket these figures.
    while (v.speed > 0.5f && eng.time().time < t0 + 10.0)
        eng.frame(kFrame);

    EXPECT_LT(eng.time().time - t0, 3.0) << "60 km/h at about 9 m/s² takes 2 s";
    EXPECT_LT(v.transform().position().z - from, 25.0f) << "about 16 m";
    EXPECT_GT(v.transform().position().z - from, 8.0f) << "not a wall";

    // Nothing is changed here: the brake is still held at 1 with no throttle, and at a standstill
    // the same input drives the car backwards.
    run(3.0);
    EXPECT_LT(v.speed, -5.0f) << "reversing";
    EXPECT_GE(v.speed, -v.spec.reverseSpeed - 0.5f);
}

// Positive steer turns right: towards +x, heading growing.
TEST_F(VehicleTest, SteeringTurnsTheCarTheWayOfTheInput) {
    // Car i belongs to case i and starts at x = -40, 0 or 40, which is why the checks subtract
    // that start again.
    ground();
    struct Case {
        float steer;
        float sign;
    } cases[] = {{1.0f, 1.0f}, {-1.0f, -1.0f}, {0.0f, 0.0f}};
    std::vector<VehicleController*> cars;
    for (int i = 0; i < 3; ++i) {
        cars.push_back(&car("car", {-40.0f + 40.0f * i, 0, 0}));
        cars.back()->canControl = true;
        cars.back()->throttleInput = 0.5f;
    }
    // All three drive straight first, so that steering begins at speed.
    run(3.0);
    for (int i = 0; i < 3; ++i)
        cars[static_cast<std::size_t>(i)]->steerInput = cases[i].steer;
    // Kept to one second because headingOf comes from atan2 and wraps at ±180°; a car turning
    // further than that would report the opposite sign.
    run(1.0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].steer);
        VehicleController& v = *cars[static_cast<std::size_t>(i)];
        const float heading = headingOf(v.transform());
        if (cases[i].sign == 0.0f) {
            EXPECT_NEAR(heading, 0.0f, 0.5f);
            continue;
        }
        // Multiplying by the sign lets left and right share one limit: a heading of -45° with
        // steer -1 gives 45.
        EXPECT_GT(heading * cases[i].sign, 30.0f) << "a sharp turn at about 40 km/h";
        EXPECT_GT((v.transform().position().x - (-40.0f + 40.0f * i)) * cases[i].sign, 2.0f);
        EXPECT_GT(v.steerAngle() * cases[i].sign, 10.0f) << "front wheels point into the turn";
        EXPECT_EQ(v.wheelsOnGround(), 4) << "and it stays on its wheels";
    }
}

// Each spec field shows in how the car drives.
TEST_F(VehicleTest, SpecsMakeVehiclesDriveDifferently) {
    // Each car differs from the base car in one field. The first half compares acceleration, the
    // second half cornering, and each case is judged only in the half its flag selects.
    ground();
    struct Case {
        const char* name;
        void (*change)(VehicleSpec&);
        bool accelerationDrops;  // else: the turn is wider
    } cases[] = {
        {"twice as heavy", [](VehicleSpec& s) { s.mass *= 2.0f; }, true},
        {"half the power", [](VehicleSpec& s) { s.power *= 0.5f; }, true},
        {"a third of the grip", [](VehicleSpec& s) { s.grip /= 3.0f; }, false},
    };
    constexpr int n = 3;
    VehicleController& base = car("base", {-60, 0, 0});
    std::vector<VehicleController*> cars;
    for (int i = 0; i < n; ++i) {
        VehicleSpec spec = carSpec();
        cases[i].change(spec);
        cars.push_back(&car(cases[i].name, {-30.0f + 30.0f * i, 0, 0}, 0.0f, spec));
    }
    for (VehicleController* v : cars)
        v->canControl = true;
    base.canControl = true;
    for (VehicleController* v : cars)
        v->throttleInput = 1.0f;
    base.throttleInput = 1.0f;
    run(6.0);
    // Kept before the throttle is released, because the cornering half gives every car this same
    // speed.
    const float baseSpeed = base.speed;
    for (int i = 0; i < n; ++i) {
        if (cases[i].accelerationDrops) {
            // Has to be at least 15 % slower than the base car, so a marginal difference does not
            // pass.
            EXPECT_LT(cars[static_cast<std::size_t>(i)]->speed, baseSpeed * 0.85f) << cases[i].name;
        }
    }

    // Cornering at the same speed: less grip, less turn.
    for (VehicleController* v : cars)
        v->throttleInput = 0.0f;
    base.throttleInput = 0.0f;
    const float turnFrom = headingOf(base.transform());
    std::vector<float> from;
    for (VehicleController* v : cars) {
        // Full throttle has left the cars at different speeds, which would blur the effect of
        // grip, so each gets the base car's speed and direction. Dividing by 3.6 turns km/h into
        // the m/s the body expects.
        body(*v).setVelocity(base.transform().forward() * (baseSpeed / 3.6f));
        from.push_back(headingOf(v->transform()));
        v->steerInput = 1.0f;
    }
    base.steerInput = 1.0f;
    run(0.8);
    const float baseTurn = headingOf(base.transform()) - turnFrom;
    for (int i = 0; i < n; ++i) {
        if (!cases[i].accelerationDrops) {
            // The change in heading since steering began is compared, so any small drift from the
            // straight run drops out.
            const float turn = headingOf(cars[static_cast<std::size_t>(i)]->transform()) -
                               from[static_cast<std::size_t>(i)];
            EXPECT_LT(turn, baseTurn * 0.8f) << cases[i].name;
        }
    }
}

TEST_F(VehicleTest, TheBodyTakesTheSpecsMassUnlessTheSpecLeavesItOut) {
    ground();
    VehicleSpec spec = carSpec();
    spec.mass = 1750.0f;
    VehicleController& v = car("car", {0, 0, 0}, 0.0f, spec);
    run(0.1);
    EXPECT_FLOAT_EQ(body(v).mass, 1750.0f);
    // Changed while the car is live: the controller has to carry the spec's mass over to the body
    // again, not just at the start.
    v.spec.mass = 900.0f;
    run(0.1);
    EXPECT_FLOAT_EQ(body(v).mass, 900.0f);

    // A mass of 0 in the spec means that the body keeps its own, and massNow then reports the
    // body's value.
    v.spec.mass = 0.0f;
    body(v).mass = 640.0f;
    run(0.1);
    EXPECT_FLOAT_EQ(body(v).mass, 640.0f);
    EXPECT_FLOAT_EQ(v.massNow(), 640.0f);
}

// ---- control flag, reset, freeze --------------------------------------------------------------

TEST_F(VehicleTest, WithoutControlInputsAreIgnoredAndTheBrakesHold) {
    ground();
    // Never gets canControl, yet all its inputs are set, so movement or a steered wheel would show
    // an input leaking through.
    VehicleController& still = car("still", {0, 0, 0});
    still.throttleInput = 1.0f;
    still.steerInput = 1.0f;
    still.boostInput = 2.5f;
    VehicleController& rolling = car("rolling", {20, 0, 0});
    rolling.canControl = true;
    rolling.throttleInput = 1.0f;
    run(1.0);
    const glm::vec3 at = still.transform().position();
    run(3.0);
    EXPECT_LT(glm::distance(still.transform().position(), at), 0.05f);
    EXPECT_NEAR(still.speed, 0.0f, 0.5f);
    EXPECT_NEAR(still.steerAngle(), 0.0f, 1e-3f);

    // Taking control away from a moving car stops it.
    ASSERT_GT(rolling.speed, 40.0f);
    // Throttle is left at 1, so the stop comes from losing control and not from releasing the
    // pedal.
    rolling.canControl = false;
    run(3.0);
    EXPECT_NEAR(rolling.speed, 0.0f, 0.5f);
}

TEST_F(VehicleTest, ResetPutsAnUpsideDownCarBackOnItsWheelsAtRest) {
    ground();
    VehicleController& v = car("car", {0, 1.5f, 0});
    // On its roof, nose 30° right of +z, still tumbling a little.
    v.transform().setRotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)) *
                              glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1)));
    run(2.0);
    ASSERT_LT(v.transform().up().y, -0.9f) << "lying on its roof";
    ASSERT_EQ(v.wheelsOnGround(), 0);
    // Leftover spin and velocity are put on by hand so that reset has something to clear.
    body(v).setAngularVelocity({0.5f, 0, 0});
    body(v).setVelocity({1, 0, 2});
    const glm::vec3 where = v.transform().position();

    // Acts at once: the checks after it run before any further frame.
    v.reset();
    EXPECT_GT(v.transform().up().y, 0.9999f);
    EXPECT_NEAR(headingOf(v.transform()), 30.0f, 0.5f) << "heading kept";
    EXPECT_NEAR(v.transform().position().x, where.x, 1e-4f);
    EXPECT_NEAR(v.transform().position().z, where.z, 1e-4f);
    EXPECT_EQ(glm::length(body(v).velocity()), 0.0f);
    EXPECT_EQ(glm::length(body(v).angularVelocity()), 0.0f);
    EXPECT_EQ(v.resets(), 1);

    // Three frames. Only the horizontal part is compared, since the car may be dropping onto its
    // wheels and gain vertical speed.
    run(0.05);
    const glm::vec3 after = body(v).velocity();
    EXPECT_LT(glm::length(glm::vec2(after.x, after.z)), 0.05f) << "no velocity left over";
    run(2.0);
    EXPECT_EQ(v.wheelsOnGround(), 4);
    EXPECT_GT(v.transform().up().y, 0.999f);
    EXPECT_GT(v.transform().position().y, 0.3f) << "on its wheels, not in the ground";
}

// A respawn holds the car kinematic where it fell, then lets it go.
TEST_F(VehicleTest, AKinematicChassisStaysWhereItIsPut) {
    ground();
    VehicleController& v = car("car", {0, 0, 0});
    v.canControl = true;
    v.throttleInput = 1.0f;
    run(2.0);
    // Throttle stays at 1 while the body is kinematic, so neither gravity, springs nor engine may
    // move it; the position is compared exactly.
    body(v).isKinematic = true;
    v.transform().setPosition({5, 4, 50});
    run(1.0);
    EXPECT_EQ(v.transform().position(), glm::vec3(5, 4, 50));

    body(v).isKinematic = false;
    // Made dynamic again at y = 4 and z = 50: it must land, and passing z = 60 shows that the held
    // throttle takes effect again.
    run(3.0);
    EXPECT_EQ(v.wheelsOnGround(), 4) << "dropped onto the ground";
    EXPECT_GT(v.transform().position().z, 60.0f) << "and drives on";
}

// A loop presses the car into the road at 4 to 5 g, a hard landing harder:
// the last part of the springs' travel stiffens so they carry it without
// closing, the chassis clear of the road. At the car's own weight the bump
// stops are not reached (the sag is the springs' alone, see above).
TEST_F(VehicleTest, PressedDownAtFiveTimesItsWeightTheSpringsStayOpen) {
    ground();
    VehicleController& v = car("car", {0, 0, 0});
    run(1.0);
    auto& press = v.gameObject().addComponent<engine::ConstantForce>();
    // Four extra weights on top of the car's own make five. The mass is read after the first run,
    // when the body has taken the spec's 1200 kg, so the force is 4 × 1200 × 9.81 ≈ 47,100 N
    // downwards.
    press.force = {0, -4.0f * body(v).mass * 9.81f, 0};
    run(2.0);
    EXPECT_EQ(v.wheelsOnGround(), 4);
    const float travel = v.spec.suspensionRestLength;
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(v.suspensionLength(i), 0.1f * travel) << i;
        EXPECT_LT(v.suspensionLength(i), 0.4f * travel) << i << ": well into the bump stops";
    }
    EXPECT_GT(v.transform().position().y, v.spec.wheelRadius) << "the chassis off the ground";
    const glm::vec3 at = v.transform().position();
    run(1.0);
    EXPECT_LT(glm::distance(v.transform().position(), at), 0.005f) << "held steadily";
}

// A stack of crates a small share of the car's weight does not hold its
// wheels up: the car drives through, where a wheel riding up a crate at
// speed would throw it over.
TEST_F(VehicleTest, DrivesThroughLooseCratesWithoutBeingThrown) {
    ground();
    // A stack two wide and two high across the car's way.
    for (int i = 0; i < 4; ++i) {
        auto& crate = eng.createObject("Crate");
        // i % 2 picks the column and the integer division i / 2 the layer: i = 3 gives x = 0.5 and
        // y = 1.5.
        crate.transform.setLocalPosition({i % 2 - 0.5f, 0.5f + i / 2, 60.0f});
        crate.addComponent<engine::BoxCollider>(glm::vec3(1.0f));
        // Four crates make 32 kg, under 3 % of the car's 1200 kg.
        crate.addComponent<engine::RigidBody>().mass = 8.0f;
    }
    VehicleController& v = car("car", {0, 0, 0});
    v.canControl = true;
    run(0.5);
    // 30 m/s is 108 km/h, so the last check demands more than 86.4 km/h after the crates.
    body(v).setVelocity({0, 0, 30.0f});
    v.throttleInput = 0.5f;
    float lowestUp = 1.0f;
    int wheelsOff = 0;
    while (v.transform().position().z < 100.0f && eng.time().time < 10.0) {
        eng.frame(kFrame);
        lowestUp = std::min(lowestUp, v.transform().up().y);
        // Keeps the worst single frame, so a short hop counts too. In the same way lowestUp holds
        // the greatest tilt; 0.97 is about 14° from upright.
        wheelsOff = std::max(wheelsOff, 4 - v.wheelsOnGround());
    }
    EXPECT_GT(v.transform().position().z, 100.0f);
    EXPECT_GT(lowestUp, 0.97f) << "neither rolled nor tipped";
    EXPECT_LE(wheelsOff, 1);
    EXPECT_GT(v.speed, 0.8f * 30.0f * 3.6f) << "and hardly slowed";
}

// ---- wheels
// ---------------------------------------------------------------------------------------

TEST_F(VehicleTest, WheelObjectsFollowTheSuspensionSteeringAndRolling) {
    ground();
    // Three metres up, the car is still falling after 0.1 s, so the wheels can be checked hanging
    // free before they are checked under load.
    VehicleController& v = car("car", {0, 3, 0});
    run(0.1);
    const VehicleSpec& s = v.spec;
    // Wheel indices run front left, front right, rear left, rear right, with left at -x. The names
    // and positions below depend on this order.
    const glm::vec3 layout[4] = {{-s.halfTrack, 0, s.frontAxle},
                                 {s.halfTrack, 0, s.frontAxle},
                                 {-s.halfTrack, 0, s.rearAxle},
                                 {s.halfTrack, 0, s.rearAxle}};
    for (int i = 0; i < 4; ++i) {
        engine::GameObject* w = v.wheel(i);
        ASSERT_TRUE(w) << i;
        EXPECT_EQ(w->name, VehicleController::kWheelNames[static_cast<std::size_t>(i)]);
        EXPECT_EQ(w->parent(), &v.gameObject());
        // In the air: hanging at full extension.
        EXPECT_FALSE(v.wheelTouching(i));
        EXPECT_NEAR(w->transform.localPosition().y, s.connectionHeight - s.suspensionRestLength,
                    1e-4f);
        EXPECT_NEAR(w->transform.localPosition().x, layout[i].x, 1e-4f);
        EXPECT_NEAR(w->transform.localPosition().z, layout[i].z, 1e-4f);
    }

    run(3.0);
    for (int i = 0; i < 4; ++i) {
        engine::GameObject* w = v.wheel(i);
        EXPECT_TRUE(v.wheelTouching(i));
        EXPECT_GT(w->transform.localPosition().y,
                  s.connectionHeight - s.suspensionRestLength + 0.05f)
            << "pushed up by the load";
        // The wheel object sits at the wheel's centre, so its world height less the radius is the
        // lowest point of the tyre, and the ground is at 0.
        EXPECT_NEAR(w->transform.position().y - s.wheelRadius, 0.0f, 0.01f)
            << "the tyre stands on the ground";
    }

    v.canControl = true;
    v.throttleInput = 0.4f;
    v.steerInput = 1.0f;
    run(1.0);
    // Wheel 2 is a rear wheel, free of steering, so its whole rotation must be the spin angle in
    // radians about the x axis.
    const float spin = v.wheelSpin(2);
    EXPECT_GT(spin, 1.0f) << "rolled forwards";
    const glm::quat expected = glm::angleAxis(spin, glm::vec3(1, 0, 0));
    // Compares the quaternions component by component. This is stricter than comparing rotations,
    // since q and -q turn a wheel alike but would fail here.
    EXPECT_LT(glm::length(glm::vec4(v.wheel(2)->transform.localRotation().x - expected.x,
                                    v.wheel(2)->transform.localRotation().y - expected.y,
                                    v.wheel(2)->transform.localRotation().z - expected.z,
                                    v.wheel(2)->transform.localRotation().w - expected.w)),
              1e-3f)
        << "a rear wheel only rolls";
    // Rolling about x leaves the x axis where it is, so the turned axis shows the steering alone.
    // A turn by θ about y takes it to (cos θ, 0, -sin θ), hence the minus sign on z.
    const glm::vec3 frontAxle = v.wheel(0)->transform.localRotation() * glm::vec3(1, 0, 0);
    EXPECT_NEAR(glm::degrees(std::atan2(-frontAxle.z, frontAxle.x)), v.steerAngle(), 0.5f)
        << "a front wheel turns with the steering";
    EXPECT_GT(v.steerAngle(), 10.0f);
}

TEST_F(VehicleTest, WheelObjectsAlreadyThereAreUsedNotDuplicated) {
    ground();
    auto& o = eng.createObject("car");
    o.transform.setLocalPosition({0, 1, 0});
    o.addComponent<engine::BoxCollider>(glm::vec3(1.8f, 0.5f, 4.0f)).setCenter({0, 0.25f, 0});
    o.addComponent<engine::RigidBody>();
    // Made before the controller is added, so it is already there when the controller looks for
    // its wheels. A duplicate would raise the child count from 6 to 7.
    engine::GameObject& fl = eng.createObject("Wheel FL", &o);
    auto& v = o.addComponent<VehicleController>();
    run(0.5);
    EXPECT_EQ(v.wheel(0), &fl);
    EXPECT_EQ(o.childCount(), 4u + 2u) << "three wheels made, plus the two nitro sound objects";
}

// Trigger volumes on the road (boost strips, checkpoints) must not lift the car.
TEST_F(VehicleTest, WheelsRollThroughTriggerVolumes) {
    ground();
    auto& strip = eng.createObject("Boost Strip");
    strip.transform.setLocalPosition({0, 0.25f, 40});
    // Spans y = 0 to 0.5 and z = 35 to 45, right across the wheels' path.
    strip.addComponent<engine::BoxCollider>(glm::vec3(8, 0.5f, 10)).setTrigger(true);
    VehicleController& v = car("car", {0, 0, 0});
    v.canControl = true;
    run(2.0);
    // Taken after the car has settled, so the limit on the highest point measures only what
    // driving through the strip adds.
    const float rideY = v.transform().position().y;
    v.throttleInput = 0.6f;
    float highest = rideY;
    while (v.transform().position().z < 70.0f && eng.time().time < 30.0) {
        eng.frame(kFrame);
        highest = std::max(highest, v.transform().position().y);
    }
    EXPECT_GT(v.transform().position().z, 70.0f);
    EXPECT_LT(highest - rideY, 0.05f);
}

// Bullet's own ray test loses the ground far from the middle of a long box.
TEST_F(VehicleTest, StandsSteadilyFarOutOnALongTrackPiece) {
    ground({200, 1, 3000}, {0, 0, 0});
    // The box ends at z = 1500, so the car stands 100 m short of its far end.
    VehicleController& v = car("car", {0, 0, 1400});
    run(2.0);
    float low = 10, high = -10;
    int lostWheels = 0;
    for (int f = 0; f < 120; ++f) {
        eng.frame(kFrame);
        low = std::min(low, v.transform().position().y);
        high = std::max(high, v.transform().position().y);
        // Summed over 120 frames, so a single wheel losing the ground for one frame is enough to
        // fail.
        lostWheels += 4 - v.wheelsOnGround();
    }
    EXPECT_EQ(lostWheels, 0);
    EXPECT_LT(high - low, 0.005f);
}

// ---- nitro
// -------------------------------------------------------------------------------------------

TEST_F(VehicleTest, BurningNitroPushesTheCarAndUsesTheReserve) {
    ground({300, 1, 3000}, {0, 0, 1400});
    VehicleController& boosted = car("boosted", {0, 0, 0});
    VehicleController& plain = car("plain", {10, 0, 0});
    for (VehicleController* v : {&boosted, &plain}) {
        v->canControl = true;
        v->throttleInput = 1.0f;
        // 1.0 is the boost value without a burn, so both cars drive alike until boosted is raised
        // to 2.5.
        v->boostInput = 1.0f;
    }
    run(3.0);
    // Shows that the cars match before the burn, so the later gap in speed comes from nitro.
    ASSERT_NEAR(boosted.speed, plain.speed, 0.5f);
    boosted.boostInput = 2.5f;
    run(0.1);
    EXPECT_TRUE(boosted.burningNitro());
    EXPECT_FALSE(plain.burningNitro());
    run(1.9);
    EXPECT_GT(boosted.speed, plain.speed + 15.0f);
    // 0.1 s and 1.9 s of burning make 2 s, each second costing nitroConsumption.
    EXPECT_NEAR(boosted.nitroReserve, 100.0f - 2.0f * boosted.nitroConsumption, 1.0f);
    EXPECT_FLOAT_EQ(plain.nitroReserve, 100.0f);

    // With the reserve spent it burns no more.
    boosted.nitroReserve = 5.0f;
    run(0.1);
    EXPECT_FALSE(boosted.burningNitro());
}

TEST_F(VehicleTest, NitroCanPassTopSpeedButPlainThrottleCannot) {
    ground({300, 1, 3000}, {0, 0, 1400});
    VehicleSpec spec = carSpec();
    spec.topSpeed = 80.0f;
    VehicleController& v = car("car", {0, 0, 0}, 0.0f, spec);
    v.canControl = true;
    v.throttleInput = 1.0f;
    run(10.0);
    ASSERT_LE(v.speed, 80.5f);
    // Burning raises the ceiling from topSpeed to topSpeed × boostTopSpeedFactor but does not
    // remove it. Passing 85 shows that the plain cap of 80 has given way.
    v.boostInput = 2.5f;
    run(2.0);
    EXPECT_GT(v.speed, 85.0f);
    EXPECT_LE(v.speed, 80.0f * v.boostTopSpeedFactor + 0.5f);
}

}  // namespace
}  // namespace kittest
