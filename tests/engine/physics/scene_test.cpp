#include <gtest/gtest.h>

#include "physics_fixture.h"

namespace physicstest {
namespace {

using engine::BoxCollider;
using engine::Engine;
using engine::RigidBody;
using engine::SphereCollider;

using WorldTest = PhysicsTest;

TEST_F(WorldTest, SceneUnloadFreesEveryBulletObjectButThePersistentOnes) {
    eng.setScene(0, [this](Engine& e) {
        auto& ground = e.createObject("ground");
        ground.addComponent<BoxCollider>(glm::vec3(10, 1, 10));
        auto& zone = e.createObject("zone");
        zone.addComponent<BoxCollider>(glm::vec3(2)).isTrigger = true;
        log(zone, "zone");
        auto& car = e.createObject("car");
        car.transform.localPosition = {0, 1, 0};
        car.addComponent<RigidBody>();
        e.createObject("body", &car).addComponent<BoxCollider>();
        auto& player = e.createObject("player");
        player.transform.localPosition = {0, 1, 0};
        player.addComponent<SphereCollider>();
        player.addComponent<RigidBody>();
        e.keepAcrossLoads(player);
    });
    eng.setScene(1, [](Engine&) {});
    eng.loadSceneNow(0);
    run(0.5);
    EXPECT_EQ(collisionObjects(), 4);
    EXPECT_FALSE(world().overlaps().empty());

    eng.loadScene(1);
    eng.frame(kFrame);
    ASSERT_EQ(collisionObjects(), 1) << "only the persistent player is left";
    EXPECT_TRUE(world().overlaps().empty());
    EXPECT_FALSE(world().raycast({5, 5, 0}, {0, -1, 0}, 20).has_value()) << "the ground is gone";
    journal.clear();
    run(0.5);
    EXPECT_EQ(collisionObjects(), 1);
    EXPECT_TRUE(journal.empty()) << "no exit from the unloaded zone";
    EXPECT_LT(eng.findNamed("player")->transform.position().y, 0.0f) << "falls, nothing below";
}

TEST_F(WorldTest, FixedStepsFollowScaledTime) {
    struct Case {
        float scale;
        std::uint64_t steps;  // in one second of frames at 0.02 s a step
    } cases[] = {{1.0f, 50}, {0.5f, 25}, {0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Engine e;
        e.time().timeScale = c.scale;
        for (int i = 0; i < 60; ++i)
            e.frame(kFrame);
        EXPECT_EQ(e.physics().stepCount(), c.steps);
    }
}

TEST_F(WorldTest, RaycastHitsSolidsAndTriggersOnlyWhenAsked) {
    staticBox("ground", {0, 0, 0}, {10, 1, 10});
    staticBox("zone", {0, 3, 0}, {2, 2, 2}, true);
    engine::GameObject& car = object("car", {5, 2, 0});
    car.addComponent<RigidBody>().useGravity = false;
    object("front", {1, 0, 0}, &car).addComponent<BoxCollider>(glm::vec3(1));
    object("rear", {-1, 0, 0}, &car).addComponent<BoxCollider>(glm::vec3(1));
    steps(1);

    auto hit = world().raycast({0, 10, 0}, {0, -2, 0}, 20);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->gameObject().name, "ground") << "passes through the trigger";
    EXPECT_NEAR(hit->distance, 9.5f, 1e-3f);
    EXPECT_NEAR(hit->point.y, 0.5f, 1e-3f);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-4f);

    hit = world().raycast({0, 10, 0}, {0, -1, 0}, 20, true);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->gameObject().name, "zone");

    for (const char* name : {"front", "rear"}) {
        const float x = std::string(name) == "front" ? 6.0f : 4.0f;
        hit = world().raycast({x, 10, 0}, {0, -1, 0}, 20);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->collider->gameObject().name, name) << "the compound child hit";
    }
    EXPECT_FALSE(world().raycast({0, 10, 0}, {0, -1, 0}, 5).has_value()) << "out of reach";
}

}  // namespace
}  // namespace physicstest
