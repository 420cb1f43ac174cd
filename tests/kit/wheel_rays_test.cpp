// The wheels' ray casts against the shapes the engine builds.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigid_body.h"
#include "kit/wheel_rays.h"

namespace kittest {
namespace {

using engine::BoxCollider;
using engine::MeshCollider;

btVector3 bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}

class WheelRays : public ::testing::Test {
  protected:
    engine::GameObject& place(const char* name, const glm::vec3& position,
                              const glm::quat& rotation = glm::quat(1, 0, 0, 0)) {
        auto& o = eng.createObject(name);
        o.transform.setLocalPosition(position);
        o.transform.setLocalRotation(rotation);
        return o;
    }
    void step() { eng.physics().step(0.02f); }
    bool cast(const glm::vec3& from, const glm::vec3& to, kit::RayHit& hit,
              const btCollisionObject* ignore = nullptr) {
        return kit::castWheelRay(eng.physics().native(), bt(from), bt(to), ignore, hit);
    }

    engine::Engine eng;
};

// Bullet's iterative cast is centimetres to decimetres off on a long box.
TEST_F(WheelRays, HitTheTopOfALongBoxExactlyEverywhere) {
    place("road", {0, -0.5f, 0}).addComponent<BoxCollider>(glm::vec3(200, 1, 3000));
    step();
    int rays = 0;
    for (float z = -1450.0f; z <= 1450.0f; z += 96.7f)
        for (float x = -90.0f; x <= 90.0f; x += 37.3f) {
            kit::RayHit hit;
            // Slightly slanted, as a wheel on a rolling car casts.
            const glm::vec3 from{x, 0.6f, z};
            ASSERT_TRUE(cast(from, from + glm::vec3(0.02f, -0.7f, -0.01f), hit)) << x << " " << z;
            EXPECT_NEAR(hit.point.y(), 0.0f, 1e-4f) << x << " " << z;
            EXPECT_NEAR(hit.fraction, 0.6f / 0.7f, 1e-4f);
            EXPECT_NEAR(hit.normal.y(), 1.0f, 1e-6f);
            ++rays;
        }
    EXPECT_GT(rays, 100);
}

// Slopes: a tilted box, a convex wedge (its hull carries a collision margin
// of a few centimetres) and the same wedge as exact triangles.
TEST_F(WheelRays, HitSlopesOnTheirSurfaceWithTheirNormal) {
    const float slope = std::atan2(3.0f, 12.0f);                        // the wedge's rise over run
    const glm::quat tilt = glm::angleAxis(-slope, glm::vec3(1, 0, 0));  // rises towards +z
    struct Case {
        const char* name;
        float tolerance;
    } cases[] = {{"tilted box", 1e-4f}, {"convex wedge", 0.06f}, {"triangle wedge", 1e-4f}};
    place(cases[0].name, {0, 0, 0}, tilt).addComponent<BoxCollider>(glm::vec3(8, 1, 20));
    place(cases[1].name, {20, 0, 0})
        .addComponent<MeshCollider>(MeshCollider::wedge({8, 3, 12}), true);
    place(cases[2].name, {40, 0, 0})
        .addComponent<MeshCollider>(MeshCollider::wedge({8, 3, 12}), false);
    step();
    const glm::vec3 normal = tilt * glm::vec3(0, 1, 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        for (float z : {-3.0f, 0.0f, 2.5f}) {
            const glm::vec3 from{20.0f * i + 1.0f, 5.0f, z};
            kit::RayHit hit;
            ASSERT_TRUE(cast(from, from - glm::vec3(0, 10, 0), hit));
            // Box: top face 0.5 above its tilted centre. Wedge: the slope
            // through its centre, from -1.5 at z = -6 to 1.5 at z = 6.
            const float surface =
                i == 0 ? 0.5f / std::cos(slope) + z * std::tan(slope) : z * std::tan(slope);
            EXPECT_NEAR(hit.point.y(), surface, cases[i].tolerance) << z;
            EXPECT_NEAR(hit.normal.dot(bt(normal)), 1.0f, 1e-4f) << z;
        }
    }
}

TEST_F(WheelRays, HitSpheresAndTheBoxesOfOtherBodies) {
    place("ball", {0, 2, 0}).addComponent<engine::SphereCollider>(2.0f);
    auto& other = place("other car", {10, 1, 0});
    other.addComponent<BoxCollider>(glm::vec3(1.8f, 0.5f, 4)).setCenter({0, 0.25f, 0});
    other.addComponent<engine::RigidBody>().useGravity = false;
    step();
    kit::RayHit hit;
    ASSERT_TRUE(cast({0.5f, 10, 0}, {0.5f, 0, 0}, hit));
    EXPECT_NEAR(hit.point.y(), 2.0f + std::sqrt(4.0f - 0.25f), 1e-4f);
    EXPECT_NEAR(hit.normal.dot(btVector3(0.5f, std::sqrt(3.75f), 0) / 2.0f), 1.0f, 1e-4f);

    ASSERT_TRUE(cast({10.5f, 5, 1.5f}, {10.5f, 0, 1.5f}, hit));
    EXPECT_NEAR(hit.point.y(), 1.5f, 1e-4f) << "the chassis box sits above its body's origin";
    EXPECT_EQ(hit.object, other.getComponent<engine::RigidBody>()->native());
}

// A car's wheels ride on a body of some weight, but pass a loose crate a
// small share of the car's to the ground under it.
TEST_F(WheelRays, TheCarsWheelsPassLooseCratesButRideOnHeavierBodies) {
    place("ground", {0, -0.5f, 0}).addComponent<BoxCollider>(glm::vec3(20, 1, 20));
    auto loose = [&](const char* name, const glm::vec3& at, float mass) {
        auto& o = place(name, at);
        o.addComponent<BoxCollider>(glm::vec3(1, 1, 1));
        auto& body = o.addComponent<engine::RigidBody>();
        body.mass = mass;
        body.useGravity = false;
    };
    loose("crate", {0, 0.5f, 0}, 8.0f);
    loose("block", {5, 0.5f, 0}, 300.0f);
    auto& car = place("car", {0, 5, 8});
    car.addComponent<BoxCollider>(glm::vec3(1.8f, 0.5f, 4));
    auto& chassis = car.addComponent<engine::RigidBody>();
    chassis.mass = 1200.0f;
    chassis.useGravity = false;
    step();

    kit::WheelRaycaster wheels(eng.physics().native(), *chassis.native());
    btVehicleRaycaster::btVehicleRaycasterResult result;
    ASSERT_NE(wheels.castRay(btVector3(0, 3, 0), btVector3(0, -1, 0), result), nullptr);
    EXPECT_NEAR(result.m_hitPointInWorld.y(), 0.0f, 1e-4f) << "through the crate";
    ASSERT_NE(wheels.castRay(btVector3(5, 3, 0), btVector3(5, -1, 0), result), nullptr);
    EXPECT_NEAR(result.m_hitPointInWorld.y(), 1.0f, 1e-4f) << "on the block";
    kit::RayHit hit;
    ASSERT_TRUE(cast({0, 3, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y(), 1.0f, 1e-4f) << "other casts still see the crate";
}

TEST_F(WheelRays, PassTriggersAndTheIgnoredBodyAndStopAtWhatIsBelow) {
    place("ground", {0, -0.5f, 0}).addComponent<BoxCollider>(glm::vec3(20, 1, 20));
    place("boost strip", {0, 0.5f, 0})
        .addComponent<BoxCollider>(glm::vec3(4, 1, 4))
        .setTrigger(true);
    auto& self = place("own chassis", {0, 2, 0});
    self.addComponent<BoxCollider>(glm::vec3(2, 1, 2));
    auto& body = self.addComponent<engine::RigidBody>();
    body.useGravity = false;
    step();
    kit::RayHit hit;
    ASSERT_TRUE(cast({0, 2, 0}, {0, -1, 0}, hit, body.native()));
    EXPECT_NEAR(hit.point.y(), 0.0f, 1e-4f) << "through the chassis and the trigger";

    ASSERT_TRUE(cast({0, 2, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.fraction, 0.0f) << "starting inside a solid";
    EXPECT_NEAR(hit.normal.y(), 1.0f, 1e-6f) << "pushes back along the ray";

    EXPECT_FALSE(cast({30, 2, 0}, {30, -1, 0}, hit)) << "nothing there";
    EXPECT_FALSE(cast({0, 10, 0}, {0, 3, 0}, hit)) << "stops short of the chassis";
}

// Casts answered from what was gathered once for a box (a step's four
// wheel rays) match single casts: triangle meshes turned and moved, one
// above another so that rays upwards meet a face from below, a box, and a
// loose crate the wheels pass; a segment leaving the box is not covered.
TEST_F(WheelRays, CastsFromAGatheredBoxMatchSingleCasts) {
    const glm::quat turn = glm::angleAxis(0.35f, glm::vec3(0, 1, 0));
    place("ramp", {1, 0, 2}, turn)
        .addComponent<MeshCollider>(MeshCollider::wedge({8, 3, 12}), false);
    place("roof", {-1, 4, 0}, turn * glm::angleAxis(glm::pi<float>(), glm::vec3(0, 0, 1)))
        .addComponent<MeshCollider>(MeshCollider::wedge({8, 2, 12}), false);
    place("kerb", {3, 0.2f, -2}).addComponent<BoxCollider>(glm::vec3(1, 0.4f, 6));
    auto& crate = place("crate", {-3, 0.5f, 1});
    crate.addComponent<BoxCollider>(glm::vec3(1, 1, 1));
    auto& crateBody = crate.addComponent<engine::RigidBody>();
    crateBody.mass = 8.0f;
    crateBody.useGravity = false;
    step();

    kit::RayFilter filter;
    filter.lighterThan = 100.0f;
    const btVector3 lo(-5, -3, -5), hi(5, 6, 5);
    kit::RayCandidates near;
    near.gather(eng.physics().native(), lo, hi, filter, true);
    int hits = 0, ups = 0;
    for (float x = -4.5f; x <= 4.5f; x += 0.7f)
        for (float z = -4.5f; z <= 4.5f; z += 0.9f)
            for (const glm::vec3 way : {glm::vec3(0.1f, -4.0f, 0.05f), glm::vec3(-0.2f, 3.5f, 0)}) {
                const btVector3 from(x, 1.5f, z), to = from + bt(way);
                SCOPED_TRACE(testing::Message() << x << " " << z << " " << way.y);
                ASSERT_TRUE(near.covers(from, to));
                kit::RayHit single, gathered;
                const bool found =
                    kit::castSolidRay(eng.physics().native(), from, to, filter, single);
                ASSERT_EQ(near.cast(from, to, gathered), found);
                if (!found)
                    continue;
                EXPECT_EQ(gathered.object, single.object);
                EXPECT_NEAR(gathered.fraction, single.fraction, 1e-5f);
                EXPECT_NEAR(gathered.normal.dot(single.normal), 1.0f, 1e-5f);
                hits += 1;
                ups += way.y > 0 ? 1 : 0;
            }
    EXPECT_GT(hits, 100);
    EXPECT_GT(ups, 20) << "the roof's underside was met";
    EXPECT_FALSE(near.covers({0, 0, 0}, {0, -4, 0}));
    EXPECT_FALSE(near.covers({6, 0, 0}, {4, 0, 0}));
}

// A wheel raycaster prepared for a box answers casts outside it as well,
// from the world: a wheel ray the box left out still finds the ground.
TEST_F(WheelRays, APreparedRaycasterStillCastsOutsideItsBox) {
    place("ground", {0, -0.5f, 0}).addComponent<BoxCollider>(glm::vec3(40, 1, 40));
    place("ramp", {10, 0, 0}).addComponent<MeshCollider>(MeshCollider::wedge({4, 2, 4}), false);
    auto& car = place("car", {0, 5, 0});
    car.addComponent<BoxCollider>(glm::vec3(1.8f, 0.5f, 4));
    auto& chassis = car.addComponent<engine::RigidBody>();
    chassis.useGravity = false;
    step();
    kit::WheelRaycaster wheels(eng.physics().native(), *chassis.native());
    wheels.prepare(btVector3(-1, -1, -1), btVector3(1, 3, 1));
    btVehicleRaycaster::btVehicleRaycasterResult result;
    ASSERT_NE(wheels.castRay(btVector3(0, 2, 0), btVector3(0, -1, 0), result), nullptr);
    EXPECT_NEAR(result.m_hitPointInWorld.y(), 0.0f, 1e-4f) << "inside the box";
    ASSERT_NE(wheels.castRay(btVector3(10, 3, 0), btVector3(10, -1, 0), result), nullptr);
    EXPECT_NEAR(result.m_hitPointInWorld.y(), 0.0f, 1e-3f) << "the ramp, outside the box";
    wheels.forget();
    ASSERT_NE(wheels.castRay(btVector3(0, 2, 0), btVector3(0, -1, 0), result), nullptr);
    EXPECT_NEAR(result.m_hitPointInWorld.y(), 0.0f, 1e-4f);
}

}  // namespace
}  // namespace kittest
