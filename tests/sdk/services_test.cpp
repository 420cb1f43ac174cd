/*
 * Exercises the one services object that sdk::services() hands out, checking that a reset restores
 * it in place and that its clock drives the mediation ads. The tests share that object, so the
 * fixture resets it before and after each of them. A test changes state through the members, lets
 * time pass with advance(), and reads the result back through the same members.
 */
#include "sdk/services.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override { sdk::resetServices(); }
    void TearDown() override { sdk::resetServices(); }
};

TEST_F(ServicesTest, ResetClearsEveryRecordSettingAndSubscription) {
    // The random number in the name keeps test processes that run at the same time from writing to
    // one file.
    const fs::path file =
        fs::temp_directory_path() /
        ("stuntrun_services_" + std::to_string(std::random_device{}()) + ".jsonl");
    sdk::Services& s = sdk::services();
    // The handlers hold a reference to this counter, so it is declared before the subscriptions
    // and outlives them.
    int raised = 0;
    engine::Subscription shown = s.mediation.rewardedVideoShown.subscribe([&] { ++raised; });
    engine::Subscription started = s.mediation.initialized.subscribe([&] { ++raised; });
    s.mediation.initialize(true);
    s.mediation.setWatchSeconds(30.0);
    s.mediation.setInterstitialSeconds(30.0);
    s.mediation.setRewardedAvailable(false);
    s.mediation.moreGamesAddress = "changed";
    s.mediation.showBanner(1);
    s.largeBanner.setConsent(true);
    s.largeBanner.showLargeBanner(1, 2, 3, 4);
    s.setAdsEnabled(false);
    s.analytics.setOutputFile(file.string());
    s.analytics.logEvent("before");
    s.analytics.setFailing(true);
    s.android.setUtilityClassName("com.stuntrun.Utils");
    s.android.callStatic("com.stuntrun.Utils", "showExitDialog");
    s.android.callStatic("bad", "bad");

    sdk::resetServices();
    sdk::Services& fresh = sdk::services();
    EXPECT_EQ(&fresh, &s);  // reset in place: earlier references stay valid

    EXPECT_TRUE(s.adLog.calls().empty());
    // Both Subscription objects are still alive here, so a count of zero shows that the reset
    // itself dropped the handlers.
    EXPECT_EQ(s.mediation.rewardedVideoShown.subscriberCount(), 0u);
    EXPECT_EQ(s.mediation.initialized.subscriberCount(), 0u);
    EXPECT_FALSE(s.mediation.isInitialized());
    EXPECT_FALSE(s.mediation.initializedWithConsent());
    EXPECT_FALSE(s.mediation.bannerShowing());
    EXPECT_TRUE(s.mediation.rewardedAvailable());
    EXPECT_TRUE(s.mediation.adsEnabled());
    EXPECT_DOUBLE_EQ(s.mediation.watchSeconds(), sdk::AdMediation::kDefaultWatchSeconds);
    EXPECT_DOUBLE_EQ(s.mediation.interstitialSeconds(),
                     sdk::AdMediation::kDefaultInterstitialSeconds);
    EXPECT_EQ(s.mediation.moreGamesAddress, sdk::AdMediation::kDefaultMoreGamesAddress);
    EXPECT_FALSE(s.largeBanner.consent());
    EXPECT_FALSE(s.largeBanner.showing());
    EXPECT_TRUE(s.largeBanner.adsEnabled());
    EXPECT_TRUE(s.analytics.eventNames().empty());
    EXPECT_FALSE(s.analytics.failing());
    EXPECT_EQ(s.analytics.outputFile(), "");
    EXPECT_EQ(s.android.exitDialogsShown(), 0);
    EXPECT_FALSE(s.android.exitDialogShowing());
    EXPECT_TRUE(s.android.errors().empty());
    EXPECT_TRUE(s.android.calls().empty());
    EXPECT_EQ(s.android.utilityClassName(), sdk::AndroidBridge::kDefaultUtilityClassName);

    // Nothing survives to fire later, and the analytics file is no longer written.
    s.advance(100.0);
    // The counter is not zeroed after the reset, so this also shows that initialize(true) did not
    // call its handler on the spot.
    EXPECT_EQ(raised, 0);
    s.analytics.logEvent("after");
    std::ifstream in(file);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that does not exist reads as an empty string.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find("after"), std::string::npos);
    // Closed before the removal, because some platforms refuse to delete an open file.
    in.close();
    fs::remove(file);
}

TEST_F(ServicesTest, AdSdksStillLogIntoTheSharedLogAfterReset) {
    sdk::services().mediation.showBanner(1);
    sdk::resetServices();
    sdk::services().largeBanner.hideBigBanner();
    sdk::services().mediation.hideNativeAd();
    const auto& calls = sdk::services().adLog.calls();
    // Two entries, not three: the banner logged before the reset must be gone. ASSERT stops the
    // test here, so the indexing below cannot run past the end.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].service, "bigbanner");
    EXPECT_EQ(calls[1].service, "mediation");
}

TEST_F(ServicesTest, AdvanceDrivesTheMediationClock) {
    sdk::Services& s = sdk::services();
    int rewarded = 0;
    engine::Subscription shown = s.mediation.rewardedVideoShown.subscribe([&] { ++rewarded; });
    s.mediation.setWatchSeconds(1.0);
    s.mediation.showRewardedVideo(1);
    s.advance(0.5);
    EXPECT_EQ(rewarded, 0);
    // 0.5 + 0.5 is exactly 1.0 in binary, so the reward is expected at the very moment the watch
    // time is reached, not after it.
    s.advance(0.5);
    EXPECT_EQ(rewarded, 1);
}

// The first handler resets the services while the event is still calling its handlers, and the
// second must then not be called.
TEST_F(ServicesTest, ResetFromInsideAHandlerIsSafe) {
    sdk::Services& s = sdk::services();
    int later = 0;
    engine::Subscription resetter =
        s.mediation.rewardedVideoShown.subscribe([] { sdk::resetServices(); });
    engine::Subscription after = s.mediation.rewardedVideoShown.subscribe([&] { ++later; });
    s.mediation.initialize(true);
    s.mediation.setWatchSeconds(0.0);
    s.mediation.showRewardedVideo(1);
    s.advance(0.0);
    EXPECT_EQ(later, 0);
    // A count of zero with both subscriptions still in scope proves that the reset ran, so the
    // zero in later is not just an event that was never raised.
    EXPECT_EQ(s.mediation.rewardedVideoShown.subscriberCount(), 0u);
    EXPECT_TRUE(s.adLog.calls().empty());
}

}  // namespace
