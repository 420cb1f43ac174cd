// The raycast vehicle's place in the physics world across deactivation,
// destruction and scene loads, the kit's vehicle list, and the hooks the
// game installs. Run under the sanitizer build, a vehicle left in the world
// after its body is freed shows up as a use after free on the next step.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace kittest {
namespace {

using kit::VehicleController;

class VehicleLifecycle : public KitTest {
  protected:
    void SetUp() override { baseline = VehicleController::actionsInWorld(); }
    int actions() const { return VehicleController::actionsInWorld() - baseline; }
    int baseline = 0;
};

TEST_F(VehicleLifecycle, DestroyingTheVehicleTakesItsActionOutOfTheWorld) {
    ground();
    VehicleController& a = car("a", {0, 0, 0});
    run(0.5);
    VehicleController& b = car("b", {10, 0, 0});
    run(0.5);
    EXPECT_EQ(actions(), 2);
    EXPECT_TRUE(a.inWorld());
    const std::vector<VehicleController*> both = VehicleController::all();
    EXPECT_NE(std::find(both.begin(), both.end(), &a), both.end());

    eng.destroy(a.gameObject());
    run(1.0);
    EXPECT_EQ(actions(), 1);
    EXPECT_TRUE(b.inWorld());
    const std::vector<VehicleController*> left = VehicleController::all();
    EXPECT_EQ(std::count(left.begin(), left.end(), &b), 1);
    EXPECT_EQ(left.size(), 1u) << "the destroyed one is off the kit's list";
    EXPECT_EQ(b.wheelsOnGround(), 4) << "the other vehicle drives on";
}

// Scenes keep their vehicles under holder objects; destroying the holder
// takes them along.
TEST_F(VehicleLifecycle, DestroyingAParentOfTheVehicleRemovesItToo) {
    ground();
    auto& holder = eng.createObject("Buses");
    VehicleController& v = car("bus", {0, 0, 0});
    eng.setParent(v.gameObject(), &holder);
    run(0.5);
    ASSERT_EQ(actions(), 1);
    eng.destroy(holder);
    run(0.5);
    EXPECT_EQ(actions(), 0);
}

TEST_F(VehicleLifecycle, DeactivatedVehicleLeavesTheWorldAndComesBackAtRest) {
    ground();
    VehicleController& v = car("car", {0, 0, 0});
    v.canControl = true;
    v.throttleInput = 1.0f;
    run(2.0);
    v.gameObject().setActive(false);
    EXPECT_FALSE(v.inWorld());
    EXPECT_EQ(actions(), 0);
    const glm::vec3 parked = v.transform().position();
    run(1.0);
    EXPECT_EQ(v.transform().position(), parked) << "nothing moves it while inactive";

    v.throttleInput = 0.0f;
    v.gameObject().setActive(true);
    EXPECT_TRUE(v.inWorld());
    EXPECT_EQ(actions(), 1);
    run(1.0);
    EXPECT_EQ(v.wheelsOnGround(), 4);
    EXPECT_LT(v.speed, 1.0f) << "the engine returns bodies at rest";
    v.throttleInput = 1.0f;
    run(1.0);
    EXPECT_GT(v.speed, 15.0f) << "and it drives again";
}

// Scenes rebuild the vehicles on every load; none may survive in the world.
TEST_F(VehicleLifecycle, SceneUnloadsLeaveNoVehicleInTheWorld) {
    eng.setScene(0, [this](engine::Engine&) {
        ground();
        for (int i = 0; i < 3; ++i) {
            VehicleController& v = car("bus " + std::to_string(i), {8.0f * i, 0, 0});
            v.canControl = true;
            v.throttleInput = 0.5f;
        }
    });
    eng.setScene(1, [](engine::Engine& e) { e.createObject("Menu"); });
    for (int round = 0; round < 3; ++round) {
        eng.loadSceneNow(0);
        run(1.0);
        EXPECT_EQ(actions(), 3) << round;
        EXPECT_EQ(VehicleController::all().size(), 3u);
        eng.loadSceneNow(1);
        EXPECT_EQ(actions(), 0) << round;
        EXPECT_TRUE(VehicleController::all().empty());
        run(0.5);
    }
    // A load requested inside a frame, as the game's buttons do it.
    eng.loadSceneNow(0);
    run(0.5);
    eng.loadScene(0);
    run(0.5);
    EXPECT_EQ(actions(), 3);
    EXPECT_EQ(VehicleController::all().size(), 3u);
}

TEST_F(VehicleLifecycle, EngineTeardownWithLiveVehiclesIsClean) {
    {
        engine::Engine other;
        auto& g = other.createObject("Ground");
        g.transform.setLocalPosition({0, -0.5f, 0});
        g.addComponent<engine::BoxCollider>(glm::vec3(50, 1, 50));
        auto& o = other.createObject("car");
        o.transform.setLocalPosition({0, 1, 0});
        o.addComponent<engine::BoxCollider>(glm::vec3(1.8f, 0.5f, 4));
        o.addComponent<engine::RigidBody>();
        o.addComponent<VehicleController>();
        for (int i = 0; i < 30; ++i)
            other.frame(kFrame);
        EXPECT_EQ(actions(), 1);
    }
    EXPECT_EQ(actions(), 0);
}

// A vehicle object without a body (a showroom model) keeps its inputs and
// nitro but drives nothing.
TEST_F(VehicleLifecycle, WithoutARigidBodyTheControllerDrivesNothing) {
    auto& o = eng.createObject("showroom car");
    auto& v = o.addComponent<VehicleController>();
    v.canControl = true;
    v.throttleInput = 1.0f;
    v.speed = 42.0f;  // whoever moves it sets this
    run(1.0);
    EXPECT_FALSE(v.hasPhysics());
    EXPECT_EQ(actions(), 0);
    EXPECT_EQ(v.speed, 42.0f);
    EXPECT_EQ(o.transform.position(), glm::vec3(0.0f));
    EXPECT_EQ(v.wheel(0), nullptr);
}

// A body added after the controller (a builder's order) is found.
TEST_F(VehicleLifecycle, ABodyAddedAfterTheControllerIsPickedUp) {
    ground();
    auto& o = eng.createObject("car");
    o.transform.setLocalPosition({0, 1.2f, 0});
    auto& v = o.addComponent<VehicleController>();
    o.addComponent<engine::BoxCollider>(glm::vec3(1.8f, 0.5f, 4)).setCenter({0, 0.25f, 0});
    o.addComponent<engine::RigidBody>();
    run(2.0);
    EXPECT_TRUE(v.inWorld());
    EXPECT_EQ(v.wheelsOnGround(), 4);
}

// ---- the game's hooks ------------------------------------------------------------------------

TEST_F(VehicleLifecycle, HooksReplaceTheKitsDefaultsWhenSet) {
    ground();
    std::vector<std::string> calls;
    kit::extensions().vehicleStart = [&](VehicleController& v) {
        calls.push_back("start " + v.gameObject().name);
    };
    kit::extensions().nitroStep = [&](VehicleController& v, float dt) {
        EXPECT_FLOAT_EQ(dt, 0.02f);
        calls.push_back("nitro " + v.gameObject().name);
        v.nitroReserve -= 1.0f;  // the game's step burns: the kit must push
    };
    VehicleController& v = car("car", {0, 0, 0});
    v.canControl = true;
    v.boostInput = 0.0f;         // the kit's own rule would not burn
    for (int i = 0; i < 3; ++i)  // the first step comes before the first frame's start
        eng.frame(0.02);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start car"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "nitro car"), 2);
    EXPECT_TRUE(v.burningNitro()) << "a burn is whatever the nitro step spends";
    EXPECT_FALSE(v.nitroSound) << "the game's step decides about sound sources";
}

}  // namespace
}  // namespace kittest
