// Rewarded-video offers during a run.

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/game_constant.h"
#include "game/core/my_store_handler.h"
#include "gameplay_scene.h"

namespace gametest {
namespace {

class RewardsTest : public GameplayTest {
  protected:
    // Raises the notification directly, skipping the watch and the question whether a video is
    // available.
    void videoShown() { sdk::services().mediation.raiseRewardedVideoShown(); }
};

struct OfferCase {
    const char* op;
    RewardType reward;
    const char* event;
};

class OfferTest : public GameplayTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(OfferTest, RemembersTheRewardAsksForAVideoThenLogs) {
    load();
    press(GetParam().op);
    EXPECT_EQ(gp().Videoreward, GetParam().reward);
    EXPECT_EQ(adCalls("mediation", "showRewardedVideo").size(), 1u);
    // One event is already logged before the offer's own, which must come last.
    ASSERT_EQ(sdk::services().analytics.eventNames().size(), 2u);
    EXPECT_EQ(sdk::services().analytics.eventNames().back(), GetParam().event);
}

// The time offer is the one whose event name differs from its method's name.
INSTANTIATE_TEST_SUITE_P(
    Offers, OfferTest,
    ::testing::Values(
        OfferCase{"WatchVideo_Revive_Clicked", RewardType::Revive, "WatchVideo_Revive_Clicked"},
        OfferCase{"WatchVideo_Time_Clicked", RewardType::Time, "Watch_Video_Time"},
        OfferCase{"WatchVideo_Nos_Clicked", RewardType::Nos, "WatchVideo_Nos_Clicked"},
        OfferCase{"WatchVideo_2x_Clicked", RewardType::Reward_2x, "WatchVideo_2x_Clicked"}));

TEST_F(RewardsTest, AFreshSceneWithoutAnOfferPaysNitro) {
    load();
    scene.nosOffer->setActive(true);
    // Starting from 5 shows that the reward sets the count to 3 rather than adding to it.
    GameConstant::nosCount = 5;
    videoShown();
    EXPECT_FALSE(scene.nosOffer->activeSelf());
    EXPECT_EQ(GameConstant::nosCount, 3);
}

TEST_F(RewardsTest, TheRewardIsPaidOnlyWhenTheVideoHasBeenShown) {
    load();
    scene.nosOffer->setActive(true);
    press("WatchVideo_Nos_Clicked");
    runFor(2.9);  // the stand-in's watch lasts 3 s
    EXPECT_TRUE(scene.nosOffer->activeSelf());
    runFor(0.2);
    EXPECT_FALSE(scene.nosOffer->activeSelf());
    EXPECT_EQ(GameConstant::nosCount, 3);
}

TEST_F(RewardsTest, NoVideoAvailablePaysNothing) {
    sdk::services().mediation.setRewardedAvailable(false);
    load();
    scene.nosOffer->setActive(true);
    press("WatchVideo_Nos_Clicked");
    // Longer than the 3 s watch, so a payment that was merely late would be caught.
    runFor(5.0);
    EXPECT_TRUE(scene.nosOffer->activeSelf());
    EXPECT_EQ(GameConstant::nosCount, 0);
}

TEST_F(RewardsTest, ASecondNotificationPaysTheSameRewardAgain) {
    load();
    press("WatchVideo_Nos_Clicked");
    videoShown();
    // Changed between the notifications so that the second payment is visible; otherwise 3 would
    // simply have stayed 3.
    GameConstant::nosCount = 9;
    scene.nosOffer->setActive(true);
    videoShown();
    EXPECT_EQ(GameConstant::nosCount, 3);
    EXPECT_FALSE(scene.nosOffer->activeSelf());
}

TEST_F(RewardsTest, ADisabledControllerPaysNothing) {
    load();
    scene.nosOffer->setActive(true);
    // A notification raised while the controller is disabled must not reach it; once enabled
    // again, it pays on the next one.
    scene.gp->setEnabled(false);
    videoShown();
    EXPECT_TRUE(scene.nosOffer->activeSelf());
    scene.gp->setEnabled(true);
    videoShown();
    EXPECT_FALSE(scene.nosOffer->activeSelf());
}

// The counter counts the balance; its caption says so and names what the
// level paid, the doubled reward included.
TEST_F(RewardsTest, TheCoinCaptionNamesWhatTheLevelPaid) {
    prefs().setInt("totalCoins_Earned", 1000);
    load();
    auto& caption = eng().createObject("CoinsCaption").addComponent<engine::Text>();
    // Assigned before the completion, because the caption is written in the same frame.
    gp().CoinsCaption = &caption;
    gp().level_complete_test = true;
    frames(1);
    EXPECT_EQ(caption.text, "your coins (+500 for this level)");
    runFor(8.0);
    EXPECT_EQ(scene.coins->text, "1500");
    press("WatchVideo_2x_Clicked");
    videoShown();
    runFor(1.5);
    EXPECT_EQ(scene.coins->text, "2000");
    // The caption adds up both rewards of this level, 500 and 500, while the label shows the whole
    // balance of 1000 + 1000.
    EXPECT_EQ(caption.text, "your coins (+1000 for this level)");
}

// The count-up near the int limit holds at the limit instead of wrapping,
// and a balance a float cannot hold exactly still ends on the exact sum.
class CoinLimitsTest : public RewardsTest,
                       public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(CoinLimitsTest, CompletionAndDoubleRewardNeverWrap) {
    // afterBoth is the balance after the level's 500 and the doubled 500.
    const auto [start, afterBoth] = GetParam();
    prefs().setInt("totalCoins_Earned", start);
    load();
    gp().level_complete_test = true;
    frames(1);
    runFor(8.0);
    press("WatchVideo_2x_Clicked");
    videoShown();
    runFor(1.5);
    EXPECT_EQ(bankTotal(), afterBoth);
    EXPECT_EQ(scene.coins->text, std::to_string(afterBoth));
}

// From 100 below the maximum the first 500 already hits the limit, and from the maximum itself
// nothing may change. 20000001 lies above 2^24, where a float can hold just the even numbers: a
// count ending on its float value would lose the last coin, while the exact sum is 20001001.
INSTANTIATE_TEST_SUITE_P(Balances, CoinLimitsTest,
                         ::testing::Values(std::pair{std::numeric_limits<int>::max() - 100,
                                                     std::numeric_limits<int>::max()},
                                           std::pair{std::numeric_limits<int>::max(),
                                                     std::numeric_limits<int>::max()},
                                           std::pair{20000001, 20001001}));

TEST(AddCoins, SumsHoldAtTheIntLimits) {
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    EXPECT_EQ(MyStoreHandler::addCoins(kMax - 5, 500), kMax);
    EXPECT_EQ(MyStoreHandler::addCoins(kMax, kMax), kMax);
    EXPECT_EQ(MyStoreHandler::addCoins(kMin + 5, -500), kMin);
    EXPECT_EQ(MyStoreHandler::addCoins(1000, 500), 1500);
    // 3e9 exceeds the int maximum of 2147483647, and converting it without a limit would be
    // undefined in C++. Not-a-number gives 0, and 1499.6 rounds to 1500 where a plain cast would
    // cut it to 1499.
    EXPECT_EQ(MyStoreHandler::coinsFrom(3e9), kMax);
    EXPECT_EQ(MyStoreHandler::coinsFrom(-3e9), kMin);
    EXPECT_EQ(MyStoreHandler::coinsFrom(std::nan("")), 0);
    EXPECT_EQ(MyStoreHandler::coinsFrom(1499.6), 1500);
}

TEST_F(RewardsTest, DoubleRewardCountsOneMoreLevelReward) {
    prefs().setInt("totalCoins_Earned", 1000);
    load();
    gp().level_complete_test = true;
    frames(1);
    runFor(8.0);
    ASSERT_EQ(bankTotal(), 1500);
    ASSERT_FLOAT_EQ(timeScale(), GamePlayScript_Handler::kFrozenTimeScale);
    // The first completion has shown its interstitial already, so the checks below look for
    // growth, not for a fixed number.
    const std::size_t adsBefore = interstitials().size();

    press("WatchVideo_2x_Clicked");
    // The count runs in game time, so the press has to lift the freeze or the doubled coins would
    // hardly move.
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    videoShown();
    runFor(0.6);
    EXPECT_GT(bankTotal(), 1500);
    EXPECT_LT(bankTotal(), 2000);
    runFor(0.65);
    EXPECT_EQ(bankTotal(), 2000);
    EXPECT_EQ(scene.coins->text, "2000");
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    // Two game seconds after the notification the dialog freezes again ...
    runFor(0.8);
    EXPECT_FLOAT_EQ(timeScale(), GamePlayScript_Handler::kFrozenTimeScale);
    // ... and the outcome sequence runs once more: interstitial at 5 s, freeze at 7 s.
    runFor(2.85);
    EXPECT_EQ(interstitials().size(), adsBefore);
    runFor(0.2);
    EXPECT_EQ(interstitials().size(), adsBefore + 1);
    EXPECT_EQ(interstitials().back(), 2);

    // Every accepted double reward pays once more.
    press("WatchVideo_2x_Clicked");
    videoShown();
    runFor(1.3);
    EXPECT_EQ(bankTotal(), 2500);
}

TEST_F(RewardsTest, DoubleRewardDuringTheFirstCountStillPaysBothInFull) {
    prefs().setInt("totalCoins_Earned", 1000);
    load();
    gp().level_complete_test = true;
    frames(1);
    runFor(0.4);
    // The first count is still short of 1500 here. The new one must not drop what is left of it:
    // 1000 + 500 + 500 makes 2000.
    press("WatchVideo_2x_Clicked");
    videoShown();
    runFor(1.3);
    EXPECT_EQ(bankTotal(), 2000);
}

TEST_F(RewardsTest, LeavingDuringTheDoubledCountStillBanksIt) {
    prefs().setInt("totalCoins_Earned", 1000);
    load();
    gp().level_complete_test = true;
    frames(1);
    // Long enough for the first count to finish but before the freeze at 7 s, so the exit
    // interrupts the doubled count alone.
    runFor(2.0);
    press("WatchVideo_2x_Clicked");
    videoShown();
    runFor(0.3);
    ASSERT_LT(bankTotal(), 2000);
    press("home");
    frames(1);
    EXPECT_EQ(bankTotal(), 2000);
}

TEST_F(RewardsTest, DecliningTheReviveFailsTheRunAtOnce) {
    load();
    scene.reviveOffer->setActive(true);
    press("WatchVideoSkiped");
    EXPECT_FALSE(scene.reviveOffer->activeSelf());
    // Checked with no frame in between: the failure dialog opens within the press.
    EXPECT_TRUE(scene.fail->activeSelf());
}

}  // namespace
}  // namespace gametest
