// Breakable objects and scrolling textures, in the real engine and physics.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include "engine/physics/colliders.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/render.h"
#include "game/game_test.h"
#include "game/track/distructable.h"
#include "game/track/sci_fi_off_set.h"
#include "game/track/texture_off_set.h"
#include "kit/extensions.h"
#include "kit/vehicle_controller.h"

namespace gametest {
namespace {

using engine::GameObject;

// Checks that a vehicle breaks a crate into free pieces, and that belt textures scroll with game
// time. Tests describe their objects in a callback given to buildScene(), which loads them
// together as one scene and runs a frame; after that they move a body or advance the clock and
// read the components. The crate starts with kinematic pieces, and freed() counts those that
// physics has taken over. The scrolling tests reuse the same fixture with a renderer in place of a
// crate.
class SceneryTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // The extensions are one shared object that outlives a test. They are reset here and again
        // after teardown so that no hook carries over into the next test.
        kit::extensions() = {};
    }
    void TearDown() override {
        GameTest::TearDown();
        kit::extensions() = {};
    }

    // Builds `build` as a scene, so every object exists before the
    // creation and enable handlers run, as in a level.
    void buildScene(std::function<void(engine::Engine&)> build) {
        // The callbacks capture locals of the test by reference, so scene 2 must not be loaded
        // again once those locals are gone.
        eng().setScene(2, std::move(build));
        eng().loadSceneNow(2);
        frames(1);
    }

    // A breakable crate at the origin: a trigger on the parent, one
    // kinematic piece per entry of `bodies` (false: a child without a body).
    Distructable& crate(engine::Engine& e, const std::vector<bool>& bodies) {
        GameObject& parent = e.createObject("Crate");
        parent.transform.setLocalPosition({0.0f, 1.0f, 0.0f});
        parent.addComponent<engine::BoxCollider>(glm::vec3(6.0f, 2.0f, 4.0f)).setTrigger(true);
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            GameObject& piece = e.createObject("Piece" + std::to_string(i), &parent);
            // Pieces stand one unit apart from x -2, so five of them reach x 2 and stay inside the
            // trigger, which spans -3 to 3. A sixth at x 3 would stick out of it.
            piece.transform.setLocalPosition({-2.0f + static_cast<float>(i), 0.0f, 0.0f});
            if (bodies[i]) {
                piece.addComponent<engine::BoxCollider>(glm::vec3(0.6f));
                piece.addComponent<engine::RigidBody>().isKinematic = true;
            } else {
                piece.addComponent<engine::MeshRenderer>();  // a decal, say
            }
        }
        // Added after the children, so they are all present when the component collects its parts.
        return parent.addComponent<Distructable>();
    }

    // A weightless box heading for the crate at 20 m/s.
    GameObject& intruder(engine::Engine& e, const std::string& name) {
        GameObject& o = e.createObject(name);
        // The box's front is at z -18 and the trigger's near face at z -2, leaving a gap of 16
        // units. Both centres are at height 1, and without gravity the box keeps that height.
        o.transform.setLocalPosition({0.0f, 1.0f, -20.0f});
        o.addComponent<engine::BoxCollider>(glm::vec3(2.0f, 1.0f, 4.0f));
        o.addComponent<engine::RigidBody>().useGravity = false;
        return o;
    }

    // Separate from intruder(), so a test can first watch the crate undisturbed. At this speed the
    // gap is crossed in 0.8 s, about 48 frames.
    void launch(GameObject& o) {
        o.getComponent<engine::RigidBody>()->setVelocity({0.0f, 0.0f, 20.0f});
    }

    // Empty entries count as not freed, so a crate with a bodiless child never reaches
    // parts.size().
    static std::size_t freed(const Distructable& d) {
        std::size_t n = 0;
        for (const auto& part : d.parts)
            n += part && !part->isKinematic;
        return n;
    }

    // Points into the loaded scene, which owns the component; each test sets it while building.
    Distructable* breakable = nullptr;
};

TEST_F(SceneryTest, AVehicleFreesEveryPieceInOneStep) {
    GameObject* car = nullptr;
    buildScene([&](engine::Engine& e) {
        breakable = &crate(e, {true, true, true, true, true});
        car = &intruder(e, "Car");
        car->addComponent<kit::VehicleController>();
    });
    ASSERT_EQ(breakable->parts.size(), 5u);
    // The parts must follow the order of the children, since other tests find a piece by its
    // index.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(breakable->parts[i].get(),
                  breakable->gameObject().child(i)->getComponent<engine::RigidBody>())
            << i;

    // The pieces sit inside the crate's own trigger from the start and
    // break nothing.
    frames(10);
    EXPECT_EQ(freed(*breakable), 0u);

    launch(*car);
    int frame = 0;
    // Gives up after about two seconds, so a crate that never breaks fails the checks below
    // instead of hanging the run.
    while (freed(*breakable) == 0 && frame++ < 120)
        frames(1);
    EXPECT_EQ(freed(*breakable), 5u) << "all pieces in the step of the hit";
    // The box is 4 long, so it first touches the trigger with its centre near z -4. The limit of
    // -1 leaves room for the distance covered in a few steps but rules out breaking at the crate's
    // middle.
    EXPECT_LT(car->transform.position().z, -1.0f) << "freed as the vehicle enters the trigger";

    const float pieceY = breakable->gameObject().child(0)->transform.position().y;
    frames(60);
    // There is no ground in this scene, so one second of free fall takes a piece far more than one
    // unit down.
    EXPECT_LT(breakable->gameObject().child(0)->transform.position().y, pieceY - 1.0f)
        << "physics has the pieces now";
    EXPECT_EQ(freed(*breakable), 5u) << "hits on a broken crate change nothing";
}

struct IntruderCase {
    const char* name;
    bool controllerOnColliderObject;  // the kit's VehicleController beside the collider
    bool controllerOnParent;          // … or on the parent of a child collider
    std::size_t freed;
};

// Lets the test framework print the case's name in a failure instead of the raw bytes of the
// struct.
void PrintTo(const IntruderCase& c, std::ostream* os) {
    *os << c.name;
}

class BreakableIntruderTest : public SceneryTest,
                              public ::testing::WithParamInterface<IntruderCase> {};

TEST_P(BreakableIntruderTest, OnlyTheVehicleControllersOwnColliderBreaksIt) {
    const IntruderCase& c = GetParam();
    GameObject* mover = nullptr;
    buildScene([&](engine::Engine& e) {
        breakable = &crate(e, {true, true, true});
        mover = &intruder(e, c.name);
        // The mover has a collider and a body in each case, so what differs is where the
        // controller sits relative to the enabled collider.
        if (c.controllerOnColliderObject)
            mover->addComponent<kit::VehicleController>();
        if (c.controllerOnParent) {
            // The collider belongs to the vehicle's body, but its own object
            // is not the vehicle.
            GameObject& bumper = e.createObject("Bumper", mover);
            bumper.transform.setLocalPosition({0.0f, 0.0f, 2.5f});
            bumper.addComponent<engine::BoxCollider>(glm::vec3(2.0f, 1.0f, 1.0f));
            mover->addComponent<kit::VehicleController>();
            // With the body's own box switched off, the bumper is the one collider left on the
            // mover.
            mover->getComponent<engine::BoxCollider>()->setEnabled(false);
        }
    });
    mover->transform.setPosition({0.0f, 1.0f, 0.0f});  // into the crate
    frames(3);
    EXPECT_EQ(freed(*breakable), c.freed);
}

// The generator's result becomes part of the test name, so case names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Intruders, BreakableIntruderTest,
                         ::testing::Values(IntruderCase{"Vehicle", true, false, 3},
                                           IntruderCase{"LooseBox", false, false, 0},
                                           IntruderCase{"VehicleChildCollider", false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A child with no body (a decal, a light) leaves an empty entry; breaking
// frees the real pieces around it.
TEST_F(SceneryTest, AChildWithoutABodyIsSkipped) {
    GameObject* car = nullptr;
    buildScene([&](engine::Engine& e) {
        breakable = &crate(e, {true, false, true, true});
        car = &intruder(e, "Car");
        car->addComponent<kit::VehicleController>();
    });
    // The bodiless child keeps its slot as an empty entry, so the indexes of parts and children
    // stay aligned.
    ASSERT_EQ(breakable->parts.size(), 4u);
    EXPECT_FALSE(breakable->parts[1]);
    EXPECT_TRUE(breakable->parts[0] && breakable->parts[2] && breakable->parts[3]);
    bool warned = false;
    // The skipped child must also be reported, and the warning has to name it so that it can be
    // found in a level.
    for (const engine::LogLine& l : engine::logger().lines())
        warned |=
            l.level == engine::LogLevel::Warning && l.text.find("Piece1") != std::string::npos;
    EXPECT_TRUE(warned);

    const glm::vec3 decal = breakable->gameObject().child(1)->transform.position();
    car->transform.setPosition({0.0f, 1.0f, 0.0f});
    frames(3);
    EXPECT_EQ(freed(*breakable), 3u);
    // An exact comparison is right here, because nothing should have written to the decal's
    // position at all.
    EXPECT_EQ(breakable->gameObject().child(1)->transform.position(), decal);
}

TEST_F(SceneryTest, EnablingAgainRebuildsThePartsFromTheChildrenPresent) {
    buildScene([&](engine::Engine& e) { breakable = &crate(e, {true, true}); });
    GameObject& extra = eng().createObject("Extra", &breakable->gameObject());
    auto& extraBody = extra.addComponent<engine::RigidBody>();
    extraBody.isKinematic = true;
    // Adding a child does not refresh the list; only the off and on below does. The count going
    // from 2 to 3, not 5, shows that the list is rebuilt and not appended to.
    EXPECT_EQ(breakable->parts.size(), 2u);
    breakable->setEnabled(false);
    breakable->setEnabled(true);
    ASSERT_EQ(breakable->parts.size(), 3u);
    EXPECT_EQ(breakable->parts[2].get(), &extraBody);
}

// ---- scrolling textures ------------------------------------------------------

struct ScrollCase {
    const char* name;
    // A plain function pointer lets one test body serve unrelated component types; the lambdas
    // given below capture nothing, so they convert to it.
    void (*add)(GameObject&);
    glm::vec2 perSecond;  // offset change per second of game time
};

void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.name;
}

class ScrollTest : public SceneryTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, OffsetFollowsGameTimeOncePerPhysicsStep) {
    const ScrollCase& c = GetParam();
    engine::MeshRenderer* rend = nullptr;
    engine::MeshRenderer* plain = nullptr;
    buildScene([&](engine::Engine& e) {
        GameObject& belt = e.createObject("Belt");
        rend = &belt.addComponent<engine::MeshRenderer>();
        rend->material.name = "BeltMat";
        c.add(belt);
        // Bears the same material name as the belt, so an offset written to a shared material
        // would show up on this wall.
        plain = &e.createObject("Wall").addComponent<engine::MeshRenderer>();
        plain->material.name = "BeltMat";
    });
    const auto near = [](glm::vec2 a, glm::vec2 b) {
        return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f;
    };

    // Summed frame times may end a hair below 10. Without the small margin the loop would then run
    // one frame too many.
    while (eng().time().time + 1e-9 < 10.0)
        frames(1);
    // At -0.2 per second the offset is -2.0 after ten seconds: it grows with time and is not
    // wrapped into 0 to 1.
    EXPECT_PRED2(near, rend->material.textureOffset, 10.0f * c.perSecond);
    EXPECT_EQ(plain->material.textureOffset, glm::vec2(0.0f)) << "the shared look keeps still";

    // Not every frame: a frame too short for a physics step writes nothing.
    const glm::vec2 atTen = rend->material.textureOffset;
    eng().frame(0.005);
    EXPECT_EQ(rend->material.textureOffset, atTen);

    // Frozen, it all but stands still, and goes on from there.
    eng().time().timeScale = 0.00001f;
    // Five real seconds at this scale are 0.00005 s of game time, which moves the offset by
    // 0.00001, well inside the tolerance.
    frames(300);
    EXPECT_PRED2(near, rend->material.textureOffset, atTen);
    eng().time().timeScale = 1.0f;
    frames(120);
    const float t = static_cast<float>(eng().time().time);
    EXPECT_NEAR(t, 12.005f, 0.01f);
    const glm::vec2 expected = t * c.perSecond;
    // The offset dates from the last physics step and may lag behind the clock. At 0.2 per second
    // the tolerance of 0.005 allows for 0.025 s of lag.
    EXPECT_NEAR(rend->material.textureOffset.x, expected.x, 0.005f);
    EXPECT_NEAR(rend->material.textureOffset.y, expected.y, 0.005f);
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, ScrollTest,
    ::testing::Values(ScrollCase{"TextureOffSet",
                                 [](GameObject& o) { o.addComponent<TextureOffSet>(); },
                                 {-0.2f, 0.0f}},
                      ScrollCase{"SciFiOffSet",
                                 [](GameObject& o) { o.addComponent<SciFiOffSet>(); },
                                 {0.0f, -0.2f}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gametest
