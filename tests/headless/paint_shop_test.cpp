// The garage's paint shop in the shipped menu scene: buying paints and
// decals with coins, choosing them, and seeing them on the car, in the
// garage and in play, also after a restart.

#include <string>

#include <gtest/gtest.h>

#include "game/core/game_constant.h"
#include "game/garage/paint_shop.h"
#include "game/garage/vehicle_selection_handler.h"
#include "harness.h"

namespace headlesstest {
namespace {

// The colour the body ("Body", painted) of a vehicle shows.
engine::Color paintOf(engine::GameObject& o) {
    for (engine::GameObject* c : o.children())
        if (auto* r = c->getComponent<engine::MeshRenderer>(); r && c->name == "Body") {
            EXPECT_EQ(r->material.name, "Paint");
            return r->material.color;
        }
    // A function that returns a value cannot use the fatal FAIL, so the failure is recorded and a
    // default colour returned.
    ADD_FAILURE() << o.name << " has no Body";
    return {};
}

// Reads the decal child's own active flag, whatever the state of its parents. A decal with no
// child object counts as not shown, so false does not prove that the object exists.
bool decalShown(engine::GameObject& o, int decal) {
    for (engine::GameObject* c : o.children())
        if (c->name == "Decal" + std::to_string(decal))
            return c->activeSelf();
    return false;
}

// Gives each test its own in-memory menu session, with helpers that look the garage up afresh.
// openGarage() comes before any work on a model or a picker.
class PaintShop : public ::testing::Test {
  protected:
    // Has to happen before the first frame: the first-run bonus would alter the coin balance, and
    // an open consent question would bring up its dialog.
    void SetUp() override {
        s.returningPlayer();
        prefs().setInt("ConsentAccepted", 1);
    }
    engine::PreferencesStore& prefs() { return s.host->engine().prefs(); }
    VehicleSelection_Handler& garage() {
        return *s.host->engine().findObjectOfType<VehicleSelection_Handler>();
    }
    engine::GameObject& model(int car) {
        return *garage().vehicle[static_cast<std::size_t>(car)].get();
    }
    // Call it inside ASSERT_NO_FATAL_FAILURE: the ASSERT here leaves only this helper, and the
    // test would otherwise go on with a garage that never opened. Coins are stored first, so the
    // menu's frames already see them.
    void openGarage(int coins) {
        prefs().setInt("totalCoins_Earned", coins);
        ASSERT_EQ(s.run("frames 2\nclick GarageButton\nadvance 0.2\n"), headless::kExitOk)
            << s.output();
    }
    Session s;
};

// One purchase tried on car 0: index is the paint or decal number within its kind, and coinsAfter
// is the balance expected after one press and still after a second.
struct BuyCase {
    const char* name;
    paint::Kind kind;
    int coins, index;
    bool bought;
    int coinsAfter;
};

class PaintShopBuying : public PaintShop, public ::testing::WithParamInterface<BuyCase> {};

// Charged once, exactly the price, never below zero; too few coins change
// nothing but open the not-enough-coins dialog.
TEST_P(PaintShopBuying, ChargesThePriceOnceOrChangesNothing) {
    const BuyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openGarage(c.coins));
    VehicleSelection_Handler& g = garage();
    if (c.kind == paint::Kind::Color) {
        g.openColorPicker();
        g.pickColor(c.index);
    } else {
        g.openDeclePicker();
        g.pickDecle(c.index);
    }
    // Picking an unowned item only previews it; the purchase needs buyPaint(), which takes no
    // index and acts on the item picked last.
    EXPECT_TRUE(g.paintBuyButton->activeSelf()) << "an unowned item offers itself for sale";
    g.buyPaint();
    EXPECT_EQ(prefs().getInt("totalCoins_Earned"), c.coinsAfter);
    EXPECT_EQ(paint::owned(c.kind, 0, c.index), c.bought);
    EXPECT_EQ(paint::chosen(c.kind, 0), c.bought ? c.index : 0);
    EXPECT_EQ(g.insufficientCoins->activeSelf(), !c.bought);
    EXPECT_EQ(g.paintBuyButton->activeSelf(), !c.bought);
    // A second press never charges again.
    g.buyPaint();
    EXPECT_EQ(prefs().getInt("totalCoins_Earned"), c.coinsAfter);
}

// Paint 3 costs 750: 1000 coins leave 250, 750 leave 0, and 749 are refused and stay 749. Decal 1
// costs 400, so 500 leave 100. Decal 5 costs 1200, one more than the 1199 at hand.
INSTANTIATE_TEST_SUITE_P(
    Prices, PaintShopBuying,
    ::testing::Values(BuyCase{"PaintWithCoinsToSpare", paint::Kind::Color, 1000, 3, true, 250},
                      BuyCase{"PaintWithExactlyItsPrice", paint::Kind::Color, 750, 3, true, 0},
                      BuyCase{"PaintOneCoinShort", paint::Kind::Color, 749, 3, false, 749},
                      BuyCase{"DearestPaintWithNoCoins", paint::Kind::Color, 0, 7, false, 0},
                      BuyCase{"DecalWithCoinsToSpare", paint::Kind::Decle, 500, 1, true, 100},
                      BuyCase{"DecalOneCoinShort", paint::Kind::Decle, 1199, 5, false, 1199}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaintShop, APreviewShowsOnTheModelAndBackPutsTheChoiceBack) {
    ASSERT_NO_FATAL_FAILURE(openGarage(5000));
    VehicleSelection_Handler& g = garage();
    // Taken before the picker opens, as the preview repaints this same model and the own colour
    // could not be read from it afterwards.
    const engine::Color own = paintOf(model(0));
    g.openColorPicker();
    EXPECT_TRUE(g.inColorPicker);
    EXPECT_FALSE(g.leftButton->activeSelf() && g.rightButton->activeSelf());
    EXPECT_FALSE(g.selectButton->activeSelf());
    g.pickColor(4);
    EXPECT_EQ(paintOf(model(0)), paint::colorAt(4, own));
    EXPECT_EQ(paint::chosen(paint::Kind::Color, 0), 0) << "looking is not buying";
    // With a picker open, back closes the picker, drops the preview and restores the selection
    // controls; only the next press leaves the garage.
    ASSERT_EQ(s.run("click backButton\n"), headless::kExitOk) << s.output();
    EXPECT_FALSE(g.inColorPicker);
    EXPECT_TRUE(g.selectButton->activeSelf());
    EXPECT_TRUE(g.rightButton->activeSelf());
    EXPECT_FALSE(g.colorPicker[0]->activeSelf());
    EXPECT_EQ(paintOf(model(0)), own);
    EXPECT_EQ(prefs().getInt("totalCoins_Earned"), 5000);
    // The second back leaves the garage.
    ASSERT_EQ(s.run("click backButton\nexpect active.vehicleSelection_Canvas == false\n"),
              headless::kExitOk)
        << s.output();
}

TEST_F(PaintShop, AnOwnedItemIsChosenWithoutCharge) {
    ASSERT_NO_FATAL_FAILURE(openGarage(5000));
    VehicleSelection_Handler& g = garage();
    g.openDeclePicker();
    g.pickDecle(2);
    g.buyPaint();
    // Item 0 is the car's own look, which needs no purchase: picking it chooses it at once and
    // offers nothing for sale.
    g.pickDecle(0);
    EXPECT_EQ(paint::chosen(paint::Kind::Decle, 0), 0);
    EXPECT_FALSE(g.paintBuyButton->activeSelf());
    // Decal 2 is already owned, so picking it chooses it without buyPaint(). Only the one purchase
    // is paid for: 5000 - 600 leaves 4400.
    g.pickDecle(2);
    EXPECT_EQ(paint::chosen(paint::Kind::Decle, 0), 2);
    EXPECT_EQ(prefs().getInt("totalCoins_Earned"), 5000 - 600);
    EXPECT_TRUE(decalShown(model(0), 2));
    EXPECT_FALSE(decalShown(model(0), 1));
}

// A stored choice that was never paid for (or is out of range) shows the
// car's own paint.
TEST_F(PaintShop, AnUnpaidOrUnknownChoiceShowsTheOwnPaint) {
    // 5 is a real paint that was never bought, while 99 and -3 lie outside the range. The number
    // is written straight to the store, because buying would also have marked the paint as owned.
    for (int stored : {5, 99, -3}) {
        prefs().setInt(paint::choiceKey(paint::Kind::Color, 0), stored);
        EXPECT_EQ(paint::chosen(paint::Kind::Color, 0), 0) << stored;
    }
    EXPECT_EQ(paint::buy(paint::Kind::Color, 0, paint::kColorCount), paint::Purchase::NoSuchItem);
    EXPECT_EQ(paint::buy(paint::Kind::Decle, 0, -1), paint::Purchase::NoSuchItem);
}

// Bought, chosen and driven; after a restart the garage and the level show it.
TEST(PaintShopRestart, APaintBoughtAndChosenIsDrivenAndKept) {
    TempDir data;
    // Starts from the open garage and runs in both sessions, so the restarted game goes through
    // the same clicks. Vehicle0 is the driven car, a different object from the garage's
    // VehicleModel0, so its paint is checked separately.
    const char* toLevel1 =
        "click selectButton\n"
        "click ModeButton1\n"
        "click LevelButton1\n"
        "advance 3.1\n"
        "expect vehicle.name == Vehicle0\n"
        "click skipbutton\n"
        "click engineButton\n"
        "advance 0.5\n"
        "expect active.Vehicle0 == true\n";
    engine::Color red = paint::colorAt(3, {});
    {
        Session first(onDisk(data));
        first.returningPlayer();
        first.host->engine().prefs().setInt("ConsentAccepted", 1);
        first.host->engine().prefs().setInt("totalCoins_Earned", 2000);
        // The balance falls from 2000 to 1250 with paint 3 at 750, then to 850 with decal 1 at
        // 400.
        ASSERT_EQ(first.run("frames 2\n"
                            "click GarageButton\n"
                            "advance 0.2\n"
                            "click colorBuyButton\n"
                            "click PaintCell3\n"
                            "click paintBuyButton\n"
                            "expect prefs.totalCoins_Earned == 1250\n"
                            "expect prefs.COLOR_STATUS_0_3 == 1\n"
                            "expect prefs.CarColor0 == 3\n"
                            "click decleBuyButton\n"
                            "click DecalCell1\n"
                            "click paintBuyButton\n"
                            "expect prefs.totalCoins_Earned == 850\n"
                            "click DeclePickerDone\n"),
                  headless::kExitOk)
            << first.output();
        engine::GameObject* m = first.host->engine().findNamed("VehicleModel0");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(paintOf(*m), red);
        ASSERT_EQ(first.run(toLevel1), headless::kExitOk) << first.output();
        engine::GameObject* car = first.host->engine().findNamed("Vehicle0");
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(paintOf(*car), red);
        EXPECT_TRUE(decalShown(*car, 1));
    }
    // GameConstant keeps values in statics, which outlive the first host. Resetting them makes the
    // second session depend on the saved folder, as a new process would.
    GameConstant::resetForNewProcess();
    Session second(onDisk(data));
    // Nothing is set up for this session: the balance, the returning-player mark and the consent
    // answer all have to come from disk.
    EXPECT_EQ(second.host->engine().prefs().getInt("totalCoins_Earned"), 850);
    ASSERT_EQ(second.run("frames 2\nclick GarageButton\nadvance 0.2\n"), headless::kExitOk)
        << second.output();
    engine::GameObject* m = second.host->engine().findNamed("VehicleModel0");
    ASSERT_NE(m, nullptr) << second.output();
    EXPECT_EQ(paintOf(*m), red);
    EXPECT_TRUE(decalShown(*m, 1));
    ASSERT_EQ(second.run(toLevel1), headless::kExitOk) << second.output();
    engine::GameObject* car = second.host->engine().findNamed("Vehicle0");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(paintOf(*car), red);
    EXPECT_TRUE(decalShown(*car, 1));
}

}  // namespace
}  // namespace headlesstest
