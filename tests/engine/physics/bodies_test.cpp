#include <gtest/gtest.h>

#include <thread>

#include "engine/log.h"
#include "physics_fixture.h"

namespace physicstest {
namespace {

using engine::BoxCollider;
using engine::ConstantForce;
using engine::ForceMode;
using engine::MeshCollider;
using engine::RigidBody;
using engine::SphereCollider;

using BodyTest = PhysicsTest;

TEST_F(BodyTest, FallingBoxComesToRestOnTopOfAStaticBox) {
    staticBox("ground", {0, 0, 0}, {10, 1, 10});
    RigidBody& box = body<BoxCollider>("box", {0, 5, 0}, glm::vec3(1));
    run(3.0);
    const glm::vec3 p = box.transform().position();
    EXPECT_NEAR(p.y, 1.0f, 0.03f) << "ground top at 0.5, half the box above it";
    EXPECT_NEAR(p.x, 0.0f, 0.01f);
    EXPECT_NEAR(p.z, 0.0f, 0.01f);
    EXPECT_LT(glm::length(box.velocity()), 0.05f);
    EXPECT_GT(std::abs(glm::dot(box.transform().up(), glm::vec3(0, 1, 0))), 0.999f);
}

TEST_F(BodyTest, GravityAndKinematicFlagsDecideWhoFalls) {
    struct Case {
        const char* name;
        bool kinematic;
        bool gravity;
        bool falls;
    } cases[] = {
        {"dynamic", false, true, true},
        {"floating", false, false, false},
        {"kinematic", true, true, false},
    };
    std::vector<RigidBody*> bodies;
    for (int i = 0; i < 3; ++i) {
        RigidBody& b = body<SphereCollider>(cases[i].name, {3.0f * i, 10, 0}, 0.5f);
        b.isKinematic = cases[i].kinematic;
        b.useGravity = cases[i].gravity;
        bodies.push_back(&b);
    }
    run(1.0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        const float y = bodies[i]->transform().position().y;
        if (cases[i].falls)
            EXPECT_NEAR(y, 10.0f - 0.5f * 9.81f, 0.2f) << "free fall for one second";
        else
            EXPECT_FLOAT_EQ(y, 10.0f);
    }
}

TEST_F(BodyTest, KinematicBodyFollowsItsTransformAndPushesDynamicBodies) {
    RigidBody& pusher = body<BoxCollider>("pusher", {-3, 0, 0}, glm::vec3(1));
    pusher.isKinematic = true;
    RigidBody& crate = body<BoxCollider>("crate", {0, 0, 0}, glm::vec3(1));
    crate.useGravity = false;
    for (int i = 0; i < 60; ++i) {
        pusher.transform().setLocalPosition(pusher.transform().localPosition() +
                                            glm::vec3(0.05f, 0, 0));  // 3 m/s
        eng.frame(kFrame);
    }
    const btVector3 native = pusher.native()->getWorldTransform().getOrigin();
    EXPECT_NEAR(native.x(), pusher.transform().position().x, 1e-5f);
    EXPECT_FLOAT_EQ(pusher.transform().position().y, 0.0f) << "no gravity on a kinematic body";
    // Bullet gives a moving kinematic body the velocity of its last move
    // (2.5 or 5 m/s, as one or two frames fall between two steps).
    EXPECT_GE(pusher.velocity().x, 2.4f);
    EXPECT_LE(pusher.velocity().x, 5.1f);
    EXPECT_GT(crate.transform().position().x, 0.5f) << "pushed ahead of the pusher";
    EXPECT_GT(crate.transform().position().x, pusher.transform().position().x);
}

TEST_F(BodyTest, TransformSetByHandTeleportsADynamicBody) {
    staticBox("ground", {0, 0, 0}, {10, 1, 10});
    RigidBody& box = body<BoxCollider>("box", {0, 1, 0}, glm::vec3(1));
    run(0.5);
    box.transform().setPosition({2, 20, 0});
    steps(1);
    const glm::vec3 p = box.transform().position();
    EXPECT_NEAR(p.x, 2.0f, 1e-3f);
    EXPECT_NEAR(p.y, 20.0f, 0.01f) << "moved there, then one step of falling";
    EXPECT_LT(p.y, 20.0f);
}

TEST_F(BodyTest, ForceModesChangeVelocityAsDocumented) {
    struct Case {
        ForceMode mode;
        float expected;  // x velocity after one step, mass 2, push of 10
    } cases[] = {
        {ForceMode::Force, 10.0f / 2.0f * 0.02f},
        {ForceMode::Acceleration, 10.0f * 0.02f},
        {ForceMode::Impulse, 10.0f / 2.0f},
        {ForceMode::VelocityChange, 10.0f},
    };
    for (const Case& c : cases) {
        RigidBody& b = body<SphereCollider>("ball", {0, 0, 100.0f * int(c.mode)}, 0.5f);
        b.mass = 2.0f;
        b.useGravity = false;
        b.angularDrag = 0.0f;
        b.addForce({10, 0, 0}, c.mode);
        steps(1);
        SCOPED_TRACE(int(c.mode));
        EXPECT_NEAR(b.velocity().x, c.expected, 1e-4f);
        steps(1);
        EXPECT_NEAR(b.velocity().x, c.expected, 1e-4f) << "a force lasts one step";
    }
}

TEST_F(BodyTest, RelativeForceAndConstantForceUseTheBodysAxes) {
    RigidBody& b = body<SphereCollider>("ball", {0, 0, 0}, 0.5f);
    b.useGravity = false;
    b.transform().setEulerAngles({0, 90, 0});  // local +z is world +x
    b.addRelativeForce({0, 0, 3}, ForceMode::VelocityChange);
    EXPECT_NEAR(b.velocity().x, 3.0f, 1e-5f);
    EXPECT_NEAR(b.velocity().z, 0.0f, 1e-5f);

    b.setVelocity({0, 0, 0});
    b.angularDrag = 0.0f;
    auto& push = b.gameObject().addComponent<ConstantForce>();
    push.force = {0, 1, 0};
    push.relativeForce = {0, 0, 2};  // mass 1: 2 m/s² along world +x
    steps(50);
    EXPECT_NEAR(b.velocity().x, 2.0f, 0.01f);
    EXPECT_NEAR(b.velocity().y, 1.0f, 0.01f);

    push.setEnabled(false);
    const glm::vec3 v = b.velocity();
    steps(10);
    EXPECT_NEAR(glm::length(b.velocity() - v), 0.0f, 1e-5f) << "a disabled force does nothing";
}

TEST_F(BodyTest, DragSlowsByTheDocumentedFactorEachStep) {
    RigidBody& b = body<SphereCollider>("ball", {0, 0, 0}, 0.5f);
    b.useGravity = false;
    b.drag = 5.0f;
    b.setVelocity({10, 0, 0});
    steps(1);
    EXPECT_NEAR(b.velocity().x, 10.0f / (1.0f + 5.0f * 0.02f), 1e-3f);

    // Step after step on the same body: drags changed between two steps
    // hold from the next one on, and so does a changed step length.
    struct Row {
        float drag, angularDrag, step;
    };
    const Row rows[] = {{5.0f, 0.05f, 0.02f}, {0.0f, 2.0f, 0.02f}, {2.0f, 0.0f, 0.02f},
                        {2.0f, 0.0f, 0.01f},  {5.0f, 5.0f, 0.01f}, {0.0f, 0.0f, 0.02f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "drag " << r.drag << ", angular " << r.angularDrag << ", step " << r.step);
        b.drag = r.drag;
        b.angularDrag = r.angularDrag;
        b.setVelocity({10, 0, 0});
        b.setAngularVelocity({0, 4, 0});
        world().step(r.step);
        EXPECT_NEAR(b.velocity().x, 10.0f / (1.0f + r.drag * r.step), 1e-3f);
        EXPECT_NEAR(b.angularVelocity().y, 4.0f / (1.0f + r.angularDrag * r.step), 1e-3f);
    }
}

TEST_F(BodyTest, ChildCollidersFormTheBodysShape) {
    staticBox("ground", {0, 0, 0}, {10, 1, 10});
    engine::GameObject& root = object("car", {0, 5, 0});
    RigidBody& car = root.addComponent<RigidBody>();
    object("wheels", {0, -1, 0}, &root).addComponent<BoxCollider>(glm::vec3(1));
    run(3.0);
    EXPECT_NEAR(car.transform().position().y, 2.0f, 0.03f)
        << "rests on its child box, one metre below its origin";
}

TEST_F(BodyTest, StaticCollidersFollowTheirTransformAndScale) {
    BoxCollider& ground = staticBox("ground", {0, 0, 0}, {10, 1, 10});
    ground.transform().setLocalScale({1, 2, 1});  // top at y 1
    RigidBody& box = body<BoxCollider>("box", {0, 3, 0}, glm::vec3(1));
    run(2.0);
    EXPECT_NEAR(box.transform().position().y, 1.5f, 0.03f);

    ground.transform().setLocalPosition({30, 0, 0});  // a door sliding away
    run(1.0);
    EXPECT_LT(box.transform().position().y, -1.0f) << "nothing holds it up any more";
    auto hit = world().raycast({30, 5, 0}, {0, -1, 0}, 10);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider, &ground);
}

// A body sleeps half a second after it comes to rest, so freed crates that
// have settled stop costing steps; one still drifting or turning slowly
// (Bullet's own rule would freeze both) goes on moving.
TEST_F(BodyTest, ABodySleepsSoonAfterComingToRestButNotWhileItStillDrifts) {
    struct Case {
        const char* name;
        glm::vec3 velocity;
        glm::vec3 spin;
        bool asleep;  // after 1 s if at rest, else after 4 s
    } cases[] = {
        {"left at rest", glm::vec3(0), glm::vec3(0), true},
        {"drifting at half a metre a second", {0, 0, 0.5f}, glm::vec3(0), false},
        {"turning half a radian a second", glm::vec3(0), {0, 0.5f, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Engine e;
        auto& o = e.createObject("box");
        o.addComponent<BoxCollider>(glm::vec3(1));
        RigidBody& box = o.addComponent<RigidBody>();
        box.useGravity = false;
        e.frame(kFrame);
        box.setVelocity(c.velocity);
        box.setAngularVelocity(c.spin);
        const bool still = c.velocity == glm::vec3(0) && c.spin == glm::vec3(0);
        for (int i = 0; i < (still ? 60 : 240); ++i)
            e.frame(kFrame);
        EXPECT_EQ(!box.native()->isActive(), c.asleep);
        // Still on its way: only its drag has slowed it.
        if (!c.asleep) {
            EXPECT_GT(glm::length(box.velocity()) + glm::length(box.angularVelocity()), 0.4f);
        }
    }
}

// A body left at rest sleeps; whatever would move it wakes it.
TEST_F(BodyTest, ASleepingBodyWakesForWhateverMovesIt) {
    struct Case {
        const char* name;
        std::function<void(RigidBody& box, BoxCollider& ground)> poke;
        std::function<bool(const glm::vec3& moved)> moved;  // from its resting place
    } cases[] = {
        {"the ground slides away",
         [](RigidBody&, BoxCollider& ground) {
             ground.transform().setLocalPosition({30, 0, 0});
         },
         [](const glm::vec3& d) { return d.y < -0.5f; }},
        {"the ground is switched off",
         [](RigidBody&, BoxCollider& ground) { ground.setEnabled(false); },
         [](const glm::vec3& d) { return d.y < -0.5f; }},
        {"the ground is deactivated",
         [](RigidBody&, BoxCollider& ground) { ground.gameObject().setActive(false); },
         [](const glm::vec3& d) { return d.y < -0.5f; }},
        {"a velocity is set",
         [](RigidBody& box, BoxCollider&) {
             box.setVelocity({0, 0, 5});
         },
         [](const glm::vec3& d) { return d.z > 0.5f; }},
        {"a force is added",
         [](RigidBody& box, BoxCollider&) {
             box.addForce({0, 0, 20}, ForceMode::VelocityChange);
         },
         [](const glm::vec3& d) { return d.z > 0.5f; }},
        {"a constant force starts",
         [](RigidBody& box, BoxCollider&) {
             box.gameObject().addComponent<ConstantForce>().force = {0, 0, 100};
         },
         [](const glm::vec3& d) { return d.z > 0.5f; }},
        {"gravity turns sideways",
         [](RigidBody& box, BoxCollider&) {
             box.engine().physics().setGravity({0, 0, 9.81f});
         },
         [](const glm::vec3& d) { return d.z > 0.5f; }},
        {"its pose is set by hand",
         [](RigidBody& box, BoxCollider&) {
             box.transform().setPosition(box.transform().position() + glm::vec3(0, 0, 3));
         },
         [](const glm::vec3& d) { return d.z > 2.5f; }},
        {"the object it is a child of is moved by hand",
         [](RigidBody& box, BoxCollider&) {
             box.gameObject().parent()->transform.setLocalPosition({0, 0, 3});
         },
         [](const glm::vec3& d) { return d.z > 2.5f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Engine e;
        auto& groundObject = e.createObject("ground");
        BoxCollider& ground = groundObject.addComponent<BoxCollider>(glm::vec3(10, 1, 10));
        auto& holder = e.createObject("holder");
        auto& boxObject = e.createObject("box", &holder);
        boxObject.transform.setLocalPosition({0, 1, 0});
        boxObject.addComponent<BoxCollider>(glm::vec3(1));
        RigidBody& box = boxObject.addComponent<RigidBody>();
        for (int i = 0; i < 240; ++i)  // four seconds: long enough to fall asleep
            e.frame(kFrame);
        ASSERT_FALSE(box.native()->isActive()) << "at rest, it sleeps";
        // Where the simulation has it, which its transform must agree with.
        auto simulated = [&box] {
            const btVector3 p = box.native()->getWorldTransform().getOrigin();
            return glm::vec3(p.x(), p.y(), p.z());
        };
        const glm::vec3 rest = simulated();

        c.poke(box, ground);
        for (int i = 0; i < 60; ++i)
            e.frame(kFrame);
        EXPECT_TRUE(c.moved(simulated() - rest)) << "moved by " << glm::length(simulated() - rest);
        EXPECT_LT(glm::distance(simulated(), box.transform().position()), 1e-4f);
    }
}

TEST_F(BodyTest, RampsDeflectABallDownTheSlope) {
    for (bool convex : {true, false}) {
        SCOPED_TRACE(convex ? "convex wedge" : "triangle mesh");
        const float x = convex ? 0.0f : 20.0f;
        object("ramp", {x, 0, 0})
            .addComponent<MeshCollider>(MeshCollider::wedge({4, 2, 4}), convex);
        RigidBody& ball = body<SphereCollider>("ball", {x, 3, 0}, 0.25f);
        run(1.5);
        EXPECT_LT(ball.transform().position().z, -1.0f) << "the slope falls towards -z";
        EXPECT_GT(ball.transform().position().y, -1.5f) << "did not pass through the ramp";
    }
}

// A flat square of side `side` at height 0, cut into `cells` x `cells`
// quads: as many triangles as a stretch of swept road.
std::vector<glm::vec3> floorMesh(float side, int cells) {
    std::vector<glm::vec3> t;
    const float step = side / static_cast<float>(cells), h = side * 0.5f;
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            const float x0 = -h + step * static_cast<float>(i),
                        z0 = -h + step * static_cast<float>(j);
            const glm::vec3 a{x0, 0, z0}, b{x0 + step, 0, z0}, c{x0, 0, z0 + step},
                d{x0 + step, 0, z0 + step};
            for (const glm::vec3& p : {a, c, b, b, c, d})
                t.push_back(p);
        }
    return t;
}

// A level's road joins the world as a few dozen triangle meshes in one step;
// each must hold what lands on it, whether it joined with the rest, on its
// own later, or had its triangles replaced as others joined.
enum class FloorJoin { TogetherAtStart, OneByOneLater, ReplacedWhileOthersJoin };

class FloorTest : public PhysicsTest, public ::testing::WithParamInterface<FloorJoin> {};

TEST_P(FloorTest, FloorsOfManyTrianglesHoldWhatLandsOnEach) {
    constexpr int kFloors = 6;
    std::vector<MeshCollider*> floors;
    std::vector<RigidBody*> balls;
    auto height = [](int f) { return 0.5f * static_cast<float>(f); };
    for (int f = 0; f < kFloors; ++f) {
        const glm::vec3 at{12.0f * static_cast<float>(f), height(f), 0};
        engine::GameObject& floor = object("floor" + std::to_string(f), at);
        // Sizes differ, so the trees are built in an order of their own.
        floors.push_back(&floor.addComponent<MeshCollider>(floorMesh(10.0f, 8 + 4 * f), false));
        if (GetParam() != FloorJoin::TogetherAtStart && f > 0)
            floor.setActive(false);
        balls.push_back(
            &body<SphereCollider>("ball" + std::to_string(f), at + glm::vec3(0, 2, 0), 0.25f));
    }
    if (GetParam() != FloorJoin::TogetherAtStart)
        steps(1);
    if (GetParam() == FloorJoin::OneByOneLater) {
        for (int f = 1; f < kFloors; ++f) {
            floors[static_cast<std::size_t>(f)]->gameObject().setActive(true);
            steps(1);
        }
    }
    if (GetParam() == FloorJoin::ReplacedWhileOthersJoin) {
        for (int f = 1; f < kFloors; ++f)
            floors[static_cast<std::size_t>(f)]->gameObject().setActive(true);
        floors[0]->setTriangles(floorMesh(10.0f, 30));
    }
    run(1.5);
    for (int f = 0; f < kFloors; ++f)
        EXPECT_NEAR(balls[static_cast<std::size_t>(f)]->transform().position().y, height(f) + 0.25f,
                    0.05f)
            << "ball " << f << " rests on its floor";
}

INSTANTIATE_TEST_SUITE_P(Joining, FloorTest,
                         ::testing::Values(FloorJoin::TogetherAtStart, FloorJoin::OneByOneLater,
                                           FloorJoin::ReplacedWhileOthersJoin),
                         [](const auto& info) {
                             switch (info.param) {
                                 case FloorJoin::TogetherAtStart:
                                     return "TogetherAtStart";
                                 case FloorJoin::OneByOneLater:
                                     return "OneByOneLater";
                                 case FloorJoin::ReplacedWhileOthersJoin:
                                     return "ReplacedWhileOthersJoin";
                             }
                             return "?";
                         });

// A bumpy square of side `side` centred on the origin, `cells` x `cells`
// quads high and low, so that what rolls on it meets many triangles.
std::vector<glm::vec3> bumpyFloor(float side, int cells) {
    std::vector<glm::vec3> t = floorMesh(side, cells);
    for (glm::vec3& p : t)
        p.y = 0.15f * std::sin(p.x * 1.3f) * std::cos(p.z * 0.9f);
    return t;
}

// Where a ball thrown across a floor is after each frame, in an engine of
// its own: `addFloor` gives the floor object its collider.
std::vector<glm::vec3> ballThrownAcross(const glm::vec3& floorScale, bool kinematicFloor,
                                        const std::function<void(engine::GameObject&)>& addFloor) {
    engine::Engine e;
    engine::GameObject& floor = e.createObject("floor");
    floor.transform.setLocalScale(floorScale);
    addFloor(floor);
    if (kinematicFloor)
        floor.addComponent<RigidBody>().isKinematic = true;
    engine::GameObject& ball = e.createObject("ball");
    ball.transform.setLocalPosition({-3.0f, 1.0f, -2.0f});
    ball.addComponent<SphereCollider>(0.3f);
    ball.addComponent<RigidBody>().setVelocity({2.0f, 0.0f, 1.5f});
    std::vector<glm::vec3> path;
    for (int i = 0; i < 120; ++i) {
        e.frame(kFrame);
        path.push_back(ball.transform.position());
    }
    return path;
}

// A road's colliders come with their search trees built on other threads
// while the scene is built. What rolls on such a mesh must move as on the
// same triangles given plainly, to the bit, whether its tree was built ahead
// or is left for the step; on a scaled object the tree of the unscaled
// triangles does not fit, and new triangles do not keep the old tree.
TEST(MeshTreeTest, AMeshWithItsTreeMadeAheadCollidesAsItsTriangles) {
    const std::vector<glm::vec3> bumps = bumpyFloor(20.0f, 24), other = bumpyFloor(20.0f, 7);
    struct Case {
        const char* name;
        glm::vec3 scale;
        bool replaced;    // the tree's triangles replaced by `other` before the first step
        bool builtAhead;  // on another thread, before the first step
        bool kinematic;   // the floor is a kinematic body's
    } cases[] = {
        {"built ahead", glm::vec3(1.0f), false, true, false},
        {"left for the step", glm::vec3(1.0f), false, false, false},
        {"on a kinematic body", glm::vec3(1.0f), false, false, true},
        {"scaled", {1.5f, 2.0f, 1.5f}, false, true, false},
        {"triangles replaced", glm::vec3(1.0f), true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = std::make_shared<const engine::MeshTree>(bumps);
        if (c.builtAhead)
            std::thread([&tree] { tree->build(); }).join();
        const std::vector<glm::vec3> plain =
            ballThrownAcross(c.scale, c.kinematic, [&](engine::GameObject& floor) {
                floor.addComponent<MeshCollider>(c.replaced ? other : bumps, false);
            });
        const std::vector<glm::vec3> madeAhead =
            ballThrownAcross(c.scale, c.kinematic, [&](engine::GameObject& floor) {
                auto& mesh = floor.addComponent<MeshCollider>(tree);
                EXPECT_FALSE(mesh.convex());
                EXPECT_EQ(mesh.triangles(), bumps);
                if (c.replaced)
                    mesh.setTriangles(other);
            });
        EXPECT_GT(plain.back().y, -0.5f) << "held by the floor";
        ASSERT_EQ(plain.size(), madeAhead.size());
        for (std::size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(plain[i], madeAhead[i]) << "frame " << i;
    }
}

TEST_F(BodyTest, InactiveBodiesLeaveTheWorldAndComeBackAtRest) {
    RigidBody& ball = body<SphereCollider>("ball", {0, 10, 0}, 0.5f);
    staticBox("ground", {0, -20, 0}, {10, 1, 10});
    run(0.5);
    EXPECT_EQ(collisionObjects(), 2);
    ball.gameObject().setActive(false);
    const float frozen = ball.transform().position().y;
    run(0.5);
    EXPECT_EQ(collisionObjects(), 1);
    EXPECT_FALSE(ball.inSimulation());
    EXPECT_FLOAT_EQ(ball.transform().position().y, frozen);
    ball.gameObject().setActive(true);
    steps(1);
    EXPECT_TRUE(ball.inSimulation());
    EXPECT_NEAR(ball.velocity().y, -9.81f * 0.02f, 1e-3f) << "restarted from rest";

    ball.setEnabled(false);
    steps(1);
    EXPECT_FALSE(ball.inSimulation()) << "a disabled body is out too";
}

TEST_F(BodyTest, NonConvexMeshOnADynamicBodyFallsBackToItsHull) {
    staticBox("ground", {0, 0, 0}, {10, 1, 10});
    engine::logger().clear();
    RigidBody& b = body<MeshCollider>("rock", {0, 3, 0}, MeshCollider::wedge({1, 1, 1}), false);
    run(2.0);
    EXPECT_NEAR(b.transform().position().y, 1.0f, 0.1f) << "lands like a solid wedge";
    EXPECT_EQ(engine::logger().count(
                  "MeshCollider on rock: a dynamic body needs a convex mesh; using its hull"),
              1u);
}

}  // namespace
}  // namespace physicstest
