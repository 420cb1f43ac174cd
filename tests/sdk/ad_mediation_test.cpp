/*
 * Exercises the simulated ad mediation service by making a request, moving its clock by hand and
 * then checking state, notifications and the call log. Time passes only through advance(seconds),
 * so no test sleeps. A request is logged at once, but the initialized notification and the reward
 * arrive later from advance, or from raiseRewardedVideoShown for the reward. Interstitials also
 * run down through advance, while banners stay until they are hidden or ads are disabled.
 */
#include "sdk/ad_mediation.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using sdk::AdMediation;
using sdk::CallLog;

// Fixture whose counters record how often each notification fired. Member order matters: log is
// built before ads, which writes to it, and the subscriptions come last, so they are destroyed
// before the counters and the service they refer to.
class AdMediationTest : public ::testing::Test {
  protected:
    CallLog log;
    AdMediation ads{log};
    int rewarded = 0;
    int initialized = 0;
    engine::Subscription rewardedCount = ads.rewardedVideoShown.subscribe([this] { ++rewarded; });
    engine::Subscription initializedCount = ads.initialized.subscribe([this] { ++initialized; });
};

// The request only logs and stores the consent flag; completion waits for an advance, and a step
// of zero seconds is enough. A further advance must not raise the notification again.
TEST_F(AdMediationTest, InitializeCompletesOnTheNextAdvance) {
    ads.initialize(true);
    ASSERT_EQ(log.calls().size(), 1u);
    EXPECT_EQ(log.calls()[0].service, "mediation");
    EXPECT_EQ(log.calls()[0].op, "initialize");
    EXPECT_EQ(log.calls()[0].args, json::array({true}));
    EXPECT_TRUE(ads.initializedWithConsent());
    EXPECT_FALSE(ads.isInitialized());
    EXPECT_EQ(initialized, 0);

    bool initializedSeenByHandler = false;
    // This handler samples the flag during the raise itself, so the service has to set its
    // initialized state before notifying. Code reacting to the notification can then rely on
    // isInitialized().
    engine::Subscription seen =
        ads.initialized.subscribe([&] { initializedSeenByHandler = ads.isInitialized(); });
    ads.advance(0.0);
    EXPECT_EQ(initialized, 1);
    EXPECT_TRUE(initializedSeenByHandler);

    ads.advance(1.0);
    EXPECT_EQ(initialized, 1);
}

TEST_F(AdMediationTest, InitializeWithoutConsentIsRemembered) {
    ads.initialize(false);
    ads.advance(0.0);
    EXPECT_TRUE(ads.isInitialized());
    EXPECT_FALSE(ads.initializedWithConsent());
    EXPECT_EQ(log.calls()[0].args, json::array({false}));
}

TEST_F(AdMediationTest, RewardedVideoIsRaisedOnceWhenTheWatchTimeHasAccumulated) {
    ads.setWatchSeconds(2.0);
    ads.showRewardedVideo(4);
    EXPECT_TRUE(ads.rewardedShowing());
    EXPECT_EQ(ads.rewardedPlacement(), 4);
    EXPECT_DOUBLE_EQ(ads.rewardedRemaining(), 2.0);

    ads.advance(1.0);
    EXPECT_DOUBLE_EQ(ads.rewardedRemaining(), 1.0);
    // The total is now 1.99 of 2.0 seconds, so nothing may fire yet. The next step of 0.02
    // overshoots to 2.01, and the remaining time must read 0 rather than go negative.
    ads.advance(0.99);
    EXPECT_EQ(rewarded, 0);
    EXPECT_TRUE(ads.rewardedShowing());

    ads.advance(0.02);
    EXPECT_EQ(rewarded, 1);
    EXPECT_FALSE(ads.rewardedShowing());
    EXPECT_DOUBLE_EQ(ads.rewardedRemaining(), 0.0);

    ads.advance(10.0);
    EXPECT_EQ(rewarded, 1);
}

TEST_F(AdMediationTest, DefaultWatchEndsOnTheFrameThatReachesThreeSeconds) {
    ads.showRewardedVideo(1);
    for (int frame = 1; frame < 180; ++frame) {
        ads.advance(1.0 / 60.0);
    }
    EXPECT_EQ(rewarded, 0);
    ads.advance(1.0 / 60.0);
    EXPECT_EQ(rewarded, 1);
}

TEST_F(AdMediationTest, NonPositiveWatchTimeIsRaisedOnTheNextAdvance) {
    for (const double seconds : {0.0, -1.0}) {
        SCOPED_TRACE(seconds);
        // The counter belongs to the fixture and carries over between loop passes, so it is reset
        // for each watch time.
        rewarded = 0;
        ads.setWatchSeconds(seconds);
        ads.showRewardedVideo(1);
        EXPECT_EQ(rewarded, 0);
        ads.advance(0.0);
        EXPECT_EQ(rewarded, 1);
        ads.advance(0.0);
        EXPECT_EQ(rewarded, 1);
    }
}

// A second request during a watch is logged but otherwise ignored: the placement stays 1 and the
// remaining time stays 2.0 - 1.5 = 0.5, so one reward is paid in total.
TEST_F(AdMediationTest, ShowingDuringAWatchIsRecordedButDoesNotStartASecondWatch) {
    ads.setWatchSeconds(2.0);
    ads.showRewardedVideo(1);
    ads.advance(1.5);
    ads.showRewardedVideo(2);
    EXPECT_EQ(log.calls().size(), 2u);
    EXPECT_EQ(ads.rewardedPlacement(), 1);
    EXPECT_DOUBLE_EQ(ads.rewardedRemaining(), 0.5);

    ads.advance(0.5);
    EXPECT_EQ(rewarded, 1);
    ads.advance(5.0);
    EXPECT_EQ(rewarded, 1);
}

// The service has to end the first watch before it notifies; otherwise the request made inside the
// handler would be dropped as a second request during a running watch. The guard on rewarded stops
// the chain, since without it each finished video would start another.
TEST_F(AdMediationTest, HandlerMayStartTheNextVideo) {
    ads.setWatchSeconds(1.0);
    engine::Subscription next = ads.rewardedVideoShown.subscribe([this] {
        if (rewarded < 2) {
            ads.showRewardedVideo(9);
        }
    });
    ads.showRewardedVideo(1);
    ads.advance(1.0);
    EXPECT_EQ(rewarded, 1);
    EXPECT_TRUE(ads.rewardedShowing());
    EXPECT_DOUBLE_EQ(ads.rewardedRemaining(),
                     1.0);  // not advanced by the frame that ended the first
    ads.advance(1.0);
    EXPECT_EQ(rewarded, 2);
}

// Raising the reward by hand one second into the default watch must also cancel what is left of
// it, or the later advance would pay a second time.
TEST_F(AdMediationTest, RaiseRewardedVideoShownEndsTheWatch) {
    ads.showRewardedVideo(1);
    ads.advance(1.0);
    ads.raiseRewardedVideoShown();
    EXPECT_EQ(rewarded, 1);
    EXPECT_FALSE(ads.rewardedShowing());
    ads.advance(10.0);
    EXPECT_EQ(rewarded, 1);
    EXPECT_EQ(log.calls().size(), 1u);  // a QA action, not a request
}

// With no watch running the notification is still raised, so the manual trigger does not depend on
// an earlier request.
TEST_F(AdMediationTest, RaiseRewardedVideoShownWorksWithoutAWatch) {
    ads.raiseRewardedVideoShown();
    EXPECT_EQ(rewarded, 1);
}

TEST_F(AdMediationTest, UnavailableVideoIsNeitherShownNorRewarded) {
    EXPECT_TRUE(ads.isRewardedVideoAvailable(3));
    ads.setRewardedAvailable(false);
    EXPECT_FALSE(ads.isRewardedVideoAvailable(3));
    ads.showRewardedVideo(3);
    EXPECT_FALSE(ads.rewardedShowing());
    ads.advance(100.0);
    EXPECT_EQ(rewarded, 0);

    // Both availability queries count as logged calls, so the refused show request is the third
    // entry, at index 2.
    ASSERT_EQ(log.calls().size(), 3u);
    EXPECT_EQ(log.calls()[1].op, "isRewardedVideoAvailable");
    EXPECT_EQ(log.calls()[1].args, json::array({3}));
    EXPECT_EQ(log.calls()[2].op, "showRewardedVideo");
}

// Disabling ads suppresses the cards but not the reward: the video counts as watched on the next
// advance, without the usual wait, so game code waiting for the notification still gets it. It is
// paid once, as the later advance shows.
TEST_F(AdMediationTest, AdsDisabledRecordsRequestsButShowsNoCard) {
    ads.setAdsEnabled(false);
    ads.showInterstitial(1);
    ads.showBanner(2);
    ads.showRewardedVideo(3);
    EXPECT_FALSE(ads.interstitialShowing());
    EXPECT_FALSE(ads.bannerShowing());
    EXPECT_FALSE(ads.rewardedShowing());
    EXPECT_EQ(log.calls().size(), 3u);

    ads.advance(0.0);
    EXPECT_EQ(rewarded, 1);
    ads.advance(5.0);
    EXPECT_EQ(rewarded, 1);
}

// Here ads are switched off while everything is already showing. The cards go at once, and the
// rewarded watch, which had its full time left, pays on the next advance even though that step is
// zero seconds long.
TEST_F(AdMediationTest, DisablingAdsRemovesCardsAndFinishesTheWatch) {
    ads.showInterstitial(1);
    ads.showBanner(2);
    ads.showRewardedVideo(3);
    ads.setAdsEnabled(false);
    EXPECT_FALSE(ads.interstitialShowing());
    EXPECT_FALSE(ads.bannerShowing());
    EXPECT_FALSE(ads.rewardedShowing());
    ads.advance(0.0);
    EXPECT_EQ(rewarded, 1);
}

TEST_F(AdMediationTest, InterstitialStaysForItsDuration) {
    ads.setInterstitialSeconds(1.0);
    // A placement of -1 means that no interstitial is up. The same value must come back once the
    // card has expired.
    EXPECT_EQ(ads.interstitialPlacement(), -1);
    ads.showInterstitial(7);
    EXPECT_TRUE(ads.interstitialShowing());
    EXPECT_EQ(ads.interstitialPlacement(), 7);
    ads.advance(0.75);
    EXPECT_TRUE(ads.interstitialShowing());
    EXPECT_DOUBLE_EQ(ads.interstitialRemaining(), 0.25);
    ads.advance(0.25);
    EXPECT_FALSE(ads.interstitialShowing());
    EXPECT_EQ(ads.interstitialPlacement(), -1);
}

TEST_F(AdMediationTest, DefaultInterstitialLastsThreeSeconds) {
    ads.showInterstitial(1);
    ads.advance(2.9);
    EXPECT_TRUE(ads.interstitialShowing());
    // In doubles 3.0 - 2.9 is slightly more than 0.1, so a countdown must absorb that tiny
    // remainder for the card to end on this step.
    ads.advance(0.1);
    EXPECT_FALSE(ads.interstitialShowing());
}

TEST_F(AdMediationTest, BannerShowsUntilHidden) {
    ads.showBanner(5);
    EXPECT_TRUE(ads.bannerShowing());
    EXPECT_EQ(ads.bannerPlacement(), 5);
    // A banner has no timer, so even a long step leaves it up; contrast the interstitial tests
    // above.
    ads.advance(100.0);
    EXPECT_TRUE(ads.bannerShowing());
    ads.hideBanner();
    EXPECT_FALSE(ads.bannerShowing());
}

// Table test in which each row pairs a request with the operation name and arguments it must log.
// A new request method gets covered by adding a row.
TEST_F(AdMediationTest, EveryRequestIsRecordedWithItsArguments) {
    struct Case {
        std::function<void(AdMediation&)> request;
        std::string op;
        json args;
    };
    const std::vector<Case> cases = {
        {[](AdMediation& a) { a.initialize(true); }, "initialize", json::array({true})},
        {[](AdMediation& a) { a.showInterstitial(2); }, "showInterstitial", json::array({2})},
        {[](AdMediation& a) { a.showBanner(3); }, "showBanner", json::array({3})},
        {[](AdMediation& a) { a.hideBanner(); }, "hideBanner", json::array()},
        {[](AdMediation& a) { a.hideNativeAd(); }, "hideNativeAd", json::array()},
        {[](AdMediation& a) { a.isRewardedVideoAvailable(4); }, "isRewardedVideoAvailable",
         json::array({4})},
        {[](AdMediation& a) { a.showRewardedVideo(5); }, "showRewardedVideo", json::array({5})},
        {[](AdMediation& a) { a.loadRewardedVideo(6); }, "loadRewardedVideo", json::array({6})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        // Each row gets its own log and service, so the count of one holds and state from an
        // earlier row, such as a running watch, cannot affect the next.
        CallLog caseLog;
        AdMediation caseAds(caseLog);
        c.request(caseAds);
        ASSERT_EQ(caseLog.calls().size(), 1u);
        EXPECT_EQ(caseLog.calls()[0].service, "mediation");
        EXPECT_EQ(caseLog.calls()[0].op, c.op);
        EXPECT_EQ(caseLog.calls()[0].args, c.args);
    }
}

TEST_F(AdMediationTest, ResetRestoresDefaultsAndDropsSubscriptions) {
    ads.setWatchSeconds(10.0);
    ads.setRewardedAvailable(false);
    ads.setAdsEnabled(false);
    ads.rateUsAddress = "changed";
    // Left pending on purpose: no advance follows before the reset, so the end of the test can
    // check that the completion was discarded.
    ads.initialize(true);
    ads.reset();

    EXPECT_EQ(ads.rewardedVideoShown.subscriberCount(), 0u);
    EXPECT_EQ(ads.initialized.subscriberCount(), 0u);
    EXPECT_EQ(ads.rateUsAddress, AdMediation::kDefaultRateUsAddress);
    EXPECT_TRUE(ads.rewardedAvailable());
    EXPECT_TRUE(ads.adsEnabled());
    EXPECT_DOUBLE_EQ(ads.watchSeconds(), AdMediation::kDefaultWatchSeconds);
    EXPECT_FALSE(ads.initializedWithConsent());

    int raisedAfterReset = 0;
    // The reset also dropped the fixture's own subscriptions, so its counters staying at zero
    // would prove nothing. A new subscriber is needed to see that no notification arrives.
    engine::Subscription afterReset = ads.initialized.subscribe([&] { ++raisedAfterReset; });
    ads.advance(0.0);  // the pending initialisation was dropped too
    EXPECT_EQ(raisedAfterReset, 0);
    EXPECT_FALSE(ads.isInitialized());
}

}  // namespace
