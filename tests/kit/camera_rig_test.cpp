#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "kit/camera_rig.h"
#include "kit/wheel_rays.h"
#include "kit_fixture.h"

namespace kittest {
namespace {

using kit::CameraRig;

class CameraRigTest : public KitTest {
  protected:
    CameraRigTest() {
        target = &eng.createObject("Bus");
        rig = &eng.createObject("Main Camera").addComponent<CameraRig>();
    }
    // The camera's forward axis against the way to its focus.
    float aimError() const {
        const glm::vec3 to = glm::normalize(rig->aimPoint() - rig->transform().position());
        return glm::degrees(
            std::acos(std::clamp(glm::dot(rig->transform().forward(), to), -1.0f, 1.0f)));
    }
    engine::GameObject* target;
    CameraRig* rig;
};

TEST_F(CameraRigTest, NextModeCyclesThroughTheFiveModes) {
    const int expected[] = {1, 2, 3, 4, 0, 1};
    for (int next : expected) {
        rig->nextCameraMode();
        EXPECT_EQ(rig->cameraMode, next);
    }
}

TEST_F(CameraRigTest, SetModeWrapsAnyNumberIntoRange) {
    struct Case {
        int asked, mode;
    } cases[] = {{0, 0}, {4, 4}, {5, 0}, {7, 2}, {-1, 4}, {-6, 4}};
    for (const Case& c : cases) {
        rig->setCameraMode(c.asked);
        EXPECT_EQ(rig->cameraMode, c.mode) << c.asked;
    }
}

TEST_F(CameraRigTest, JumpsBehindANewVehicleThenEasesAfterIt) {
    target->transform.setLocalPosition({10, 0, 20});
    rig->setPlayerVehicle(*target);
    eng.frame(kFrame);
    const glm::vec3 behind = rig->transform().position() - target->transform.position();
    EXPECT_NEAR(behind.z, -7.0f, 1e-4f) << "third person: behind";
    EXPECT_NEAR(behind.y, 3.0f, 1e-4f) << "and above";
    EXPECT_LT(aimError(), 0.1f);

    // The car drives 10 m in five frames: the camera follows part of the
    // way each frame.
    for (int i = 0; i < 5; ++i) {
        target->transform.setLocalPosition(target->transform.localPosition() + glm::vec3(0, 0, 2));
        eng.frame(kFrame);
    }
    const float gap = glm::distance(rig->transform().position(), rig->desiredPosition());
    EXPECT_GT(gap, 5.0f);
    EXPECT_LT(gap, 10.0f);
    EXPECT_LT(aimError(), 0.1f) << "always aimed at the car";
    for (int i = 0; i < 120; ++i)
        eng.frame(kFrame);
    EXPECT_LT(glm::distance(rig->transform().position(), rig->desiredPosition()), 0.01f);
}

TEST_F(CameraRigTest, StaysBehindTheHeadingButIgnoresRollAndPitch) {
    rig->setPlayerVehicle(*target);
    // Heading +x, rolled onto its roof.
    target->transform.setLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)) *
                                       glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1)));
    eng.frame(kFrame);
    const glm::vec3 offset = rig->transform().position() - target->transform.position();
    EXPECT_NEAR(offset.x, -7.0f, 1e-3f);
    EXPECT_NEAR(offset.y, 3.0f, 1e-3f) << "still above the car";
}

TEST_F(CameraRigTest, HoldsStillWhileGameTimeIsFrozen) {
    rig->setPlayerVehicle(*target);
    eng.frame(kFrame);
    target->transform.setLocalPosition(target->transform.localPosition() + glm::vec3(0, 0, 2));
    eng.time().timeScale = 0.00001f;
    const glm::vec3 before = rig->transform().position();
    for (int i = 0; i < 60; ++i)
        eng.frame(kFrame);
    EXPECT_LT(glm::distance(rig->transform().position(), before), 0.01f);
}

TEST_F(CameraRigTest, EveryModeLooksAtTheCarFromItsOwnPlace) {
    rig->setPlayerVehicle(*target);
    glm::vec3 places[CameraRig::kModeCount];
    for (int m = 0; m < CameraRig::kModeCount; ++m) {
        rig->setCameraMode(m);
        rig->snap();
        eng.frame(kFrame);
        places[m] = rig->transform().position();
        if (m != CameraRig::kHood) {
            EXPECT_LT(aimError(), 0.1f) << m;
        } else {
            EXPECT_GT(glm::dot(rig->transform().forward(), target->transform.forward()), 0.999f)
                << "the hood view looks where the car points";
        }
    }
    for (int a = 0; a < CameraRig::kModeCount; ++a)
        for (int b = a + 1; b < CameraRig::kModeCount; ++b)
            EXPECT_GT(glm::distance(places[a], places[b]), 1.0f) << a << " " << b;
}

// ---- the camera and the level's geometry --------------------------------------------

class CameraRigGeometryTest : public CameraRigTest {
  protected:
    // A solid box centred at `at`; a trigger or a moving body when asked.
    engine::GameObject& box(const char* name, glm::vec3 at, glm::vec3 size, bool trigger = false,
                            bool moving = false) {
        auto& o = eng.createObject(name);
        o.transform.setLocalPosition(at);
        o.addComponent<engine::BoxCollider>(size).setTrigger(trigger);
        if (moving)
            o.addComponent<engine::RigidBody>().useGravity = false;
        return o;
    }
    float distanceToCar() const {
        return glm::distance(rig->transform().position(), rig->sightOrigin());
    }
    // Nothing solid and unmoving between the car and the camera.
    bool carInSight() {
        kit::RayFilter filter;
        filter.unmovingOnly = true;
        if (auto* body = target->getComponent<engine::RigidBody>())
            filter.ignore = body->native();
        kit::RayHit hit;
        const glm::vec3 a = rig->sightOrigin(), b = rig->transform().position();
        return !kit::castSolidRay(eng.physics().native(), {a.x, a.y, a.z}, {b.x, b.y, b.z}, filter,
                                  hit);
    }
};

// Third person sits 7 m behind and 3 m up: a wall 4 m behind the car, a
// ceiling 2 m above it, or both pull the camera in front of them; a trigger,
// a moving body or the car's own body, held kinematic as a respawn holds it,
// do not.
TEST_F(CameraRigGeometryTest, IsPulledInFrontOfWhatWouldHideTheCar) {
    struct Case {
        const char* name;
        glm::vec3 at, size;
        bool trigger, moving, pulledIn;
    } cases[] = {
        {"wall behind", {0, 2, -4}, {20, 8, 0.5f}, false, false, true},
        {"ceiling above", {0, 2.8f, -3}, {20, 0.4f, 20}, false, false, true},
        {"trigger volume", {0, 2, -4}, {20, 8, 0.5f}, true, false, false},
        {"moving crate", {0, 2, -4}, {20, 8, 0.5f}, false, true, false},
    };
    auto& body = target->addComponent<engine::RigidBody>();
    body.isKinematic = true;
    target->addComponent<engine::BoxCollider>(glm::vec3(1.8f, 0.5f, 4.0f)).setCenter({0, 0.25f, 0});
    const float free = glm::distance(glm::vec3(0, 3, -7), glm::vec3(0, rig->sightHeight, 0));
    for (const Case& c : cases) {
        engine::GameObject& blocker = box(c.name, c.at, c.size, c.trigger, c.moving);
        eng.frame(kFrame);  // the box joins the physics world
        rig->setPlayerVehicle(*target);
        for (int i = 0; i < 30; ++i)
            eng.frame(kFrame);
        if (c.pulledIn) {
            EXPECT_LT(distanceToCar(), free - 1.0f) << c.name;
            EXPECT_GT(distanceToCar(), rig->minReach - 0.01f) << c.name << ": not inside the car";
            EXPECT_TRUE(carInSight()) << c.name;
        } else {
            EXPECT_NEAR(distanceToCar(), free, 0.05f) << c.name;
        }
        EXPECT_LT(aimError(), 0.1f) << c.name;
        eng.destroy(blocker);
        eng.frame(kFrame);
    }
}

// A wall the sight line brushes past again and again: in at once each time,
// out only gently, so the view does not pump back and forth.
TEST_F(CameraRigGeometryTest, PullsInAtOnceAndLetsGoGently) {
    rig->setPlayerVehicle(*target);
    eng.frame(kFrame);
    const float free = distanceToCar();
    engine::GameObject& wall = box("Wall", {0, 2, -4}, {20, 8, 0.5f});
    eng.frame(kFrame);  // joins the world
    eng.frame(kFrame);
    const float in = distanceToCar();
    EXPECT_LT(in, free - 2.0f);
    EXPECT_TRUE(carInSight());
    wall.setActive(false);
    float last = in;
    for (int i = 0; i < 6; ++i) {
        eng.frame(kFrame);
        const float now = distanceToCar();
        EXPECT_GT(now, last - 1e-4f) << "frame " << i << ": only outwards";
        EXPECT_LT(now - last, 0.2f * (free - in)) << "frame " << i << ": no jump back out";
        last = now;
    }
    for (int i = 0; i < 240; ++i)
        eng.frame(kFrame);
    EXPECT_NEAR(distanceToCar(), free, 0.01f) << "all the way out in the end";
}

// A run nobody watches (headless) casts no sight lines: the camera stays at
// its mode's place behind the wall. Once a window draws the frames it is
// pulled in front of the wall in the very next frame.
TEST_F(CameraRigGeometryTest, KeepsClearOnlyWhileTheFramesAreDrawn) {
    box("Wall", {0, 2, -4}, {20, 8, 0.5f});
    eng.setFramesDrawn(false);
    eng.frame(kFrame);  // the wall joins the world
    rig->setPlayerVehicle(*target);
    eng.frame(kFrame);
    const float free = glm::distance(glm::vec3(0, 3, -7), glm::vec3(0, rig->sightHeight, 0));
    EXPECT_NEAR(distanceToCar(), free, 0.05f);
    EXPECT_FLOAT_EQ(rig->pulledIn(), 0.0f);
    eng.setFramesDrawn(true);
    eng.frame(kFrame);
    EXPECT_LT(distanceToCar(), free - 2.0f);
    EXPECT_TRUE(carInSight());
}

// A wall right behind the car (a car on its side at the rail): pulled in
// along its line the camera would end inside the car; it swings up instead,
// as far as it must to see the car from outside.
TEST_F(CameraRigGeometryTest, SwingsUpRatherThanIntoTheCarWhenPinned) {
    box("Wall", {0, 1, -2.6f}, {20, 2.6f, 0.5f});
    eng.frame(kFrame);
    rig->setPlayerVehicle(*target);
    eng.frame(kFrame);
    EXPECT_GE(distanceToCar(), rig->minReach - 0.01f);
    EXPECT_TRUE(carInSight());
    const glm::vec3 toCar = glm::normalize(rig->sightOrigin() - rig->transform().position());
    EXPECT_GT(glm::dot(rig->transform().forward(), toCar), std::cos(glm::radians(30.0f)));
}

// A low ceiling pulls the camera in to about half its distance, and a wall
// runs beside the place it comes to, nearer the sight line than the probe
// square is wide there: the camera keeps its clearance from both.
TEST_F(CameraRigGeometryTest, KeepsClearOfAWallBesideWhereItWasPulledIn) {
    box("Ceiling", {0, 1.8f, -11}, {20, 0.4f, 18});
    box("Wall", {0.27f, 0.8f, -3.5f}, {0.1f, 1.6f, 3.0f});
    eng.frame(kFrame);
    rig->setPlayerVehicle(*target);
    for (int i = 0; i < 10; ++i)
        eng.frame(kFrame);
    EXPECT_TRUE(carInSight());
    const glm::vec3 eye = rig->transform().position();
    kit::RayFilter solid;
    for (const glm::vec3 a : {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0),
                              glm::vec3(0, -1, 0), glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)}) {
        const glm::vec3 to = eye + a * 0.3f;
        kit::RayHit hit;
        EXPECT_FALSE(kit::castSolidRay(eng.physics().native(), {eye.x, eye.y, eye.z},
                                       {to.x, to.y, to.z}, solid, hit))
            << "a surface within 0.3 m of the camera towards " << a.x << " " << a.y << " " << a.z;
    }
}

// A car put somewhere else (a respawn) takes the camera with it at once,
// rather than dragging it through whatever lies between.
TEST_F(CameraRigGeometryTest, FollowsARespawnAtOnce) {
    rig->setPlayerVehicle(*target);
    eng.frame(kFrame);
    box("Hill", {0, 0, 40}, {30, 10, 20});
    target->transform.setLocalPosition({0, 0, 80});
    target->transform.setLocalRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));
    eng.frame(kFrame);
    EXPECT_LT(glm::distance(rig->transform().position(), rig->desiredPosition()), 1e-3f);
    EXPECT_LT(aimError(), 0.1f);
}

// Switched on in the frame it is given the car (the intro), the rig is not
// run until the next frame: the first frame must not be drawn from where
// the rig object happened to be.
TEST_F(CameraRigGeometryTest, IsBehindTheCarTheMomentItIsGivenIt) {
    target->transform.setLocalPosition({30, 0, 50});
    rig->setPlayerVehicle(*target);
    EXPECT_LT(glm::distance(rig->transform().position(), rig->desiredPosition()), 1e-3f);
    EXPECT_LT(aimError(), 0.1f);
}

// The gravity flight's end camera watches from its own place: switched on,
// it is placed and aimed at once; a wall between brings it in front of the
// wall, and it goes back once the wall is gone.
TEST_F(CameraRigGeometryTest, AWatchingCameraStaysInSightOfItsTarget) {
    auto& watcher = eng.createObject("EndCamera");
    watcher.setActive(false);
    auto& sight = watcher.addComponent<kit::CameraSight>();
    sight.home = {20, 8, 30};
    sight.target = [this] { return target; };
    eng.frame(kFrame);
    engine::GameObject& wall = box("Wall", {10, 4, 15}, {30, 20, 0.5f});
    eng.frame(kFrame);  // the wall joins the world

    watcher.setActive(true);
    const glm::vec3 from = sight.sightHeight * glm::vec3(0, 1, 0);
    const glm::vec3 at = watcher.transform.position();
    EXPECT_LT(glm::distance(at, from), glm::distance(sight.home, from) - 5.0f) << "in front";
    kit::RayFilter filter;
    kit::RayHit hit;
    EXPECT_FALSE(kit::castSolidRay(eng.physics().native(), {from.x, from.y, from.z},
                                   {at.x, at.y, at.z}, filter, hit));
    EXPECT_GT(glm::dot(watcher.transform.forward(), glm::normalize(from - at)), 0.999f);

    eng.destroy(wall);
    for (int i = 0; i < 300; ++i)
        eng.frame(kFrame);
    EXPECT_LT(glm::distance(watcher.transform.position(), sight.home), 0.01f);
}

}  // namespace
}  // namespace kittest
