// The seven shipped vehicles as the gameplay scene builds them: each drives
// as its data says, in the order the garage's bars promise, and each shows
// its lamps, flame and effects.

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "headless/harness.h"
#include "kit/vehicle_controller.h"
#include "kit/vehicle_effects.h"
#include "scenes/assets.h"
#include "scenes/vehicle_builder.h"
#include "scenes/vehicle_models.h"

namespace headlesstest {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// One shipped vehicle on a long flat road, as the gameplay scene builds it;
// its engine started unless told otherwise.
class OnFlatRoad {
  public:
    explicit OnFlatRoad(const scenes::VehicleData& data, int number, bool started = true) {
        auto& g = eng.createObject("Ground");
        g.transform.setLocalPosition({0, -0.5f, 1500});
        g.addComponent<engine::BoxCollider>(glm::vec3(400, 1, 4000));
        engine::GameObject& o = scenes::buildPlayerVehicle(eng, data, number, {}, nullptr, {});
        o.transform.setLocalPosition({0, scenes::restHeightOf(data) + 0.05f, 0});
        o.setActive(true);
        v = o.getComponent<kit::VehicleController>();
        fx = o.getComponent<kit::VehicleEffects>();
        v->canControl = started;
        run(1.0);  // settle on the springs
    }
    void run(double seconds) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kFrame)); i < n; ++i)
            eng.frame(kFrame);
    }
    engine::GameObject* find(const char* name) {
        std::vector<engine::GameObject*> stack{&v->gameObject()};
        while (!stack.empty()) {
            engine::GameObject* o = stack.back();
            stack.pop_back();
            if (o->name == name)
                return o;
            for (engine::GameObject* c : o->children())
                stack.push_back(c);
        }
        return nullptr;
    }

    engine::Engine eng;
    kit::VehicleController* v = nullptr;
    kit::VehicleEffects* fx = nullptr;
};

struct FlatOut {
    std::string name;
    float to100 = 0.0f;  // seconds from rest to 100 km/h
    float top = 0.0f;    // km/h reached
};

// Full throttle, wheel straight, no nitro: the same inputs for every car.
FlatOut flatOut(const scenes::VehicleData& data, int number) {
    OnFlatRoad road(data, number);
    FlatOut r{data.name};
    double t = 0.0;
    for (; t < 60.0; t += kFrame) {
        road.v->throttleInput = 1.0f;
        road.eng.frame(kFrame);
        if (r.to100 == 0.0f && road.v->speed >= 100.0f)
            r.to100 = static_cast<float>(t);
        r.top = std::max(r.top, road.v->speed);
    }
    return r;
}

// Indices sorted by a key, ascending.
template <class F>
std::vector<int> orderBy(int n, F key) {
    std::vector<int> idx(static_cast<std::size_t>(n));
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return key(a) < key(b); });
    return idx;
}

TEST(ShippedVehicles, DriveInTheOrderOfTheGaragesBars) {
    const scenes::Assets assets = scenes::loadAssets(sourceData());
    const int n = static_cast<int>(assets.vehicles.size());
    ASSERT_EQ(n, 7);
    std::vector<FlatOut> runs;
    std::vector<scenes::VehicleStats> bars;
    for (int i = 0; i < n; ++i) {
        runs.push_back(flatOut(assets.vehicles[static_cast<std::size_t>(i)], i));
        bars.push_back(scenes::statsOf(assets.vehicles[static_cast<std::size_t>(i)]));
        SCOPED_TRACE(runs.back().name);
        ASSERT_GT(runs.back().to100, 0.0f) << "never reached 100 km/h";
        // Each reaches its own top speed, not some shared limit.
        EXPECT_NEAR(runs.back().top, assets.vehicles[static_cast<std::size_t>(i)].topSpeed,
                    assets.vehicles[static_cast<std::size_t>(i)].topSpeed * 0.06f);
    }
    const auto bySpeedBar = orderBy(n, [&](int i) { return bars[i].speed; });
    const auto byTopSpeed = orderBy(n, [&](int i) { return runs[i].top; });
    EXPECT_EQ(byTopSpeed, bySpeedBar) << "top speeds do not follow the speed bars";
    // Quicker to 100 km/h is a longer acceleration bar.
    const auto byAccelBar = orderBy(n, [&](int i) { return bars[i].acceleration; });
    const auto byQuickness = orderBy(n, [&](int i) { return -runs[i].to100; });
    EXPECT_EQ(byQuickness, byAccelBar) << "acceleration does not follow the acceleration bars";
}

// ---- what the car shows and sounds like ---------------------------------------------

class CarEffects : public ::testing::Test {
  protected:
    const scenes::Assets assets = scenes::loadAssets(sourceData());
    bool shown(OnFlatRoad& road, const char* name) {
        engine::GameObject* o = road.find(name);
        EXPECT_NE(o, nullptr) << name;
        return o && o->activeInHierarchy();
    }
    engine::AudioSource* source(OnFlatRoad& road, const char* name) {
        engine::GameObject* o = road.find(name);
        return o ? o->getComponent<engine::AudioSource>() : nullptr;
    }
};

// Every body carries the lamps, flame, four wheels with tyre and rim, and
// the decals the paint shop sells.
TEST_F(CarEffects, EveryBodyHasWheelsLampsFlameAndDecals) {
    for (std::size_t i = 0; i < assets.vehicles.size(); ++i) {
        OnFlatRoad road(assets.vehicles[i], static_cast<int>(i));
        SCOPED_TRACE(assets.vehicles[i].name);
        for (const char* part :
             {"BrakeLights", "Headlights", "ExhaustFlame", "Tyre", "Rim", "Decal1", "Decal5"})
            EXPECT_NE(road.find(part), nullptr) << part;
        for (int w = 0; w < 4; ++w)
            EXPECT_TRUE(road.v->wheelTouching(w)) << "wheel " << w << " off the road at rest";
    }
}

TEST_F(CarEffects, BrakeLightsWhileBrakingHeadlightsInTheDark) {
    OnFlatRoad road(assets.vehicles[0], 0);
    road.v->throttleInput = 1.0f;
    road.run(3.0);
    EXPECT_FALSE(shown(road, "BrakeLights"));
    road.v->throttleInput = 0.0f;
    road.v->brakeInput = 1.0f;
    road.run(0.1);
    EXPECT_TRUE(shown(road, "BrakeLights"));
    road.v->brakeInput = 0.0f;
    road.run(0.1);
    EXPECT_FALSE(shown(road, "BrakeLights"));

    struct Sky {
        engine::Color ambient;
        bool lamps;
    };
    for (const Sky& sky : {Sky{{0.55f, 0.65f, 0.85f, 1}, false}, Sky{{0.08f, 0.1f, 0.2f, 1}, true},
                           Sky{{0.6f, 0.4f, 0.45f, 1}, false}}) {
        road.eng.renderSettings().ambientSkyColor = sky.ambient;
        road.run(0.05);
        EXPECT_EQ(shown(road, "Headlights"), sky.lamps) << sky.ambient.r;
    }
}

TEST_F(CarEffects, TheFlameBurnsWithTheNitroOnly) {
    OnFlatRoad road(assets.vehicles[3], 3);
    auto* flame = road.find("ExhaustFlame")->getComponent<engine::ParticleSystem>();
    road.v->throttleInput = 1.0f;
    road.run(2.0);
    EXPECT_FALSE(flame->isPlaying());
    road.v->boostInput = 2.5f;
    road.run(0.5);
    EXPECT_TRUE(road.v->burningNitro());
    EXPECT_TRUE(flame->isPlaying());
    road.v->boostInput = 1.0f;
    road.run(0.1);
    EXPECT_FALSE(flame->isPlaying());
}

// Hard braking at speed locks the rear tyres: they squeal, lay marks and
// raise dust; at a standstill all of it stops. Wind grows with speed.
TEST_F(CarEffects, ALockedSlideSquealsAndLaysSkidMarks) {
    OnFlatRoad road(assets.vehicles[0], 0);
    engine::AudioSource* squeal = source(road, "Tyre Squeal");
    engine::AudioSource* wind = source(road, "Wind Sound");
    ASSERT_NE(squeal, nullptr);
    ASSERT_NE(wind, nullptr);
    EXPECT_FLOAT_EQ(wind->volume, 0.0f);
    road.v->throttleInput = 1.0f;
    road.run(8.0);
    EXPECT_EQ(road.fx->skidMarksLaid, 0);
    EXPECT_FLOAT_EQ(squeal->volume, 0.0f);
    EXPECT_GT(wind->volume, 0.05f);
    EXPECT_TRUE(road.find("WheelDust")->getComponent<engine::ParticleSystem>()->isPlaying());
    road.v->throttleInput = 0.0f;
    road.v->brakeInput = 1.0f;
    road.run(0.6);
    EXPECT_GT(road.fx->slide, 0.25f);
    EXPECT_GT(squeal->volume, 0.1f);
    EXPECT_GT(road.fx->skidMarksLaid, 2);
    EXPECT_NE(road.eng.findNamed("SkidMark"), nullptr);
    for (int i = 0; i < 600 && road.v->speed > 0.5f; ++i)
        road.run(kFrame);  // held at a standstill the brake would reverse
    road.v->brakeInput = 0.0f;
    road.run(1.0);
    EXPECT_FLOAT_EQ(squeal->volume, 0.0f);
    EXPECT_FALSE(road.find("WheelDust")->getComponent<engine::ParticleSystem>()->isPlaying());
}

// The engine is quiet until it is started; its hum then comes in as the
// start sound settles and follows the throttle.
TEST_F(CarEffects, TheHumComesInAfterTheEngineStarts) {
    OnFlatRoad road(assets.vehicles[0], 0, false);
    engine::AudioSource* hum = source(road, "Engine Sound");
    ASSERT_NE(hum, nullptr);
    EXPECT_TRUE(hum->isPlaying());
    EXPECT_FLOAT_EQ(hum->volume, 0.0f);
    const float idle = road.fx->engineVolume * 0.55f;
    road.v->canControl = true;
    road.run(kit::VehicleEffects::kHumFromSeconds - 0.1);
    EXPECT_FLOAT_EQ(hum->volume, 0.0f) << "the hum starts under the start's catch";
    road.run(0.1 + kit::VehicleEffects::kHumRiseSeconds / 2);
    EXPECT_GT(hum->volume, 0.2f * idle);
    EXPECT_LT(hum->volume, 0.8f * idle);
    road.run(kit::VehicleEffects::kHumRiseSeconds);
    EXPECT_FLOAT_EQ(hum->volume, idle);
    road.v->throttleInput = 1.0f;
    road.run(2 * kFrame);
    EXPECT_FLOAT_EQ(hum->volume, road.fx->engineVolume);
}

// A drop from a height thumps once on landing; rolling on flat ground never does.
TEST_F(CarEffects, ALandingThumpsOnce) {
    OnFlatRoad road(assets.vehicles[4], 4);
    road.run(2.0);
    EXPECT_EQ(road.fx->landings, 0);
    auto& t = road.v->gameObject().transform;
    t.setPosition(t.position() + glm::vec3(0, 4.0f, 0));
    road.v->reset();
    t.setPosition(t.position() + glm::vec3(0, 4.0f, 0));
    engine::AudioSource* thump = source(road, "Landing Thump");
    ASSERT_NE(thump, nullptr);
    for (int i = 0; i < 180 && road.fx->landings == 0; ++i)
        road.run(kFrame);
    EXPECT_EQ(road.fx->landings, 1);
    EXPECT_TRUE(thump->isPlaying());
    EXPECT_GE(thump->volume, 0.35f);
    road.run(3.0);
    EXPECT_EQ(road.fx->landings, 1);
}

// The struts follow the springs: each one's lower end stays at its hub.
TEST_F(CarEffects, StrutsStayOnTheirHubsAsTheSpringsWork) {
    OnFlatRoad road(assets.vehicles[4], 4);
    road.v->throttleInput = 1.0f;
    road.v->steerInput = 1.0f;
    for (int step = 0; step < 6; ++step) {
        road.run(0.4);
        for (int i = 0; i < 4; ++i) {
            engine::GameObject* strut = road.find(("Strut" + std::to_string(i)).c_str());
            ASSERT_NE(strut, nullptr);
            const auto* mesh = strut->getComponent<engine::MeshRenderer>();
            const glm::vec3 end =
                strut->transform.localPosition() +
                strut->transform.localRotation() * glm::vec3(0, mesh->size.y * 0.5f, 0);
            const glm::vec3 hub = road.v->wheel(i)->transform.localPosition();
            EXPECT_NEAR(end.y, hub.y, 0.01f) << "strut " << i;
            EXPECT_NEAR(end.z, hub.z, 0.01f) << "strut " << i;
        }
    }
}

// On its side and sliding, the body throws sparks.
TEST_F(CarEffects, SlidingOnItsSideThrowsSparks) {
    OnFlatRoad road(assets.vehicles[0], 0);
    auto* sparks = road.find("BodySparks")->getComponent<engine::ParticleSystem>();
    EXPECT_FALSE(sparks->isPlaying());
    auto& t = road.v->gameObject().transform;
    t.setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
    t.setPosition({0, 0.95f, 10});
    auto* body = road.v->gameObject().getComponent<engine::RigidBody>();
    body->setVelocity({0, 0, 12});
    road.run(0.3);
    EXPECT_TRUE(road.fx->scraping);
    EXPECT_TRUE(sparks->isPlaying());
}

}  // namespace
}  // namespace headlesstest
