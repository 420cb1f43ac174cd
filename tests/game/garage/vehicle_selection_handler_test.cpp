/*
 * Opens the vehicle garage from the menu scene and checks its offers, stepping, turning pivot,
 * purchases and the ways out. Balance, owned vehicles, the chosen vehicle and prices are set up
 * before the garage opens, because opening reads them and may at once hold the player on an
 * affordable vehicle. The tests then call the garage's operations directly and read back the
 * objects shown. shownId ties the steps together: it names the vehicle on display, the panels
 * follow it at once and the model a moment later, so checks on the model wait first. Ownership
 * lives in the Car keys, coins in the bank.
 */
#include "game/garage/vehicle_selection_handler.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "game/core/game_constant.h"
#include "game/core/pref_keys.h"
#include "game/menus/menu_scene.h"

namespace gametest {
namespace {

// Adds garage helpers to the menu fixture. The two lookups for the shown model and panel also
// check that no second one is active, so calling them is a check in itself.
class GarageTest : public MenuTest {
  protected:
    // Goes in through the menu as a player would, so the offer check and the refresh on entry both
    // run. Put preferences, opt and vehicleNo in place before calling it.
    void openGarage() {
        openMenu();
        menu().GotoVehicle();
    }

    // Writes ownership straight into the preferences, with no charge and no refresh of the
    // display, so call it before the garage opens.
    void unlock(std::initializer_list<int> vehicles) {
        for (int n : vehicles)
            prefs().setInt(keys::Car(n), 1);
    }

    // Returns the index of the active model, or -1 when none is active.
    int shownModel() {
        int shown = -1;
        for (std::size_t i = 0; i < s.models.size(); ++i)
            if (s.models[i]->activeSelf()) {
                EXPECT_EQ(shown, -1) << "two models shown";
                shown = static_cast<int>(i);
            }
        return shown;
    }

    // Works like shownModel but also requires the colour panel with the same index to be on, since
    // the two panels belong together.
    int shownStats() {
        int shown = -1;
        for (std::size_t i = 0; i < s.stats.size(); ++i)
            if (s.stats[i]->activeSelf()) {
                EXPECT_EQ(shown, -1) << "two panels shown";
                EXPECT_TRUE(s.colors[i]->activeSelf()) << "colour panel " << i;
                shown = static_cast<int>(i);
            }
        return shown;
    }

    // Counts over the whole list of recorded events, so the result is a running total, not the
    // plays since the last call.
    int plays(const std::string& clip) {
        int n = 0;
        for (const engine::AudioEvent& ev : eng().audio().events())
            if (ev.action == "play" && ev.clip == clip)
                ++n;
        return n;
    }

    bool stepAndBackInteractable() {
        return MenuScene::interactable(s.right) && MenuScene::interactable(s.left) &&
               MenuScene::interactable(s.back);
    }
    // Not the opposite of the helper above: all three controls must be off. If only some are off,
    // both helpers return false, so a half-done change fails either check.
    bool stepAndBackDisabled() {
        return !MenuScene::interactable(s.right) && !MenuScene::interactable(s.left) &&
               !MenuScene::interactable(s.back);
    }
};

// ---- the affordable-vehicle offer ------------------------------------------------------

struct OfferCase {
    const char* name;
    std::vector<std::pair<int, int>> carKeys;  // vehicle, stored value
    int balance;
    int offered;  // 0 = no offer
};

class AffordableOffer : public GarageTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(AffordableOffer, HoldsThePlayerOnTheFirstLockedVehicleInsideItsBand) {
    const OfferCase& c = GetParam();
    // Stores the values as given instead of calling unlock, because one row needs a 2 under its
    // key.
    for (const auto& [n, value] : c.carKeys)
        prefs().setInt(keys::Car(n), value);
    prefs().setInt(keys::totalCoins_Earned, c.balance);
    openGarage();
    // Covers the tenth of a second by which the model trails the panels; without it shownModel
    // would still see the previous vehicle.
    seconds(0.2);

    if (c.offered == 0) {
        EXPECT_EQ(garage().shownId, 0);
        EXPECT_TRUE(stepAndBackInteractable());
        EXPECT_FALSE(s.buyAnim->activeSelf());
        return;
    }
    EXPECT_EQ(garage().shownId, c.offered);
    EXPECT_TRUE(stepAndBackDisabled());
    EXPECT_TRUE(s.buyAnim->activeSelf());
    EXPECT_TRUE(s.left->activeSelf()) << "greyed, not hidden";
    EXPECT_TRUE(s.back->activeSelf());
    EXPECT_EQ(shownModel(), c.offered);
    EXPECT_EQ(shownStats(), c.offered);
    EXPECT_TRUE(s.carLocked->activeSelf());
    EXPECT_TRUE(s.unlock->activeSelf());
    EXPECT_FALSE(s.select->activeSelf());
    EXPECT_EQ(s.priceText->text, std::to_string(kVehiclePrices[c.offered]));
}

// A band runs from a vehicle's price to one coin below the next price, both ends included: 3000 to
// 4999 for vehicle 1, 5000 to 7999 for vehicle 2. Only vehicle 6 has no upper end. A balance above
// the band makes no offer, although the player could pay.
INSTANTIATE_TEST_SUITE_P(
    Garage, AffordableOffer,
    ::testing::Values(
        OfferCase{"Vehicle1Below", {}, 2999, 0}, OfferCase{"Vehicle1From", {}, 3000, 1},
        OfferCase{"Vehicle1To", {}, 4999, 1}, OfferCase{"Vehicle1Above", {}, 5000, 0},
        OfferCase{"Vehicle2Below", {{1, 1}}, 4999, 0}, OfferCase{"Vehicle2From", {{1, 1}}, 5000, 2},
        OfferCase{"Vehicle2To", {{1, 1}}, 7999, 2}, OfferCase{"Vehicle2Above", {{1, 1}}, 8000, 0},
        OfferCase{"Vehicle3From", {{1, 1}, {2, 1}}, 8000, 3},
        OfferCase{"Vehicle3To", {{1, 1}, {2, 1}}, 14999, 3},
        OfferCase{"Vehicle3Above", {{1, 1}, {2, 1}}, 15000, 0},
        OfferCase{"Vehicle4From", {{1, 1}, {2, 1}, {3, 1}}, 15000, 4},
        OfferCase{"Vehicle4To", {{1, 1}, {2, 1}, {3, 1}}, 19999, 4},
        OfferCase{"Vehicle4Above", {{1, 1}, {2, 1}, {3, 1}}, 20000, 0},
        OfferCase{"Vehicle5From", {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, 20000, 5},
        OfferCase{"Vehicle5To", {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, 24999, 5},
        OfferCase{"Vehicle5Above", {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, 25000, 0},
        OfferCase{"Vehicle6Below", {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, 24999, 0},
        OfferCase{"Vehicle6From", {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, 25000, 6},
        OfferCase{"Vehicle6OpenEnded", {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, 30000, 6},
        OfferCase{"AllUnlocked", {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}, 1000000, 0},
        OfferCase{"Car3HoldingTwoCountsAsUnlocked", {{1, 1}, {2, 1}, {3, 2}}, 15000, 4},
        // Only the first locked vehicle is considered, even with coins for a later one.
        OfferCase{"OnlyTheFirstLockedVehicle", {{2, 1}, {3, 1}}, 10000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GarageTest, UnlockingDuringTheOfferGivesTheControlsBack) {
    // 3500 lies in the band of vehicle 1, so opening the garage makes the offer, and paying 3000
    // leaves 500.
    prefs().setInt(keys::totalCoins_Earned, 3500);
    openGarage();
    ASSERT_TRUE(stepAndBackDisabled());
    garage().Confirmation_Dialogue();
    ASSERT_TRUE(s.confirmation->activeSelf());
    garage().unlockCar();
    EXPECT_EQ(bank().getTotalCoins(), 500);
    // Vehicle 2 is now the first locked one, but 500 coins are far below its band, so no new offer
    // takes the controls away again.
    EXPECT_TRUE(stepAndBackInteractable());
    EXPECT_FALSE(s.buyAnim->activeSelf());
}

TEST_F(GarageTest, AnOfferWhileSteppingShowsTheOfferedVehicleWhole) {
    unlock({1});
    openGarage();
    bank().setTotalCoins(6000);  // earned in the garage, e.g. for a video
    // A plain step right from vehicle 0 would show vehicle 1. With 6000 coins the first locked
    // vehicle, 2, is inside its band, so the offer takes over and shows that one instead.
    garage().SelectionButtonEvent("Right");
    seconds(0.2);
    EXPECT_EQ(garage().shownId, 2);
    EXPECT_EQ(shownStats(), 2);
    EXPECT_EQ(shownModel(), 2);
    EXPECT_TRUE(s.carLocked->activeSelf());
    EXPECT_EQ(s.priceText->text, "5000");
}

// A price above its band's start would hold a player who cannot pay, with the
// way back disabled; such an offer is refused and reported.
TEST_F(GarageTest, NoOfferWhenTheVehicleCostsMoreThanItsBandStarts) {
    // Only the price of vehicle 1 is raised; its band still starts at 3000. The balance of 3200 is
    // then inside the band but 300 short of the price.
    opt.prices = {0, 3500, 5000, 8000, 15000, 20000, 25000};
    prefs().setInt(keys::totalCoins_Earned, 3200);
    openGarage();
    EXPECT_EQ(garage().shownId, 0);
    EXPECT_TRUE(stepAndBackInteractable());
    EXPECT_FALSE(s.buyAnim->activeSelf());
    EXPECT_TRUE(engine::logger().contains(
        "VehicleSelection_Handler: vehicle 1 costs 3500 but its offer starts at 3000; no offer "
        "made"));

    // Once the balance covers the price the offer stands.
    menu().backFromVehicleSelection();
    // 3600 covers the price of 3500. The offer is looked at again on entry, hence the trip out of
    // the garage and back in.
    bank().setTotalCoins(3600);
    menu().GotoVehicle();
    EXPECT_EQ(garage().shownId, 1);
    EXPECT_TRUE(stepAndBackDisabled());
}

TEST_F(GarageTest, NoOfferForAVehicleTheShowroomDoesNotHave) {
    // Three prices give vehicles 0 to 2. With 1 and 2 owned the next in line would be vehicle 3,
    // and 9000 lies within its band, but there is nothing to show for it.
    opt.prices = {0, 3000, 5000};
    unlock({1, 2});
    prefs().setInt(keys::totalCoins_Earned, 9000);
    openGarage();
    EXPECT_EQ(garage().shownId, 0);
    EXPECT_FALSE(s.buyAnim->activeSelf());
}

TEST(GaragePrices, OfferBandsStartAtEachVehiclesPriceAndEndBelowTheNext) {
    // Starts at 1 because vehicle 0 is free and has no offer. A band that starts at the price
    // means whoever gets the offer can pay; the end one below the next price keeps bands from
    // overlapping.
    for (int n = 1; n <= 6; ++n) {
        const auto [from, to] = VehicleSelection_Handler::offerBand(n);
        EXPECT_EQ(from, kVehiclePrices[static_cast<std::size_t>(n)]) << "vehicle " << n;
        // The last vehicle has no next price to compare with, so reading one would run past the
        // table.
        if (n < 6) {
            EXPECT_EQ(to, kVehiclePrices[static_cast<std::size_t>(n) + 1] - 1) << "vehicle " << n;
        } else {
            EXPECT_EQ(to, INT_MAX);
        }
    }
}

// The garage's bands and the bank's prices come from one table.
TEST(GaragePrices, VehicleDataCarriesTheSamePrices) {
    const std::filesystem::path file =
        std::filesystem::path(STUNTRUN_SOURCE_DIR) / "data" / "vehicles.json";
    std::ifstream in(file);
    // Stops the test when the file cannot be opened; parsing a failed stream would throw and bury
    // the path.
    ASSERT_TRUE(in) << "cannot read " << file;
    const nlohmann::json doc = nlohmann::json::parse(in);
    std::vector<int> prices;
    // Order counts: the position in the file is the vehicle number. A vehicle without a price
    // makes at() throw, which fails the test.
    for (const nlohmann::json& v : doc.at("vehicles"))
        prices.push_back(v.at("price").get<int>());
    EXPECT_EQ(prices, kVehiclePrices);
}

// ---- display and stepping ------------------------------------------------------------------

struct StepCase {
    const char* name;
    int from;
    const char* direction;
    int to;
    bool leftShown;
    bool rightShown;
};

class Stepping : public GarageTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(Stepping, StepsOneVehicleAndHidesTheControlAtEachEnd) {
    const StepCase& c = GetParam();
    // The garage opens on the vehicle held here, which sets the starting point of the step.
    GameConstant::vehicleNo = c.from;
    openGarage();
    // Opening the menu and garage may already have clicked, so only the difference is compared.
    const int before = clicks();
    garage().SelectionButtonEvent(c.direction);
    seconds(0.2);
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_EQ(garage().shownId, c.to);
    EXPECT_EQ(s.left->activeSelf(), c.leftShown);
    EXPECT_EQ(s.right->activeSelf(), c.rightShown);
    EXPECT_EQ(shownStats(), c.to);
    EXPECT_EQ(shownModel(), c.to);
}

// The rows both reach and leave each end. Going from 1 to 0 hides the left control and 0 to 1
// brings it back; 5 to 6 and 6 to 5 do the same for the right one.
INSTANTIATE_TEST_SUITE_P(Garage, Stepping,
                         ::testing::Values(StepCase{"RightFromTheFirst", 0, "Right", 1, true, true},
                                           StepCase{"LeftToTheFirst", 1, "Left", 0, false, true},
                                           StepCase{"RightToTheLast", 5, "Right", 6, true, false},
                                           StepCase{"LeftFromTheLast", 6, "Left", 5, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GarageTest, AnyOtherDirectionOnlyClicks) {
    GameConstant::vehicleNo = 3;
    openGarage();
    seconds(0.2);
    const int before = clicks();
    // The lower-case word shows that the comparison is case-sensitive. Each of the three words
    // clicks once and moves nothing.
    for (const char* word : {"Up", "left", ""})
        garage().SelectionButtonEvent(word);
    EXPECT_EQ(clicks(), before + 3);
    EXPECT_EQ(garage().shownId, 3);
    EXPECT_TRUE(stepAndBackInteractable()) << "no pause of the step controls";
}

TEST_F(GarageTest, VehicleZeroIsAlwaysFree) {
    // No Car key is stored for any vehicle here, so vehicle 0 must count as owned without one.
    openGarage();
    EXPECT_EQ(garage().shownId, 0);
    EXPECT_FALSE(s.left->activeSelf());
    EXPECT_TRUE(s.right->activeSelf());
    EXPECT_FALSE(s.carLocked->activeSelf());
    EXPECT_TRUE(s.select->activeSelf());
    EXPECT_FALSE(s.unlock->activeSelf());
}

struct LockCase {
    const char* name;
    int storedValue;  // under "Car2"; 0 = absent
    bool unlocked;
};

class LockPanel : public GarageTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockPanel, AnyNonZeroValueUnlocks) {
    const LockCase& c = GetParam();
    // For 0 the key is left out altogether, so that row covers a player who has never bought the
    // vehicle.
    if (c.storedValue != 0)
        prefs().setInt(keys::Car(2), c.storedValue);
    GameConstant::vehicleNo = 2;
    openGarage();
    EXPECT_EQ(s.carLocked->activeSelf(), !c.unlocked);
    EXPECT_EQ(s.unlock->activeSelf(), !c.unlocked);
    EXPECT_EQ(s.select->activeSelf(), c.unlocked);
    EXPECT_EQ(s.colorBuy->activeSelf(), c.unlocked);
    EXPECT_EQ(s.decleBuy->activeSelf(), c.unlocked);
    if (!c.unlocked) {
        EXPECT_EQ(s.priceText->text, "5000");
    }
}

INSTANTIATE_TEST_SUITE_P(Garage, LockPanel,
                         ::testing::Values(LockCase{"Absent", 0, false}, LockCase{"One", 1, true},
                                           LockCase{"Two", 2, true},
                                           LockCase{"Negative", -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GarageTest, ModelFollowsATenthOfASecondOfRealTimeLater) {
    openGarage();
    seconds(0.2);
    ASSERT_EQ(shownModel(), 0);
    // Makes game time almost stand still: a wait of 0.1 game seconds would now take 10000 real
    // ones, so the model can only change if the wait is in real time.
    eng().time().timeScale = 0.00001f;
    garage().SelectionButtonEvent("Right");
    EXPECT_EQ(shownStats(), 1) << "panels at once";
    // Three frames of 1/60 s are 0.05 s, before the model changes; four more make 7/60, about
    // 0.117 s, just after it.
    frames(3);
    EXPECT_EQ(shownModel(), 0);
    frames(4);
    EXPECT_EQ(shownModel(), 1);
}

TEST_F(GarageTest, StepControlsPauseForOneSecondOfRealTime) {
    openGarage();
    eng().time().timeScale = 0.00001f;
    garage().SelectionButtonEvent("Right");
    EXPECT_FALSE(MenuScene::interactable(s.right));
    EXPECT_FALSE(MenuScene::interactable(s.left));
    // Only the two step controls pause; the way back stays open, unlike during an offer, which
    // disables all three.
    EXPECT_TRUE(MenuScene::interactable(s.back));
    seconds(0.95);
    EXPECT_FALSE(MenuScene::interactable(s.right));
    seconds(0.1);
    EXPECT_TRUE(MenuScene::interactable(s.right));
    EXPECT_TRUE(MenuScene::interactable(s.left));
}

// Leaving the garage within the pause or the unlock effect ends their
// sequences; the next visit must find the controls alive and the effect gone.
TEST_F(GarageTest, LeavingTheGarageEarlyLeavesNoDeadControlsOrEffect) {
    unlock({1});
    // 9000 is above the band of vehicle 2, so the garage opens without an offer. Paying 5000
    // leaves 4000, too little for an offer of vehicle 3 during the step that follows.
    prefs().setInt(keys::totalCoins_Earned, 9000);
    GameConstant::vehicleNo = 2;
    openGarage();
    garage().unlockCar();
    garage().SelectionButtonEvent("Left");
    // Both sequences must still be running at this point, otherwise leaving early would prove
    // nothing.
    ASSERT_TRUE(s.particles->activeSelf());
    ASSERT_FALSE(MenuScene::interactable(s.right));
    garage().selectCurrentCar();
    ASSERT_FALSE(s.canvas->activeSelf());

    menu().notInStore = true;
    // Goes from mode selection back to the garage; the controls and the effect are checked
    // straight after, with no time allowed for a leftover sequence to finish.
    menu().backButton();
    ASSERT_TRUE(s.canvas->activeSelf());
    EXPECT_TRUE(MenuScene::interactable(s.right));
    EXPECT_TRUE(MenuScene::interactable(s.left));
    EXPECT_FALSE(s.particles->activeSelf());
}

// ---- the showroom pivot ----------------------------------------------------------------------

float yawOf(const engine::GameObject& o) {
    // Measures the heading from +z towards +x in degrees: forward (0, 0, 1) gives 0 and (1, 0, 0)
    // gives 90. The result jumps at 180, so subtract two yaws only for small turns away from that
    // point.
    const glm::vec3 f = o.transform.forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

engine::Touch touchAt(float dx, engine::TouchPhase phase, int id = 0) {
    engine::Touch t;
    t.id = id;
    // The vertical part is the same in every touch and appears in no expected rate: only sideways
    // movement may turn the pivot.
    t.deltaPosition = {dx, 3.0f};
    t.phase = phase;
    return t;
}

struct PivotCase {
    const char* name;
    std::vector<engine::Touch> touches;
    float x0;
    float x1;  // after one frame of 1/60 s with the default factor 5
};

class PivotTurn : public GarageTest, public ::testing::WithParamInterface<PivotCase> {};

TEST_P(PivotTurn, OneFrameMovesTheRateTowardsItsTargetAndTurnsByIt) {
    const PivotCase& c = GetParam();
    openGarage();
    eng().input().setTouches(c.touches);
    // Set after opening and just before the single frame, so the blend starts from exactly this
    // rate.
    garage().x = c.x0;
    const float yaw0 = yawOf(*s.pivot);
    frames(1);
    EXPECT_NEAR(garage().x, c.x1, 1e-5);
    // The pivot turns by the new rate, not the old one, with the sign reversed. x counts degrees
    // per frame, so no frame time enters here.
    EXPECT_NEAR(yawOf(*s.pivot) - yaw0, -c.x1, 1e-3);
}

constexpr float kStep = 5.0f / 60.0f;  // Δt · 5
using engine::TouchPhase;

// One moving finger sets a target of its sideways pixels, clamped to 2 either way, times 5; no
// finger or two fingers set 0.05. The rate then closes a twelfth of the gap. A drag of 40 counts
// as 2, giving a target of 10 and a step from 0 to 0.833; a drag of -9 takes 1 to 1 - 11/12, about
// 0.083.
INSTANTIATE_TEST_SUITE_P(
    Garage, PivotTurn,
    ::testing::Values(
        PivotCase{"NobodyTouchesDriftsTowardsAFiftiethOfADegree", {}, 0.0f, 0.05f * kStep},
        PivotCase{"DriftSlowsAFastTurn", {}, 8.0f, 8.0f + (0.05f - 8.0f) * kStep},
        PivotCase{"DragRightIsClampedToTwoPixels",
                  {touchAt(40.0f, TouchPhase::Moved)},
                  0.0f,
                  10.0f * kStep},
        PivotCase{"SmallDragLeft", {touchAt(-1.0f, TouchPhase::Moved)}, 0.0f, -5.0f * kStep},
        PivotCase{"DragLeftIsClampedToTwoPixels",
                  {touchAt(-9.0f, TouchPhase::Moved)},
                  1.0f,
                  1.0f + (-10.0f - 1.0f) * kStep},
        PivotCase{
            "FingerHeldStillKeepsTheRate", {touchAt(0.0f, TouchPhase::Stationary)}, 3.0f, 3.0f},
        PivotCase{"SecondFingerSwitchesToTheDrift",
                  {touchAt(40.0f, TouchPhase::Moved, 0), touchAt(40.0f, TouchPhase::Moved, 1)},
                  3.0f,
                  3.0f + (0.05f - 3.0f) * kStep}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GarageTest, ALongFrameReachesTheTargetRateAtOnce) {
    openGarage();
    eng().input().setTouches({touchAt(2.0f, TouchPhase::Moved)});
    eng().frame(0.25);  // Δt · 5 > 1: the blend stops at the target
    // 0.25 · 5 is 1.25, and without the limit at 1 a rate starting from rest would overshoot to
    // 12.5.
    EXPECT_FLOAT_EQ(garage().x, 10.0f);
}

TEST_F(GarageTest, TurningFactorScalesBothRules) {
    openGarage();
    garage().cameraRotateSpeed = 2.0f;
    eng().frame(0.25);
    // The drift target is a hundredth of the factor: 2 gives 0.02. The blend keeps its own 5
    // whatever the factor; if it used the 2, the fraction would be 0.5 and the rate would stop
    // halfway.
    EXPECT_FLOAT_EQ(garage().x, 0.02f);
    eng().input().setTouches({touchAt(5.0f, TouchPhase::Moved)});
    eng().frame(0.25);
    // Five pixels are clamped to 2, and 2 · 2 gives 4.
    EXPECT_FLOAT_EQ(garage().x, 4.0f);
}

TEST_F(GarageTest, ADragToTheRightKeepsLoweringTheYawAllTheWayRound) {
    openGarage();
    eng().input().setTouches({touchAt(2.0f, TouchPhase::Moved)});
    frames(30);  // up to speed
    for (int i = 0; i < 60; ++i) {
        const glm::vec3 before = s.pivot->transform.forward();
        frames(1);
        const glm::vec3 after = s.pivot->transform.forward();
        // Takes the signed angle between two neighbouring frames. The 60 frames at nearly 10
        // degrees each go round more than once, so differences of yawOf would jump at the 180
        // degree seam.
        const float turned =
            glm::degrees(std::atan2(glm::cross(before, after).y, glm::dot(before, after)));
        ASSERT_NEAR(turned, -garage().x, 1e-2) << "frame " << i;
    }
}

TEST_F(GarageTest, PivotStaysStillWhileTheGarageIsClosed) {
    openMenu();
    const glm::quat before = s.pivot->transform.rotation();
    // Half a second of the idle drift would be enough to change the rotation, so exact equality
    // shows that the pivot is not being turned.
    seconds(0.5);
    EXPECT_EQ(s.pivot->transform.rotation(), before);
}

// ---- leaving ---------------------------------------------------------------------------------

TEST_F(GarageTest, BackLeavesTheColourPickerFirstThenTheGarage) {
    openGarage();
    // Builds the state of an open colour picker by hand: the flag set, the five garage objects
    // hidden and the pickers shown.
    garage().inColorPicker = true;
    for (const Ref<GameObject>& o : {s.left, s.right, s.videoCoins, s.coinBar, s.select})
        o->setActive(false);
    for (const Ref<GameObject>& p : s.pickers)
        p->setActive(true);
    const int before = clicks();

    garage().backVehicleSelection();
    EXPECT_EQ(clicks(), before) << "no click leaving the colour picker";
    EXPECT_FALSE(garage().inColorPicker);
    for (const Ref<GameObject>& o : {s.left, s.right, s.videoCoins, s.coinBar, s.select})
        EXPECT_TRUE(o->activeSelf()) << o->name;
    for (const Ref<GameObject>& p : s.pickers)
        EXPECT_FALSE(p->activeSelf()) << p->name;
    EXPECT_TRUE(s.canvas->activeSelf());

    // With the flag now cleared, the same call closes the garage itself, and this time it clicks.
    garage().backVehicleSelection();
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_FALSE(s.canvas->activeSelf());
    EXPECT_TRUE(s.mainMenu->activeSelf());
    EXPECT_TRUE(menu().notInStore);
}

// ---- buying and selecting --------------------------------------------------------------------

struct DialogCase {
    int balance;
    bool confirmation;
};

class PurchaseDialog : public GarageTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(PurchaseDialog, ABalanceEqualToThePriceOpensTheConfirmation) {
    // Vehicle 1 must be owned: if it were the first locked one, a balance of 4999 would bring up
    // its offer and move the display away from vehicle 2.
    unlock({1});
    GameConstant::vehicleNo = 2;
    prefs().setInt(keys::totalCoins_Earned, GetParam().balance);
    openGarage();
    const int before = clicks();
    garage().Confirmation_Dialogue();
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_EQ(s.confirmation->activeSelf(), GetParam().confirmation);
    EXPECT_EQ(s.insufficient->activeSelf(), !GetParam().confirmation);
}

INSTANTIATE_TEST_SUITE_P(Garage, PurchaseDialog,
                         ::testing::Values(DialogCase{4999, false}, DialogCase{5000, true},
                                           DialogCase{5001, true}));

TEST_F(GarageTest, ClosingTheNotEnoughCoinsDialogChangesNothing) {
    unlock({1});
    GameConstant::vehicleNo = 2;
    prefs().setInt(keys::totalCoins_Earned, 4999);
    openGarage();
    garage().Confirmation_Dialogue();
    garage().notOpenStore();
    EXPECT_FALSE(s.insufficient->activeSelf());
    EXPECT_EQ(bank().getTotalCoins(), 4999);
    // Asks for the key itself rather than its value, so even a stored 0 would count as a change.
    EXPECT_FALSE(prefs().hasKey(keys::Car(2)));
    EXPECT_TRUE(s.carLocked->activeSelf());
}

TEST_F(GarageTest, DismissingTheConfirmationChangesNothing) {
    GameConstant::vehicleNo = 2;
    // Vehicle 1 is still locked here, but 5000 is one coin above its band, so no offer moves the
    // display from vehicle 2.
    prefs().setInt(keys::totalCoins_Earned, 5000);
    openGarage();
    garage().Confirmation_Dialogue();
    garage().closeConfirmation();
    EXPECT_FALSE(s.confirmation->activeSelf());
    EXPECT_EQ(bank().getTotalCoins(), 5000);
    EXPECT_FALSE(prefs().hasKey(keys::Car(2)));
}

TEST_F(GarageTest, UnlockPaysUnlocksAndCelebratesForTwoSecondsOfGameTime) {
    GameConstant::vehicleNo = 2;
    prefs().setInt(keys::totalCoins_Earned, 5000);
    openGarage();
    garage().Confirmation_Dialogue();
    garage().unlockCar();

    EXPECT_EQ(bank().getTotalCoins(), 0);
    EXPECT_EQ(prefs().getInt(keys::Car(2)), 1);
    EXPECT_FALSE(s.carLocked->activeSelf());
    EXPECT_TRUE(s.select->activeSelf());
    EXPECT_FALSE(s.unlock->activeSelf());
    EXPECT_EQ(s.storeCoins->text, "0");
    EXPECT_EQ(s.garageCoins->text, "0");
    EXPECT_FALSE(s.confirmation->activeSelf());
    EXPECT_EQ(plays("carUnlock"), 1);
    EXPECT_TRUE(s.particles->activeSelf());
    EXPECT_EQ(s.particles->getComponent<engine::ParticleSystem>()->plays(), 1);
    // Colour and decal controls wait for the next time the vehicle is shown.
    EXPECT_FALSE(s.colorBuy->activeSelf());
    EXPECT_FALSE(s.decleBuy->activeSelf());
    EXPECT_EQ(GameConstant::vehicleNo, 2) << "an unlock does not select";

    eng().time().timeScale = 0.5f;
    // At half speed 3.9 s are 1.95 game seconds and 4.1 s are 2.05, on either side of the 2 s the
    // effect lasts.
    seconds(3.9);
    EXPECT_TRUE(s.particles->activeSelf());
    seconds(0.2);
    EXPECT_FALSE(s.particles->activeSelf());
}

struct AcceptCase {
    const char* name;
    int balance;
    int presses;
    int balanceAfter;
    bool unlocked;
    bool insufficientShown;
};

class AcceptPurchase : public GarageTest, public ::testing::WithParamInterface<AcceptCase> {};

// The accept control charges only for a vehicle that is still locked and
// only when the balance covers it.
TEST_P(AcceptPurchase, ChargesOnceAndNeverBelowZero) {
    const AcceptCase& c = GetParam();
    unlock({1});
    GameConstant::vehicleNo = 2;  // price 5000
    prefs().setInt(keys::totalCoins_Earned, c.balance);
    openGarage();
    // Shown directly, because Confirmation_Dialogue would open the other dialog for the row whose
    // balance is below the price.
    s.confirmation->setActive(true);
    for (int i = 0; i < c.presses; ++i)
        garage().unlockCar();
    EXPECT_EQ(bank().getTotalCoins(), c.balanceAfter);
    EXPECT_EQ(prefs().getInt(keys::Car(2)), c.unlocked ? 1 : 0);
    EXPECT_EQ(s.insufficient->activeSelf(), c.insufficientShown);
    EXPECT_FALSE(s.confirmation->activeSelf());
    EXPECT_EQ(plays("carUnlock"), c.unlocked ? 1 : 0);
}

// In DoublePress the first press takes 5000 and leaves 3000. The second must find the vehicle
// owned before it looks at the balance; otherwise 3000 against 5000 would open the
// not-enough-coins dialog.
INSTANTIATE_TEST_SUITE_P(
    Garage, AcceptPurchase,
    ::testing::Values(AcceptCase{"SinglePress", 8000, 1, 3000, true, false},
                      AcceptCase{"DoublePress", 8000, 2, 3000, true, false},
                      AcceptCase{"DoublePressOnTheExactPrice", 5000, 2, 0, true, false},
                      AcceptCase{"BalanceBelowThePrice", 4000, 1, 4000, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GarageTest, AcceptOnAVehicleAlreadyOwnedChargesNothing) {
    unlock({2});
    GameConstant::vehicleNo = 2;
    prefs().setInt(keys::totalCoins_Earned, 9000);
    openGarage();
    garage().unlockCar();
    EXPECT_EQ(bank().getTotalCoins(), 9000);
    // Vehicle 0 has no Car key at all, so ownership cannot be judged by the key alone; a press on
    // it must be free too.
    garage().shownId = 0;
    garage().unlockCar();
    EXPECT_EQ(bank().getTotalCoins(), 9000);
}

TEST_F(GarageTest, SelectingStoresTheVehicleAndTheGarageOpensOnItAgain) {
    unlock({3});
    openGarage();
    // Puts vehicle 3 on display without stepping, so the only clicks counted below come from the
    // selection.
    garage().shownId = 3;
    const int before = clicks();
    garage().selectCurrentCar();
    EXPECT_EQ(clicks(), before + 2) << "its own and mode selection's";
    // The choice goes to two places: the static holds it for the running game, the preference for
    // the next start.
    EXPECT_EQ(GameConstant::vehicleNo, 3);
    EXPECT_EQ(prefs().getInt(keys::selectedCar), 3);
    EXPECT_TRUE(menu().inModeSelection);
    EXPECT_TRUE(s.modeSelection->activeSelf());
    EXPECT_FALSE(s.canvas->activeSelf());
    EXPECT_FALSE(s.showroom->activeSelf());

    menu().backButton();
    menu().backFromVehicleSelection();
    // Moves the display away from 3, so that reopening on 3 can only come from the stored choice.
    garage().shownId = 0;
    menu().GotoVehicle();
    seconds(0.2);
    EXPECT_EQ(garage().shownId, 3);
    EXPECT_EQ(shownModel(), 3);
}

TEST_F(GarageTest, EnteringTheGarageRefreshesTheCoinDisplays) {
    openMenu();
    // The balance changes while the garage is closed, so the two texts can only be right if
    // entering rewrites them.
    bank().setTotalCoins(4321);
    menu().GotoVehicle();
    EXPECT_EQ(s.storeCoins->text, "4321");
    EXPECT_EQ(s.garageCoins->text, "4321");
}

TEST_F(GarageTest, ScenesAndTheScenarioRunnerReachEveryOperationByName) {
    using engine::ArgKind;
    // Scenes bind operations by these strings, so renaming a method still compiles and breaks the
    // binding only at run time. Keep each name and its argument kind in step with the class.
    const std::vector<std::pair<const char*, ArgKind>> ops = {
        {"initializeData", ArgKind::None},
        {"SelectionButtonEvent", ArgKind::String},
        {"backVehicleSelection", ArgKind::None},
        {"ShowEnoughCoinsTo_Purchase", ArgKind::None},
        {"Confirmation_Dialogue", ArgKind::None},
        {"unlockCar", ArgKind::None},
        {"notOpenStore", ArgKind::None},
        {"selectCurrentCar", ArgKind::None},
        {"leftRight_Button_Activity", ArgKind::None},
        {"showVehicleStats", ArgKind::Int},
        {"showVehicle", ArgKind::Int},
        {"checkCarUnlock", ArgKind::None},
        {"ButtonsDelay", ArgKind::None},
        {"particleEffect", ArgKind::None},
    };
    const engine::ClassInfo& info = engine::classInfoOf<VehicleSelection_Handler>();
    for (const auto& [name, arg] : ops) {
        const engine::OperationInfo* op = info.operation(name);
        // Has to stop the test on a null result, because the next line dereferences it.
        ASSERT_NE(op, nullptr) << name;
        EXPECT_EQ(op->arg, arg) << name;
    }
    for (const char* field : {"shownId", "showStats", "inColorPicker", "cameraRotateSpeed", "x"})
        EXPECT_NE(info.field(field), nullptr) << field;

    // The right control as the scene binds it.
    openGarage();
    engine::Button& right = *s.right->getComponent<engine::Button>();
    // The binding gives the target object, class name, operation and argument. The click then has
    // to find all of them by name and step from vehicle 0 to 1.
    right.onClick.push_back(
        {s.canvas, "VehicleSelection_Handler", "SelectionButtonEvent", std::string("Right")});
    ASSERT_TRUE(right.click());
    EXPECT_EQ(garage().shownId, 1);
}

}  // namespace
}  // namespace gametest
