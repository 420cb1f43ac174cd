#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "physics_fixture.h"

namespace physicstest {
namespace {

using engine::BoxCollider;
using engine::Engine;
using engine::RigidBody;
using engine::SphereCollider;

using WorldTest = PhysicsTest;

// Writes each fixed step of the behaviours beside the physics calls.
class FixedStepLog : public engine::Behaviour {
    STUNT_BEHAVIOUR(FixedStepLog)
    explicit FixedStepLog(Journal& journal) : journal_(journal) {}
    void fixedUpdate() override { journal_.push_back("fixedUpdate"); }

  private:
    Journal& journal_;
};
void FixedStepLog::describe(engine::ClassBuilder<FixedStepLog>&) {}

// Stands in for the world and forwards to it, as a benchmark timing steps does.
class RecordingPhysics : public engine::PhysicsHook {
  public:
    RecordingPhysics(engine::PhysicsWorld& world, Journal& journal)
        : world_(world), journal_(journal) {}
    void step(float dt) override {
        journal_.push_back("step " + std::to_string(dt).substr(0, 4));
        world_.step(dt);
    }
    void dispatchTriggers() override {
        journal_.push_back("triggers");
        world_.dispatchTriggers();
    }

  private:
    engine::PhysicsWorld& world_;
    Journal& journal_;
};

// A stand-in for the world is called as the world is, in the frame's order;
// taking it away (null) puts the engine's own world back.
TEST_F(WorldTest, AStandInForTheWorldTakesEveryFixedStepUntilTakenAway) {
    Journal journal;
    eng.createObject("logger").addComponent<FixedStepLog>(journal);
    eng.frame(kFrame);  // its first frame
    journal.clear();

    RecordingPhysics recording(world(), journal);
    eng.setPhysics(&recording);
    const std::uint64_t before = world().stepCount();
    eng.frame(0.04);
    EXPECT_EQ(journal, (Journal{"step 0.02", "fixedUpdate", "triggers", "step 0.02", "fixedUpdate",
                                "triggers"}));
    EXPECT_EQ(world().stepCount(), before + 2);

    eng.setPhysics(nullptr);
    journal.clear();
    eng.frame(0.04);
    EXPECT_EQ(journal, (Journal{"fixedUpdate", "fixedUpdate"}));
    EXPECT_EQ(world().stepCount(), before + 4);
}

TEST_F(WorldTest, SceneUnloadFreesEveryBulletObjectButThePersistentOnes) {
    eng.setScene(0, [this](Engine& e) {
        auto& ground = e.createObject("ground");
        ground.addComponent<BoxCollider>(glm::vec3(10, 1, 10));
        auto& zone = e.createObject("zone");
        zone.addComponent<BoxCollider>(glm::vec3(2)).setTrigger(true);
        log(zone, "zone");
        auto& car = e.createObject("car");
        car.transform.setLocalPosition({0, 1, 0});
        car.addComponent<RigidBody>();
        e.createObject("body", &car).addComponent<BoxCollider>();
        auto& player = e.createObject("player");
        player.transform.setLocalPosition({0, 1, 0});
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

// The world re-reads a collider only when it hears that something on its way
// to the root or one of its settings changed; every kind of change must
// still reach Bullet. The box sits on `site`, below a `root`.
TEST_F(WorldTest, StaticCollidersFollowEveryChangeAfterTheyAreRegistered) {
    struct Case {
        const char* name;
        std::function<void(engine::GameObject& site, BoxCollider& box)> change;
        glm::vec3 rayFrom;  // straight down from here it must hit the box
        float top;          // at this height
    } cases[] = {
        {"own position",
         [](auto&, auto& box) {
             box.transform().setLocalPosition({0, 0.5f, 20});
         },
         {0, 10, 20},
         1.0f},
        {"own rotation",  // on its side: two metres tall
         [](auto&, auto& box) {
             box.transform().setLocalRotation(glm::angleAxis(1.57079633f, glm::vec3(0, 0, 1)));
         },
         {0, 10, 0},
         0.5f + 1.0f},
        {"parent moved",
         [](auto& site, auto&) {
             site.transform.setLocalPosition({20, 0, 0});
         },
         {20, 10, 0},
         1.0f},
        {"grandparent moved",
         [](auto& site, auto&) {
             site.parent()->transform.setLocalPosition({0, 0, -20});
         },
         {0, 10, -20},
         1.0f},
        {"parent, then itself, before one step",
         [](auto& site, auto& box) {
             site.transform.setLocalPosition({20, 0, 0});
             box.transform().setLocalPosition({0, 0.5f, 5});
         },
         {20, 10, 5},
         1.0f},
        {"moved while switched off",
         [this](auto& site, auto&) {
             site.setActive(false);
             steps(1);
             site.transform.setLocalPosition({20, 0, 0});
             steps(1);
             site.setActive(true);
         },
         {20, 10, 0},
         1.0f},
        {"parent turned upside down",
         [](auto& site, auto&) {
             site.transform.setLocalRotation(glm::angleAxis(3.14159265f, glm::vec3(0, 0, 1)));
         },
         {0, 10, 0},
         0.0f},
        {"own scale",
         [](auto&, auto& box) {
             box.transform().setLocalScale({1, 3, 1});
         },
         {0, 10, 0},
         0.5f + 1.5f},
        {"size",
         [](auto&, auto& box) {
             box.setSize({2, 4, 2});
         },
         {0, 10, 0},
         1.0f + 1.5f},
        {"centre",
         [](auto&, auto& box) {
             box.setCenter({0, 0, 5});
         },
         {0, 10, 5},
         1.0f},
        {"reparented",
         [this](auto&, auto& box) {
             eng.setParent(box.gameObject(), &object("elsewhere", {-30, 0, 0}));
         },
         {-30, 10, 0},
         1.0f},
        // Moves are passed down only into branches that hold colliders or
        // bodies: the branch a box joins holds one from then on.
        {"new grandparent moved a step after reparenting",
         [this](auto&, auto& box) {
             engine::GameObject& elsewhere = object("elsewhere", {-30, 0, 0});
             eng.setParent(box.gameObject(), &object("holder", {0, 0, 0}, &elsewhere));
             steps(1);
             elsewhere.transform.setLocalPosition({-30, 0, 20});
         },
         {-30, 10, 20},
         1.0f},
        {"grandparent moved once a sibling collider is gone",
         [this](engine::GameObject& site, BoxCollider&) {
             eng.destroy(object("sibling", {5, 0.5f, 0}, &site)
                             .addComponent<BoxCollider>(glm::vec3(1))
                             .gameObject());
             eng.frame(kFrame);
             site.parent()->transform.setLocalPosition({20, 0, 0});
         },
         {20, 10, 0},
         1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::GameObject& root = object(std::string("root ") + c.name, {0, 0, 0});
        engine::GameObject& site = object(std::string("site ") + c.name, {0, 0, 0}, &root);
        BoxCollider& box =
            object("box", {0, 0.5f, 0}, &site).addComponent<BoxCollider>(glm::vec3(2, 1, 2));
        steps(3);
        auto before = world().raycast({0, 10, 0}, {0, -1, 0}, 20);
        ASSERT_TRUE(before.has_value());
        EXPECT_NEAR(before->point.y, 1.0f, 1e-3f);

        c.change(site, box);
        steps(1);
        // Every case is looked at, whatever the ones before it found.
        if (auto hit = world().raycast(c.rayFrom, {0, -1, 0}, 20)) {
            EXPECT_EQ(hit->collider, &box);
            EXPECT_NEAR(hit->point.y, c.top, 1e-3f);
        } else {
            ADD_FAILURE() << "nothing where the box should be";
        }
        eng.destroy(root);
        eng.destroy(box.gameObject());
        eng.frame(kFrame);
    }
}

// A level's worth of static colliders joins in one step; the world files them
// with what stands still at once. Each must be found, moved and removed
// afterwards like any other, and a second batch joins beside the first.
TEST_F(WorldTest, AFieldOfStaticsJoiningAtOnceIsFoundMovedAndRemovedLikeAnyOther) {
    constexpr int kSide = 16;  // boxes a row
    constexpr float kGap = 3.0f;
    auto place = [](int i, float dz) {
        return glm::vec3(float(i % kSide) * kGap, 0.5f, float(i / kSide) * kGap + dz);
    };
    auto field = [&](const std::string& name, float dz) {
        std::vector<BoxCollider*> boxes;
        for (int i = 0; i < kSide * kSide; ++i)
            boxes.push_back(&staticBox(name + std::to_string(i), place(i, dz), glm::vec3(1)));
        return boxes;
    };
    // What a ray straight up to `at` hits first (from below: the crate lies
    // on top); null for nothing.
    auto found = [this](const glm::vec3& at) -> engine::Collider* {
        auto hit = world().raycast(at - glm::vec3(0, 10, 0), {0, 1, 0}, 20);
        return hit ? hit->collider : nullptr;
    };
    auto allFound = [&](const std::vector<BoxCollider*>& boxes, float dz) {
        int missed = 0;
        for (int i = 0; i < int(boxes.size()); ++i)
            if (boxes[i] && found(place(i, dz)) != boxes[i])
                ++missed;
        return missed;
    };

    std::vector<BoxCollider*> first = field("a", 0.0f);
    constexpr int kUnderCrate = 5 * kSide + 7;
    RigidBody& crate =
        body<BoxCollider>("crate", place(kUnderCrate, 0.0f) + glm::vec3(0, 3, 0), glm::vec3(1));
    steps(1);
    auto* broadphase = static_cast<btDbvtBroadphase*>(world().native().getBroadphase());
    EXPECT_EQ(broadphase->m_sets[1].m_leaves, kSide * kSide) << "filed with what stands still";
    EXPECT_EQ(allFound(first, 0.0f), 0);
    run(2.0);
    EXPECT_NEAR(crate.transform().position().y, 1.5f, 0.03f) << "landed on its box";

    // Moved by hand it leaves the still ones, and joins them again once it
    // has stood still for a while.
    BoxCollider& moved = *first[3];
    moved.transform().setLocalPosition(place(3, 0.0f) + glm::vec3(0, 0, 1.5f));
    steps(1);
    EXPECT_EQ(found(place(3, 0.0f) + glm::vec3(0, 0, 1.5f)), &moved);
    steps(5);
    EXPECT_EQ(found(place(3, 0.0f) + glm::vec3(0, 0, 1.5f)), &moved);
    first[3] = nullptr;

    std::vector<BoxCollider*> second = field("b", kSide * kGap);
    steps(1);
    EXPECT_EQ(allFound(first, 0.0f), 0);
    EXPECT_EQ(allFound(second, kSide * kGap), 0);

    // Removed, the box under the crate lets it fall; the rest stay.
    for (int i = 0; i < kSide * kSide; i += 2) {
        if (first[i])
            eng.destroy(first[i]->gameObject());
        first[i] = nullptr;
    }
    eng.destroy(first[kUnderCrate]->gameObject());
    first[kUnderCrate] = nullptr;
    run(1.0);
    EXPECT_LT(crate.transform().position().y, 0.0f) << "its box is gone";
    EXPECT_EQ(found(place(0, 0.0f)), nullptr);
    EXPECT_EQ(allFound(first, 0.0f), 0);
    EXPECT_EQ(allFound(second, kSide * kGap), 0);
}

// A whole level switched off leaves the world at once and comes back whole.
TEST_F(WorldTest, ALevelSwitchedOffLeavesTheWorldAndComesBack) {
    engine::GameObject& level = object("level", {0, 0, 0});
    BoxCollider& ground =
        object("ground", {0, 0, 0}, &level).addComponent<BoxCollider>(glm::vec3(10, 1, 10));
    engine::GameObject& crate = object("crate", {0, 1.5f, 0}, &level);
    crate.addComponent<BoxCollider>(glm::vec3(1));
    RigidBody& body = crate.addComponent<RigidBody>();
    steps(2);
    ASSERT_TRUE(ground.inSimulation());
    ASSERT_TRUE(body.inSimulation());

    level.setActive(false);
    steps(1);
    EXPECT_FALSE(ground.inSimulation());
    EXPECT_FALSE(body.inSimulation());
    EXPECT_EQ(collisionObjects(), 0);
    EXPECT_FALSE(world().raycast({0, 10, 0}, {0, -1, 0}, 20).has_value());

    level.setActive(true);
    steps(1);
    EXPECT_TRUE(ground.inSimulation());
    EXPECT_TRUE(body.inSimulation());
    auto hit = world().raycast({0, 10, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->gameObject().name, "crate");
}

// One collider at the body's origin is the body's own shape; anything else
// is a compound. Hits name the collider either way.
TEST_F(WorldTest, ASingleColliderAtTheOriginIsAPlainShape) {
    struct Case {
        const char* name;
        glm::vec3 offset;
        int colliders;
        int shapeType;
    } cases[] = {
        {"one at the origin", {0, 0, 0}, 1, BOX_SHAPE_PROXYTYPE},
        {"one off the origin", {0, 0.5f, 0}, 1, COMPOUND_SHAPE_PROXYTYPE},
        {"two", {0, 0, 0}, 2, COMPOUND_SHAPE_PROXYTYPE},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::GameObject& car = object(c.name, {x, 2, 0});
        RigidBody& body = car.addComponent<RigidBody>();
        body.useGravity = false;
        BoxCollider* first = nullptr;
        for (int i = 0; i < c.colliders; ++i) {
            auto& part = object("part", c.offset + glm::vec3(0, 0, 3.0f * i), &car);
            BoxCollider& box = part.addComponent<BoxCollider>(glm::vec3(1));
            if (!first)
                first = &box;
        }
        steps(1);
        EXPECT_EQ(body.native()->getCollisionShape()->getShapeType(), c.shapeType);
        auto hit = world().raycast({x, 10, c.offset.z}, {0, -1, 0}, 20);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->collider, first);
        EXPECT_NEAR(hit->point.y, 2.5f + c.offset.y, 1e-3f);
        x += 10.0f;
    }
}

}  // namespace
}  // namespace physicstest
