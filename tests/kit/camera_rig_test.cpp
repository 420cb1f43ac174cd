#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "kit/camera_rig.h"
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
        const glm::vec3 to = glm::normalize(rig->focusPoint() - rig->transform().position());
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
    target->transform.localPosition = {10, 0, 20};
    rig->setPlayerVehicle(*target);
    eng.frame(kFrame);
    const glm::vec3 behind = rig->transform().position() - target->transform.position();
    EXPECT_NEAR(behind.z, -7.0f, 1e-4f) << "third person: behind";
    EXPECT_NEAR(behind.y, 3.0f, 1e-4f) << "and above";
    EXPECT_LT(aimError(), 0.1f);

    // The car moves 10 m: the camera follows part of the way each frame.
    target->transform.localPosition.z += 10.0f;
    eng.frame(kFrame);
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
    target->transform.localRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)) *
                                      glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1));
    eng.frame(kFrame);
    const glm::vec3 offset = rig->transform().position() - target->transform.position();
    EXPECT_NEAR(offset.x, -7.0f, 1e-3f);
    EXPECT_NEAR(offset.y, 3.0f, 1e-3f) << "still above the car";
}

TEST_F(CameraRigTest, HoldsStillWhileGameTimeIsFrozen) {
    rig->setPlayerVehicle(*target);
    eng.frame(kFrame);
    target->transform.localPosition.z += 10.0f;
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

}  // namespace
}  // namespace kittest
