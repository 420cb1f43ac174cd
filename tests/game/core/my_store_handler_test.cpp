/*
 * Checks that a single MyStoreHandler keeps the static myStoreInstance slot through scene loads,
 * and that its price lookups, coin balance and by-name access work. Scenes 0 and 1 each build a
 * bank with different tables and scene 2 builds none, so a returned price shows which bank
 * answered. A test loads a scene first and then goes through bank(), which reads the slot. Prices
 * belong to the bank object, while the balance lives in the preferences store and can outlast it.
 */
#include "game/core/my_store_handler.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ui.h"
#include "game/core/pref_keys.h"
#include "game/game_test.h"

namespace gametest {
namespace {

struct Tables {
    std::vector<int> rewards;
    std::vector<int> products;
    std::vector<int> colors;
    std::vector<int> decles;
    int videoReward;
};

// No number occurs twice in this set, so a lookup that reads the wrong table gives a wrong answer
// instead of passing by luck.
const Tables kFirst{{100, 150, 200}, {0, 1500, 3000}, {50, 75}, {20, 30, 40}, 250};
// The value 9 appears nowhere in kFirst, so getting 9 back proves that this bank is the one
// serving.
const Tables kSecond{{9, 9, 9}, {9, 9, 9}, {9, 9}, {9, 9, 9}, 9};

void addBank(engine::Engine& e, const Tables& t) {
    auto& o = e.createObject("Store");
    auto& bank = o.addComponent<MyStoreHandler>();
    bank.totalRewardsPerLevel = t.rewards;
    bank.costOfProduct = t.products;
    bank.costOfColors = t.colors;
    bank.costOfDecles = t.decles;
    bank.videoReward = t.videoReward;
}

class MyStoreHandlerTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        setScenes();
    }

    // Kept apart from SetUp because scenes belong to the engine: after restartProcess() the new
    // engine has none and this must be called again.
    void setScenes() {
        eng().setScene(0, [](engine::Engine& e) { addBank(e, kFirst); });
        eng().setScene(1, [](engine::Engine& e) { addBank(e, kSecond); });
        eng().setScene(2, [](engine::Engine& e) { e.createObject("Empty"); });
    }

    // Load a scene with a bank before calling this. The EXPECT only records a failure and the slot
    // is dereferenced anyway; an ASSERT cannot be used in a function that returns a value.
    MyStoreHandler& bank() {
        EXPECT_TRUE(MyStoreHandler::myStoreInstance) << "no bank claimed the slot";
        return *MyStoreHandler::myStoreInstance;
    }

    // Leaves out objects already marked for destruction, since a duplicate bank stays in the
    // object list until the frame ends.
    int liveBanks() {
        auto objs = eng().objects();
        return static_cast<int>(std::count_if(objs.begin(), objs.end(), [](engine::GameObject* o) {
            return o->getComponent<MyStoreHandler>() && !o->pendingDestroy();
        }));
    }
};

TEST_F(MyStoreHandlerTest, FirstBankServesEveryLaterSceneAndLaterBanksDestroyThemselves) {
    eng().loadSceneNow(0);
    MyStoreHandler* first = MyStoreHandler::myStoreInstance.get();
    ASSERT_NE(first, nullptr);

    // Covers a scene with another bank, one with no bank, the first bank's own scene again, and a
    // repeat visit.
    for (int scene : {1, 2, 0, 1}) {
        eng().loadSceneNow(scene);
        frames(1);
        EXPECT_EQ(MyStoreHandler::myStoreInstance.get(), first) << "scene " << scene;
        EXPECT_EQ(liveBanks(), 1) << "scene " << scene;
        // Scene 2 holds its "Empty" object plus the surviving bank, which makes 2; the other
        // scenes build only a bank that destroys itself, which leaves 1.
        EXPECT_EQ(eng().objects().size(), scene == 2 ? 2u : 1u) << "scene " << scene;
    }
    EXPECT_EQ(bank().returnCostOfProduct(1), 1500);
    EXPECT_EQ(bank().assignCoinsPerLevel(2), 200);
    EXPECT_EQ(bank().videoReward, 250);
}

TEST_F(MyStoreHandlerTest, DuplicateInTheSameSceneGoesAtTheEndOfTheFrame) {
    eng().setScene(3, [](engine::Engine& e) {
        addBank(e, kFirst);
        addBank(e, kSecond);
    });
    eng().loadSceneNow(3);
    // No frame has run yet: the second bank is already marked for destruction, but its object is
    // removed only by the frame below.
    EXPECT_EQ(liveBanks(), 1);
    frames(1);
    ASSERT_EQ(eng().objects().size(), 1u);
    EXPECT_EQ(eng().objects()[0]->getComponent<MyStoreHandler>(),
              MyStoreHandler::myStoreInstance.get());
    EXPECT_EQ(bank().returnCostOfColor(1), 75);
}

struct LookupCase {
    const char* op;
    int index;
    int expected;
};

class MyStoreLookupTest : public MyStoreHandlerTest,
                          public ::testing::WithParamInterface<LookupCase> {};

// Each lookup answers from its own table (values differ across tables).
TEST_P(MyStoreLookupTest, AnswersFromItsOwnTable) {
    eng().loadSceneNow(0);
    const LookupCase& c = GetParam();
    const std::string op = c.op;
    // An op that matches no branch leaves -1, which no case expects, so a misspelt name fails the
    // test.
    int got = -1;
    if (op == "returnCostOfProduct")
        got = bank().returnCostOfProduct(c.index);
    if (op == "returnCostOfColor")
        got = bank().returnCostOfColor(c.index);
    if (op == "returnCostOfDecle")
        got = bank().returnCostOfDecle(c.index);
    if (op == "assignCoinsPerLevel")
        got = bank().assignCoinsPerLevel(c.index);
    EXPECT_EQ(got, c.expected);
    // Valid lookups must log nothing. This relies on SetUp having cleared the shared logger.
    EXPECT_TRUE(engine::logger().lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Tables, MyStoreLookupTest,
                         ::testing::Values(LookupCase{"returnCostOfProduct", 2, 3000},
                                           LookupCase{"returnCostOfColor", 0, 50},
                                           LookupCase{"returnCostOfDecle", 2, 40},
                                           LookupCase{"assignCoinsPerLevel", 1, 150}));

TEST_F(MyStoreHandlerTest, IndexOutsideATableIsReportedAndNeverSold) {
    eng().loadSceneNow(0);
    // The balance is far above any price, and a missing entry is priced 0, so a refusal below can
    // only come from the bad index.
    bank().setTotalCoins(1'000'000);
    EXPECT_EQ(bank().returnCostOfProduct(3), 0);
    EXPECT_TRUE(engine::logger().contains("MyStoreHandler: costOfProduct has no entry 3"));
    EXPECT_FALSE(bank().buyProduct(3));
    EXPECT_FALSE(bank().buyProduct(-1));
    EXPECT_EQ(bank().returnCostOfDecle(-1), 0);
    EXPECT_TRUE(engine::logger().contains("MyStoreHandler: costOfDecles has no entry -1"));
}

TEST_F(MyStoreHandlerTest, BalanceIsReplacedNotAddedAndOnlyStoredUnderItsKey) {
    eng().loadSceneNow(0);
    EXPECT_EQ(bank().getTotalCoins(), 0);
    bank().setTotalCoins(500);
    EXPECT_EQ(bank().getTotalCoins(), 500);
    // Storing 1200 and then 300 must read back as 300; an adding setter would give 2000 with the
    // earlier 500.
    bank().setTotalCoins(1200);
    bank().setTotalCoins(300);
    EXPECT_EQ(bank().getTotalCoins(), 300);
    ASSERT_EQ(prefs().entries().size(), 1u);
    EXPECT_EQ(prefs().entries()[0].key, keys::totalCoins_Earned);
    // Read from the store on every request: a change made elsewhere shows at once.
    prefs().setInt(keys::totalCoins_Earned, 42);
    EXPECT_EQ(bank().getTotalCoins(), 42);
}

TEST_F(MyStoreHandlerTest, BalanceSurvivesARestart) {
    // Must come before the balance is written: restartProcess() reopens the file, and an in-memory
    // store would be lost with the engine.
    useFileStore();
    eng().loadSceneNow(0);
    bank().setTotalCoins(1200);

    restartProcess();
    EXPECT_FALSE(MyStoreHandler::myStoreInstance) << "the old bank died with its process";
    setScenes();
    // Scene 1 is loaded this time so that the tables (9) and the balance (1200) show separately
    // what is rebuilt and what is kept.
    eng().loadSceneNow(1);
    EXPECT_EQ(bank().getTotalCoins(), 1200);
    EXPECT_EQ(bank().returnCostOfProduct(1), 9) << "the new process's first bank serves";
}

TEST_F(MyStoreHandlerTest, BuyProductOnlyAnswersWhetherTheBalanceCoversThePrice) {
    eng().loadSceneNow(0);
    // Exactly the price of product 1, so the comparison must accept equality; 1499 below is one
    // coin short. The balance still reads 1500 after both questions, as asking takes no coins.
    bank().setTotalCoins(1500);
    EXPECT_TRUE(bank().buyProduct(1));
    EXPECT_FALSE(bank().buyProduct(2));
    EXPECT_EQ(bank().getTotalCoins(), 1500);
    bank().setTotalCoins(1499);
    EXPECT_FALSE(bank().buyProduct(1));
}

TEST_F(MyStoreHandlerTest, OperationsAndFieldsAreReachableByName) {
    eng().loadSceneNow(0);
    engine::Binding set{{}, "MyStoreHandler", "setTotalCoins", 700};
    EXPECT_TRUE(engine::invokeBinding(eng(), set));
    // Read straight from the store, so the check does not depend on the bank's own getter.
    EXPECT_EQ(prefs().getInt(keys::totalCoins_Earned), 700);
    const engine::FieldInfo* reward = bank().classInfo().field("videoReward");
    ASSERT_NE(reward, nullptr);
    EXPECT_EQ(reward->get(bank()), engine::Value{250});
}

}  // namespace
}  // namespace gametest
