#include <cmath>
#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "physics_fixture.h"

namespace physicstest {
namespace {

using engine::BoxCollider;
using engine::GameObject;
using engine::RigidBody;
using engine::SphereCollider;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using TriggerTest = PhysicsTest;

// Sends a body along +x at 5 m/s, with no gravity.
RigidBody& launch(RigidBody& b) {
    b.useGravity = false;
    b.setVelocity({5, 0, 0});
    return b;
}

TEST_F(TriggerTest, BodyThroughAStaticTriggerEntersOnceAndExitsOnceOnBothSides) {
    BoxCollider& zone = staticBox("zone", {0, 0, 0}, {2, 2, 2}, true);
    log(zone.gameObject(), "zone");
    RigidBody& ball = launch(body<SphereCollider>("ball", {-5, 0, 0}, 0.5f));
    log(ball.gameObject(), "ball");

    run(1.0);  // ball at x = 0, inside
    EXPECT_THAT(journal, ElementsAre("zone:enter:ball", "ball:enter:zone"));
    EXPECT_NEAR(ball.velocity().x, 5.0f, 1e-4f) << "a trigger does not collide";
    ASSERT_EQ(world().overlaps().size(), 1u);
    journal.clear();
    run(1.0);  // ball at x = 5, out
    EXPECT_THAT(journal, ElementsAre("zone:exit:ball", "ball:exit:zone"));
    EXPECT_TRUE(world().overlaps().empty());
    journal.clear();
    run(0.5);
    EXPECT_THAT(journal, IsEmpty());
}

// The broadphase's lists of proxies by stage, walked: what is wrong with
// them (a proxy in the list of a stage it does not have, a broken back link,
// one missing), or empty when every object of the world is in the list of
// its stage exactly once. Still triggers are kept with the moving objects,
// as Bullet keeps an awake object: one in the still set is named too.
std::string wrongInStages(btDiscreteDynamicsWorld& w) {
    auto& bp = *static_cast<btDbvtBroadphase*>(w.getBroadphase());
    std::string wrong;
    int listed = 0;
    for (int stage = 0; stage <= btDbvtBroadphase::STAGECOUNT; ++stage) {
        const btDbvtProxy* before = nullptr;
        for (const btDbvtProxy* p = bp.m_stageRoots[stage]; p; before = p, p = p->links[1]) {
            ++listed;
            if (p->stage != stage)
                wrong += "a proxy of stage " + std::to_string(p->stage) + " in list " +
                         std::to_string(stage) + "; ";
            if (p->links[0] != before)
                wrong += "a broken back link in list " + std::to_string(stage) + "; ";
            if (listed > 10 * w.getNumCollisionObjects() + 10)
                return wrong + "a list that loops";
        }
    }
    if (listed != w.getNumCollisionObjects())
        wrong += std::to_string(listed) + " listed of " +
                 std::to_string(w.getNumCollisionObjects()) + "; ";
    for (int i = 0; i < w.getNumCollisionObjects(); ++i) {
        const btCollisionObject* o = w.getCollisionObjectArray()[i];
        const auto* proxy = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
        if (o->isStaticObject() && !o->hasContactResponse() &&
            proxy->stage == btDbvtBroadphase::STAGECOUNT)
            wrong += "a trigger with the still objects; ";
    }
    return wrong;
}

// Triggers that stand still are handed their bounds anew in each step without
// the broadphase working them out: a body passes through each in turn, one
// goes away on the way, one is moved by hand, and the broadphase's lists stay
// whole throughout.
TEST_F(TriggerTest, StillTriggersStayWithTheMovingAndMeetWhatPassesThrough) {
    BoxCollider* zones[3];
    for (int i = 0; i < 3; ++i) {
        const std::string name = "zone" + std::to_string(i);
        zones[i] = &staticBox(name, {4.0f * float(i), 0, 0}, {2, 2, 2}, true);
        log(zones[i]->gameObject(), name);
    }
    staticBox("floor", {4, -5, 0}, {20, 1, 20});
    RigidBody& ball = launch(body<SphereCollider>("ball", {-3, 0, 0}, 0.5f));
    auto runChecked = [&](double seconds) {
        for (int i = 0; i < int(std::lround(seconds / kFrame)); ++i) {
            eng.frame(kFrame);
            const std::string wrong = wrongInStages(world().native());
            ASSERT_EQ(wrong, "") << "after frame " << i;
        }
    };

    runChecked(0.7);  // ball at x = 0.5, in the first
    EXPECT_THAT(journal, ElementsAre("zone0:enter:ball"));
    journal.clear();
    eng.destroy(zones[1]->gameObject());
    runChecked(1.0);  // x = 5.5: out of the first, past where the second was
    EXPECT_THAT(journal, ElementsAre("zone0:exit:ball"));
    journal.clear();
    zones[2]->transform().setLocalPosition({7, 0, 0});
    runChecked(0.3);  // x = 7: in the third, moved to meet it
    EXPECT_THAT(journal, ElementsAre("zone2:enter:ball"));
    journal.clear();
    runChecked(0.6);  // x = 10: out
    EXPECT_THAT(journal, ElementsAre("zone2:exit:ball"));
    EXPECT_NEAR(ball.velocity().x, 5.0f, 1e-4f);
}

TEST_F(TriggerTest, TriggerChildOfABodyReportsToTheChildAndTheBody) {
    // The car passes under a static post; only its sensor mast reaches it.
    GameObject& post = object("post", {0, 3, 0});
    post.addComponent<BoxCollider>(glm::vec3(1));
    log(post, "post");
    GameObject& car = object("car", {-5, 0, 0});
    car.addComponent<BoxCollider>(glm::vec3(1));
    RigidBody& rb = car.addComponent<RigidBody>();
    launch(rb);
    log(car, "car");
    GameObject& mast = object("mast", {0, 3, 0}, &car);
    mast.addComponent<BoxCollider>(glm::vec3(0.5f)).setTrigger(true);
    log(mast, "mast");

    run(1.0);
    EXPECT_THAT(journal, ElementsAre("post:enter:mast", "mast:enter:post", "car:enter:post"));
    EXPECT_NEAR(rb.velocity().x, 5.0f, 1e-4f) << "the mast goes through the post";
    EXPECT_NEAR(mast.transform.position().x, car.transform.position().x, 1e-5f);
    journal.clear();
    run(1.0);
    EXPECT_THAT(journal, ElementsAre("post:exit:mast", "mast:exit:post", "car:exit:post"));
}

TEST_F(TriggerTest, KinematicBodyEntersAStaticTrigger) {
    BoxCollider& zone = staticBox("zone", {0, 0, 0}, {2, 2, 2}, true);
    log(zone.gameObject(), "zone");
    RigidBody& lift = body<BoxCollider>("lift", {0, -5, 0}, glm::vec3(1));
    lift.isKinematic = true;
    for (int i = 0; i < 45; ++i) {
        lift.transform().setLocalPosition(lift.transform().localPosition() +
                                          glm::vec3(0, 0.2f, 0));  // from y -5 to 4
        eng.frame(kFrame);
    }
    EXPECT_THAT(journal, ElementsAre("zone:enter:lift", "zone:exit:lift"));
}

// A trigger zone over a box on the ground, the box held (kinematic) or free,
// both left four seconds: long enough for the box to fall asleep.
struct ZoneOverABox {
    explicit ZoneOverABox(bool kinematic)
        : zone(loggedZone(e, events)), box(groundAndBox(e)), rb(box.addComponent<RigidBody>()) {
        rb.isKinematic = kinematic;
        for (int i = 0; i < 240; ++i)
            e.frame(kFrame);
    }
    static GameObject& loggedZone(engine::Engine& e, Journal& events) {
        GameObject& zone = e.createObject("zone");
        zone.addComponent<BoxCollider>(glm::vec3(4)).setTrigger(true);
        zone.addComponent<TriggerLog>(events, "zone");
        return zone;
    }
    static GameObject& groundAndBox(engine::Engine& e) {
        GameObject& ground = e.createObject("ground");
        ground.transform.setLocalPosition({0, -1.5f, 0});
        ground.addComponent<BoxCollider>(glm::vec3(10, 1, 10));
        GameObject& box = e.createObject("box");
        box.transform.setLocalPosition({0, -0.5f, 0});
        box.addComponent<BoxCollider>(glm::vec3(1));
        return box;
    }

    Journal events;
    engine::Engine e;
    GameObject& zone;
    GameObject& box;
    RigidBody& rb;
};

// A still trigger and a sleeping body are not tested again each step; their
// overlap must still end the step either of them moves, and begin again.
TEST_F(TriggerTest, AStillTriggerAndASleepingBodyPartAndMeetWhicheverMoves) {
    struct Case {
        const char* name;
        bool kinematic;    // a held crate; else a box asleep on the ground
        bool moveTheZone;  // else the body is moved
    } cases[] = {
        {"kinematic body moved", true, false},
        {"zone moved from a kinematic body", true, true},
        {"sleeping box moved", false, false},
        {"zone moved from a sleeping box", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneOverABox scene(c.kinematic);
        Journal& events = scene.events;
        engine::Engine& e = scene.e;
        GameObject& zone = scene.zone;
        GameObject& box = scene.box;
        RigidBody& rb = scene.rb;
        ASSERT_FALSE(rb.native()->isActive()) << "standing still, it sleeps";
        ASSERT_THAT(events, ElementsAre("zone:enter:box"));

        GameObject& moved = c.moveTheZone ? zone : box;
        const glm::vec3 home = moved.transform.localPosition();
        moved.transform.setLocalPosition(home + glm::vec3(0, 0, 20));
        e.frame(kFrame);
        e.frame(kFrame);
        EXPECT_THAT(events, ElementsAre("zone:enter:box", "zone:exit:box"));
        moved.transform.setLocalPosition(home);
        for (int i = 0; i < 240; ++i)
            e.frame(kFrame);
        EXPECT_THAT(events, ElementsAre("zone:enter:box", "zone:exit:box", "zone:enter:box"))
            << "back in, once, and it stays in while both sleep";
    }
}

// While a body sleeps in a still trigger nothing is tested between them, and
// the pair stands as last found; whatever else ends it (the body or the zone
// switched off, destroyed, its collider disabled) is still heard, and the
// pair is found afresh once both are back. The body is a held crate, which
// stays where it is without its collider.
TEST_F(TriggerTest, APairAtRestEndsAndComesBackWithoutEitherSideMoving) {
    struct Case {
        const char* name;
        std::function<void(GameObject& zone, GameObject& box)> end;
        std::function<void(engine::Engine& e, GameObject& zone, GameObject& box)> restore;
        const char* back;  // the enter once restored
    } cases[] = {
        {"box switched off", [](GameObject&, GameObject& box) { box.setActive(false); },
         [](engine::Engine&, GameObject&, GameObject& box) { box.setActive(true); },
         "zone:enter:box"},
        {"zone switched off", [](GameObject& zone, GameObject&) { zone.setActive(false); },
         [](engine::Engine&, GameObject& zone, GameObject&) { zone.setActive(true); },
         "zone:enter:box"},
        {"box's collider disabled",
         [](GameObject&, GameObject& box) { box.getComponent<BoxCollider>()->setEnabled(false); },
         [](engine::Engine&, GameObject&, GameObject& box) {
             box.getComponent<BoxCollider>()->setEnabled(true);
         },
         "zone:enter:box"},
        {"box destroyed, another put in its place",
         [](GameObject&, GameObject& box) { box.engine().destroy(box); },
         [](engine::Engine& e, GameObject&, GameObject&) {
             GameObject& other = e.createObject("other");
             other.transform.setLocalPosition({0, -0.5f, 0});
             other.addComponent<BoxCollider>(glm::vec3(1));
             other.addComponent<RigidBody>().isKinematic = true;
         },
         "zone:enter:other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneOverABox scene(true);
        Journal& events = scene.events;
        engine::Engine& e = scene.e;
        GameObject& zone = scene.zone;
        GameObject& box = scene.box;
        RigidBody& rb = scene.rb;
        ASSERT_FALSE(rb.native()->isActive()) << "standing still, it sleeps";
        ASSERT_THAT(events, ElementsAre("zone:enter:box"));
        ASSERT_EQ(e.physics().overlaps().size(), 1u);

        c.end(zone, box);
        for (int i = 0; i < 30; ++i)
            e.frame(kFrame);
        EXPECT_THAT(events, ElementsAre("zone:enter:box")) << "ended without an exit";
        EXPECT_THAT(e.physics().overlaps(), IsEmpty());

        c.restore(e, zone, box);
        for (int i = 0; i < 120; ++i)
            e.frame(kFrame);
        EXPECT_THAT(events, ElementsAre("zone:enter:box", c.back));
        EXPECT_EQ(e.physics().overlaps().size(), 1u);
    }
}

// Steps run straight on the world with no dispatch between them still
// report a pair that went on touching and then ended, to both sides.
TEST_F(TriggerTest, StepsWithoutADispatchBetweenStillReportWhoLeft) {
    BoxCollider& zone = staticBox("zone", {0, 0, 0}, {2, 2, 2}, true);
    log(zone.gameObject(), "zone");
    RigidBody& ball = body<SphereCollider>("ball", {0, 0, 0}, 0.5f);
    ball.useGravity = false;
    log(ball.gameObject(), "ball");
    steps(2);
    EXPECT_THAT(journal, ElementsAre("zone:enter:ball", "ball:enter:zone"));
    journal.clear();
    const float dt = eng.time().fixedDeltaTime;
    world().step(dt);  // still inside
    ball.gameObject().transform.setPosition({10, 0, 0});
    world().step(dt);  // gone
    world().dispatchTriggers();
    EXPECT_THAT(journal, ElementsAre("zone:exit:ball", "ball:exit:zone"));
    EXPECT_TRUE(world().overlaps().empty());
}

// An enter held back because a side was switched off when the step's
// pairs were dispatched arrives at a later dispatch once it is back on,
// step or no step, and the pair is listed as overlapping meanwhile.
TEST_F(TriggerTest, AnEnterHeldBackArrivesOnceBothSidesAreLive) {
    BoxCollider& zone = staticBox("zone", {0, 0, 0}, {2, 2, 2}, true);
    log(zone.gameObject(), "zone");
    RigidBody& ball = body<SphereCollider>("ball", {0, 0, 0}, 0.5f);
    ball.useGravity = false;
    auto* sphere = ball.gameObject().getComponent<SphereCollider>();
    world().step(eng.time().fixedDeltaTime);
    sphere->setEnabled(false);
    world().dispatchTriggers();
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_EQ(world().overlaps().size(), 1u);
    sphere->setEnabled(true);
    world().dispatchTriggers();
    EXPECT_THAT(journal, ElementsAre("zone:enter:ball"));
    journal.clear();
    steps(2);
    EXPECT_THAT(journal, IsEmpty()) << "entered once";
    EXPECT_EQ(world().overlaps().size(), 1u);
}

TEST_F(TriggerTest, CollidersWithoutABodyNeverPair) {
    BoxCollider& zone = staticBox("zone", {0, 0, 0}, {4, 4, 4}, true);
    log(zone.gameObject(), "zone");
    log(staticBox("rock", {0, 0, 0}, glm::vec3(1)).gameObject(), "rock");
    log(staticBox("other zone", {1, 0, 0}, glm::vec3(1), true).gameObject(), "other");
    run(0.5);
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_TRUE(world().overlaps().empty());
}

TEST_F(TriggerTest, TheOtherColliderIsTheCompoundChildThatTouched) {
    GameObject& car = object("car", {0, 0, 0});
    car.addComponent<RigidBody>().useGravity = false;
    log(car, "car");
    object("front", {2, 0, 0}, &car).addComponent<BoxCollider>(glm::vec3(1));
    object("rear", {-2, 0, 0}, &car).addComponent<BoxCollider>(glm::vec3(1));
    log(staticBox("front zone", {3, 0, 0}, glm::vec3(1.5f), true).gameObject(), "frontZone");
    log(staticBox("rear zone", {-3, 0, 0}, glm::vec3(1.5f), true).gameObject(), "rearZone");
    steps(1);
    EXPECT_THAT(journal, ElementsAre("car:enter:front zone", "frontZone:enter:front",
                                     "car:enter:rear zone", "rearZone:enter:rear"));
}

TEST_F(TriggerTest, DestroyedOrDeactivatedCollidersEndWithoutAnExit) {
    log(staticBox("zone", {0, 0, 0}, {4, 4, 4}, true).gameObject(), "zone");
    RigidBody& a = body<SphereCollider>("a", {0, 0, 0}, 0.5f);
    RigidBody& b = body<SphereCollider>("b", {1.2f, 0, 0}, 0.5f);
    a.useGravity = b.useGravity = false;
    steps(1);
    ASSERT_THAT(journal, ElementsAre("zone:enter:a", "zone:enter:b"));
    journal.clear();

    eng.destroy(a.gameObject());
    b.gameObject().setActive(false);
    run(0.2);
    EXPECT_THAT(journal, IsEmpty());

    b.gameObject().setActive(true);
    steps(1);
    EXPECT_THAT(journal, ElementsAre("zone:enter:b")) << "a fresh enter once it is back";
}

// A handler that ends the pair before the other side hears of it; the other
// pair of the same step still arrives whole.
TEST(TriggerDispatch, HandlersMayEndPairsDuringDispatch) {
    struct Case {
        const char* name;
        std::function<void(engine::Engine&, engine::Collider&)> act;
    } cases[] = {
        {"destroy", [](engine::Engine& e, engine::Collider& c) { e.destroy(c.gameObject()); }},
        {"deactivate",
         [](engine::Engine&, engine::Collider& c) { c.gameObject().setActive(false); }},
        {"disable collider", [](engine::Engine&, engine::Collider& c) { c.setEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        engine::Engine e;
        GameObject& zone = e.createObject("zone");
        zone.addComponent<BoxCollider>(glm::vec3(4)).setTrigger(true);
        TriggerLog& zoneLog = zone.addComponent<TriggerLog>(journal, "zone");
        zoneLog.onEnter = [&](engine::Collider& other) {
            if (other.gameObject().name == "victim")
                c.act(e, other);
        };
        for (const char* name : {"victim", "bystander"}) {
            GameObject& o = e.createObject(name);
            o.transform.setLocalPosition({o.name == "victim" ? -1.0f : 1.0f, 0, 0});
            o.addComponent<SphereCollider>(0.5f);
            o.addComponent<RigidBody>().useGravity = false;
            o.addComponent<TriggerLog>(journal, name);
        }
        for (int i = 0; i < 10; ++i)
            e.frame(kFrame);
        EXPECT_THAT(journal, ElementsAre("zone:enter:victim", "zone:enter:bystander",
                                         "bystander:enter:zone"));
        EXPECT_EQ(e.findNamed("victim", true) == nullptr, std::string(c.name) == "destroy");
    }
}

}  // namespace
}  // namespace physicstest
