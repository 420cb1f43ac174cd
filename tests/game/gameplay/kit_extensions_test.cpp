// The game's extensions of the vehicle kit and the look-at camera.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/epsilon.hpp>

#include "game/core/game_constant.h"
#include "game/gameplay/game_kit_extensions.h"
#include "game/gameplay/look_camera.h"
#include "gameplay_scene.h"

namespace gametest {
namespace {

// Checks how the game hooks into the kit's vehicles (nitro burning, forced boost inputs, the
// choice of camera) and how the look-at camera turns. Scene options, preferences and the level are
// set before load(), because the scene is built from them. Some tests then call gameNitroStep
// directly with this fixed step, so reserve and timers can be compared with exact amounts; others
// run frames to see the hooks work inside the game loop. With the default consumption of 25 per
// second, one step of 0.02 s burns 0.5.
constexpr float kStep = 0.02f;

class KitExtensionsTest : public GameplayTest {
  protected:
    // The player's vehicle after the intro placed it, left to the tests'
    // inputs (the mobile controls only drive controllable vehicles).
    kit::VehicleController& vehicle() {
        kit::VehicleController& v = scene.vehicle(0);
        // Were this left on, the mobile controls would overwrite the boost and throttle a test has
        // set on the next frame.
        v.canControl = false;
        return v;
    }
    float fov() { return scene.renderCamera->getComponent<engine::Camera>()->fieldOfView; }
    // Both values lie above the burn thresholds of 1.5 and 10. The reserve, which must exceed 5,
    // is left as it is.
    void burnInputs(kit::VehicleController& v) {
        v.boostInput = 2.5f;
        v.speed = 50.0f;
    }
};

TEST_F(KitExtensionsTest, GameplayVehiclesTakeTheRenderingCameraForNitro) {
    load(2);  // the vehicle shown by the intro starts a frame later
    EXPECT_EQ(scene.vehicle(0).nitroCamera.get(),
              scene.renderCamera->getComponent<engine::Camera>());
}

TEST_F(KitExtensionsTest, OutsideGameplayVehiclesKeepTheKitsCamera) {
    opt.isGameplay = false;
    opt.extra = [](engine::Engine& e) {
        e.createObject("KitCamera").addComponent<engine::Camera>();
    };
    load(0);
    auto* own = eng().findNamed("KitCamera")->getComponent<engine::Camera>();
    // Set before the frames run, so the hook has its chance to replace it and the last check means
    // something.
    scene.vehicle(0).nitroCamera = own;
    frames(2);
    // Guards the check below: a vehicle that was not shown would keep its camera without the hook
    // being put to the test.
    ASSERT_TRUE(scene.buses[0]->activeSelf());
    EXPECT_EQ(scene.vehicle(0).nitroCamera.get(), own);
}

struct BurnCase {
    float boost, speed, reserve;
    bool burns;
};

class BurnThresholdTest : public KitExtensionsTest,
                          public ::testing::WithParamInterface<BurnCase> {};

TEST_P(BurnThresholdTest, BurnsOnlyAboveAllThreeThresholds) {
    load();
    kit::VehicleController& v = vehicle();
    v.boostInput = GetParam().boost;
    v.speed = GetParam().speed;
    v.nitroReserve = GetParam().reserve;
    // A start other than zero tells the outcomes apart: a burn resets the timer to 0, a step
    // without one moves it on to 3.02.
    v.timeSinceLastBurn = 3.0f;
    gameNitroStep(v, kStep);
    if (GetParam().burns) {
        EXPECT_FLOAT_EQ(v.nitroReserve, GetParam().reserve - v.nitroConsumption * kStep);
        EXPECT_FLOAT_EQ(v.timeSinceLastBurn, 0.0f);
        EXPECT_TRUE(v.nitroSound->isPlaying());
    } else {
        EXPECT_FLOAT_EQ(v.nitroReserve, GetParam().reserve);
        EXPECT_FLOAT_EQ(v.timeSinceLastBurn, 3.0f + kStep);
        EXPECT_FALSE(v.nitroSound->isPlaying());
    }
}

// The second row sits just above all three limits. Each of the last three puts one value exactly
// on its limit (1.5, 10 or 5) and leaves the others high, so a comparison changed to "at least"
// fails here.
INSTANTIATE_TEST_SUITE_P(Thresholds, BurnThresholdTest,
                         ::testing::Values(BurnCase{2.5f, 50.0f, 100.0f, true},
                                           BurnCase{1.51f, 10.01f, 5.01f, true},
                                           BurnCase{1.5f, 50.0f, 100.0f, false},
                                           BurnCase{2.5f, 10.0f, 100.0f, false},
                                           BurnCase{2.5f, 50.0f, 5.0f, false}));

TEST_F(KitExtensionsTest, BurnHidesSlowMotionShowsBoostAndWidensTheView) {
    load();
    kit::VehicleController& v = vehicle();
    burnInputs(v);
    GameConstant::boost = true;
    runFor(0.5);
    EXPECT_TRUE(v.nitroSound->isPlaying());
    EXPECT_FALSE(scene.slowMo->activeSelf());
    EXPECT_TRUE(scene.boostEffect->activeSelf());
    EXPECT_GT(fov(), 60.0f);
    EXPECT_TRUE(GameConstant::boost) << "only a step without a burn clears it";
    const float widened = fov();

    // 1.0 is under the 1.5 threshold, so the burn ends while speed and reserve still allow one.
    v.boostInput = 1.0f;
    frames(2);
    EXPECT_FALSE(v.nitroSound->isPlaying());
    EXPECT_TRUE(v.blowOffSound->isPlaying());
    const std::string blow = v.blowOffSound->clip->name;
    EXPECT_TRUE(blow == "blow0" || blow == "blow1") << blow;
    // Either of the two clips may be chosen, so the sum shows that the blow-off sounded once over
    // both frames.
    EXPECT_EQ(plays("blow0") + plays("blow1"), 1);
    EXPECT_TRUE(scene.slowMo->activeSelf());
    EXPECT_FALSE(scene.boostEffect->activeSelf());
    EXPECT_FALSE(GameConstant::boost);
    // The view narrows back gradually: 3.1 s is enough to reach 60 degrees again.
    runFor(3.1);
    EXPECT_LT(fov(), widened);
    EXPECT_NEAR(fov(), 60.0f, 1e-3f);
}

// At the default 25 per second a reserve of 100 would reach the floor of 5 after 3.8 s and end the
// burn. At 1 per second the eight seconds cost about 8, so the view can keep widening towards its
// limit.
TEST_F(KitExtensionsTest, LongBurnReachesNinetyDegrees) {
    load();
    kit::VehicleController& v = vehicle();
    burnInputs(v);
    v.nitroConsumption = 1.0f;  // enough reserve for the whole run
    float last = fov();
    for (int second = 0; second < 8; ++second) {
        runFor(1.0);
        EXPECT_GT(fov(), last) << second;
        last = fov();
    }
    EXPECT_GT(fov(), 85.0f);
    EXPECT_LE(fov(), 90.0f);
    EXPECT_LE(eng().tweens().active(), 1u) << "one view tween at a time";
}

TEST_F(KitExtensionsTest, BurnStopsAtTheReserveFloorAndRefillsAfterTenSeconds) {
    load();
    kit::VehicleController& v = vehicle();
    burnInputs(v);
    v.nitroReserve = 6.0f;
    gameNitroStep(v, kStep);  // 6 - 0.5
    EXPECT_FLOAT_EQ(v.nitroReserve, 5.5f);
    gameNitroStep(v, kStep);  // 5.0
    gameNitroStep(v, kStep);  // at 5: no burn
    EXPECT_FLOAT_EQ(v.nitroReserve, 5.0f);
    EXPECT_TRUE(scene.slowMo->activeSelf());

    // Resting: no refill until more than 10 s since the burn.
    v.boostInput = 1.0f;
    // The last pass starts at 10 s or less and ends above it, yet adds nothing: a step tests the
    // timer before moving it on. The refill therefore shows one step later, as 25 / 1.5 * 0.02,
    // about 0.33.
    while (v.timeSinceLastBurn <= 10.0f)
        gameNitroStep(v, kStep);
    EXPECT_FLOAT_EQ(v.nitroReserve, 5.0f);
    gameNitroStep(v, kStep);
    EXPECT_FLOAT_EQ(v.nitroReserve, 5.0f + v.nitroConsumption / 1.5f * kStep);
}

// The last two fields are the inputs expected after one frame, not values to set.
struct ForceCase {
    const char* name;
    bool nosActive;
    bool canControl;
    bool computer;
    float boost;
    float throttle;
};

class ForceTest : public GameplayTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceTest, BoostVolumeForcesFullThrottleOnlyOnThePlayersVehicles) {
    const ForceCase& c = GetParam();
    load();
    kit::VehicleController& v = scene.vehicle(0);
    v.canControl = c.canControl;
    v.computerDriven = c.computer;
    // 0.3 is a marker that neither the boost volume nor the idle controls produce, so finding it
    // afterwards proves that nothing wrote to the vehicle.
    v.boostInput = 0.3f;
    v.throttleInput = 0.3f;
    auto& controls = *scene.kitCanvas->getComponent<kit::MobileControls>();
    controls.boostButton = 0.0f;
    controls.gasPressed = false;
    gp().isNosActive = c.nosActive;
    frames(1);
    EXPECT_FLOAT_EQ(v.boostInput, c.boost);
    EXPECT_FLOAT_EQ(v.throttleInput, c.throttle);
}

// Inside the volume the idle controls are overridden with 2.5 and 1.0; outside it their resting
// values 1.0 and 0.0 replace the marker. A vehicle that is not controllable, or is computer
// driven, keeps 0.3 even with the volume active.
INSTANTIATE_TEST_SUITE_P(
    Vehicles, ForceTest,
    ::testing::Values(ForceCase{"InsideBoost", true, true, false, 2.5f, 1.0f},
                      ForceCase{"OutsideBoost", false, true, false, 1.0f, 0.0f},
                      ForceCase{"NotControllable", true, false, false, 0.3f, 0.3f},
                      ForceCase{"ComputerDriven", true, true, true, 0.3f, 0.3f}),
    [](const ::testing::TestParamInfo<ForceCase>& i) { return std::string(i.param.name); });

TEST_F(KitExtensionsTest, WithoutAControllerTheHooksBehaveAsTheKit) {
    // The hooks are installed by hand because this test builds its own scene instead of calling
    // load().
    installGameKitExtensions();
    eng().setScene(5, [](engine::Engine& e) {
        auto& v = e.createObject("ShowroomCar").addComponent<kit::VehicleController>();
        v.nitroClip = testClip("nitro");
        e.createObject("Controls").addComponent<kit::MobileControls>();
    });
    eng().loadSceneNow(5);
    // The premise of the test: with a controller present, the camera and boost checks below would
    // prove something else.
    ASSERT_FALSE(GamePlayScript_Handler::gph);
    auto* v = eng().findObjectOfType<kit::VehicleController>();
    v->canControl = true;
    eng().findObjectOfType<kit::MobileControls>()->boostButton = 1.0f;
    v->speed = 50.0f;
    frames(10);
    EXPECT_FLOAT_EQ(v->boostInput, 2.5f);
    EXPECT_LT(v->nitroReserve, 100.0f);
    EXPECT_EQ(v->nitroCamera.get(), nullptr);
}

TEST_F(KitExtensionsTest, LookCameraTurnsTowardsTheChosenVehicle) {
    prefs().setInt("selectedCar", 1);
    setLevel(3);
    opt.extra = [](engine::Engine& e) {
        auto& o = e.createObject("LookCamera");
        o.transform.setLocalPosition({0.0f, 1.0f, 0.0f});
        o.addComponent<LookCamera>();
    };
    load();
    auto* look = eng().findObjectOfType<LookCamera>();
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->currentBus.get(), scene.buses[1].get());
    // The turn happens in a frame, and one is enough to face the vehicle to within 1e-4 on each
    // axis.
    frames(1);
    const glm::vec3 toBus =
        glm::normalize(scene.buses[1]->transform.position() - look->transform().position());
    EXPECT_TRUE(glm::all(glm::epsilonEqual(look->transform().forward(), toBus, 1e-4f)));
}

}  // namespace
}  // namespace gametest
