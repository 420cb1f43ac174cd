/*
 * Calls the ad, banner, exit, rating and feedback functions of AdsUtility and compares what
 * reached the recorded ad, Android, log and URL calls. Tables of cases cover the interstitial
 * counter, the big banner's geometry and the text escaping, while single tests cover the other
 * paths. The tests that need the game share a fixture that answers consent before the test body
 * runs. The interstitial counter lives in AdsUtility itself, so what a request yields depends on
 * the requests made before it in the same process.
 */
#include "game/services/ads_utility.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log.h"

#include "game/game_test.h"

namespace gametest {
namespace {

using Pos = AdsUtility::BigBannerPosition;

class AdsUtilityTest : public GameTest {
  protected:
    // The base fixture is set up first, then consent is answered, so a test body starts with that
    // question settled.
    void SetUp() override {
        GameTest::SetUp();
        consentAnswered();
    }

    // The placements asked of the mediation, oldest first; the first argument of a recorded call
    // is the placement.
    static std::vector<int> interstitials() {
        std::vector<int> out;
        for (const auto& args : adCalls("mediation", "showInterstitial"))
            out.push_back(args[0].get<int>());
        return out;
    }
};

// -1 stands for showExitAd.
constexpr int kExit = -1;

// The counter goes up by one per request. At three it returns to zero and that request goes out as
// placement 0, whatever was asked. So {5, 3, 2, 2} gives {5, 3, 0, 2} and leaves the counter at 1.
struct CounterCase {
    // Also used as the test's name, so it must be unique within the table and hold no spaces or
    // punctuation.
    const char* name;
    std::vector<int> requests;
    std::vector<int> placements;
    int counterAfter;
};

class AdsCounterTest : public AdsUtilityTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(AdsCounterTest, EveryThirdInterstitialRequestAsksForPlacementZero) {
    const CounterCase& c = GetParam();
    int exits = 0;
    for (int r : c.requests) {
        if (r == kExit) {
            AdsUtility::showExitAd();
            ++exits;
        } else {
            AdsUtility::showAd(r);
        }
    }
    EXPECT_EQ(interstitials(), c.placements);
    EXPECT_EQ(AdsUtility::ad_Counter, c.counterAfter);
    // One dialog per exit request, including the one that lands on the third place of the cycle.
    EXPECT_EQ(sdk::services().android.exitDialogsShown(), exits);
}

// An exit ad asks for placement 0 whether it comes first or third, and still advances the counter:
// in {kExit, 5, 3} the 3 is the third request, so it goes out as 0.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AdsCounterTest,
    ::testing::Values(CounterCase{"MenuPauseLevelEnd", {5, 3, 2}, {5, 3, 0}, 0},
                      CounterCase{"FourthKeepsItsIndex", {5, 3, 2, 2}, {5, 3, 0, 2}, 1},
                      CounterCase{"TwoFullCycles", {5, 5, 5, 3, 3, 3, 2}, {5, 5, 0, 3, 3, 0, 2}, 1},
                      CounterCase{"ExitFirst", {kExit}, {0}, 1},
                      CounterCase{"ExitThird", {5, 3, kExit}, {5, 3, 0}, 0},
                      CounterCase{"ExitCountsTowardTheCycle", {kExit, 5, 3}, {0, 5, 0}, 0}),
    [](const ::testing::TestParamInfo<CounterCase>& info) { return std::string(info.param.name); });

TEST_F(AdsUtilityTest, CounterStartsAtZeroInANewProcess) {
    useFileStore();
    // Answered again now that the file store is in use; the requests after the restart go through
    // without another answer.
    consentAnswered();
    AdsUtility::showAd(5);
    AdsUtility::showAd(3);
    restartProcess();
    // Two requests came before the restart. Had the count survived, this one would be the third
    // and go out as 0 instead of 2.
    AdsUtility::showAd(2);
    AdsUtility::showAd(2);
    EXPECT_EQ(interstitials(), (std::vector<int>{2, 2}));
}

TEST_F(AdsUtilityTest, ExitAdShowsTheDialogBeforeTheInterstitial) {
    AdsUtility::showExitAd();
    const auto calls = sdk::services().android.calls();
    // The whole Android log is compared, so set-up must leave no call in it.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["class"], "com.vlr.plexovlrutils.Utills");
    EXPECT_EQ(calls[0]["method"], "showExitDialog");
    EXPECT_TRUE(sdk::services().android.errors().empty());
}

struct BannerCase {
    const char* name;
    int width;
    int height;
    float dpi;
    // 0 is left, 1 is right. Kept as a plain int and cast at the call, so a case can also pass a
    // value such as 7, which puts the banner at the origin.
    int position;
    int bannerW, bannerH, posX, posY;
};

class BigBannerTest : public AdsUtilityTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BigBannerTest, SizeAndPositionInDensityIndependentUnits) {
    const BannerCase& c = GetParam();
    // The screen has to be described before the banner is shown, since size and position are
    // worked out from it.
    eng().device().screenWidth = c.width;
    eng().device().screenHeight = c.height;
    eng().device().dpi = c.dpi;
    AdsUtility::showBigBanner(static_cast<Pos>(c.position));
    const auto shows = adCalls("bigbanner", "showLargeBanner");
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0], nlohmann::json::array({c.bannerW, c.bannerH, c.posX, c.posY}));
}

// TruncatesRight traced: 320 dpi is two pixels per unit, so the screen is 500 by 999 units. The
// banner is a third of the width, 166, and half the height, 499. The margin is a twentieth of the
// width, 25, so x is 500 - 166 - 25 = 309 and y is (999 - 499) / 2 = 250. Subtracting in pixels
// first would give 308 for x.
INSTANTIATE_TEST_SUITE_P(
    Geometry, BigBannerTest,
    ::testing::Values(BannerCase{"Left480", 1080, 1920, 480.0f, 0, 120, 320, 18, 160},
                      BannerCase{"Right480", 1080, 1920, 480.0f, 1, 120, 320, 222, 160},
                      BannerCase{"OtherPositionAtOrigin", 1080, 1920, 480.0f, 7, 120, 320, 0, 0},
                      // 1999 / 2 = 999.5 and 500 / 3 = 166.7: every step truncates.
                      BannerCase{"TruncatesLeft", 1000, 1999, 320.0f, 0, 166, 499, 25, 250},
                      BannerCase{"TruncatesRight", 1000, 1999, 320.0f, 1, 166, 499, 309, 250},
                      // No reported density: counted as 160 dpi, one pixel per unit.
                      BannerCase{"ZeroDpi", 1080, 1920, 0.0f, 0, 360, 960, 54, 480},
                      BannerCase{"NegativeDpi", 1080, 1920, -5.0f, 1, 360, 960, 666, 480}),
    [](const ::testing::TestParamInfo<BannerCase>& info) { return std::string(info.param.name); });

TEST_F(AdsUtilityTest, BannerUsesPlacementZeroAndHidesForward) {
    AdsUtility::showBanner();
    AdsUtility::hideBanner();
    AdsUtility::hideBigBanner();
    EXPECT_EQ(adCalls("mediation", "showBanner"),
              (std::vector<nlohmann::json>{nlohmann::json::array({0})}));
    EXPECT_EQ(adCalls("mediation", "hideBanner").size(), 1u);
    EXPECT_EQ(adCalls("bigbanner", "hideBigBanner").size(), 1u);
    EXPECT_FALSE(sdk::services().mediation.bannerShowing());
}

TEST_F(AdsUtilityTest, RewardedVideoAvailableShowsItAndFetchesTheNext) {
    AdsUtility::showRewardedVideo();
    std::vector<std::string> ops;
    for (const auto& call : sdk::services().adLog.calls()) {
        ops.push_back(call.op);
        EXPECT_EQ(call.args, nlohmann::json::array({4})) << call.op;
    }
    // Order matters here: availability is asked first, and the next video is loaded only after the
    // current one is shown.
    EXPECT_EQ(ops, (std::vector<std::string>{"isRewardedVideoAvailable", "showRewardedVideo",
                                             "loadRewardedVideo"}));
    EXPECT_TRUE(engine::logger().contains("Rewarded Button Clicked... showRewardedVideo"));
    EXPECT_TRUE(engine::logger().contains("Rewarded Button Clicked... IsRewardedVideoAvailable 4"));
    EXPECT_FALSE(
        engine::logger().contains("Rewarded Button Clicked... NotRewardedVideoAvailable 4"));
    EXPECT_TRUE(sdk::services().android.toasts().empty());
}

TEST_F(AdsUtilityTest, RewardedVideoMissingFetchesOneAndTellsThePlayer) {
    sdk::services().mediation.setRewardedAvailable(false);
    AdsUtility::showRewardedVideo();
    std::vector<std::string> ops;
    for (const auto& call : sdk::services().adLog.calls())
        ops.push_back(call.op);
    // Nothing is shown, but a load is still requested so that a later try can find a video.
    EXPECT_EQ(ops, (std::vector<std::string>{"isRewardedVideoAvailable", "loadRewardedVideo"}));
    EXPECT_EQ(adCalls("mediation", "loadRewardedVideo")[0], nlohmann::json::array({4}));
    EXPECT_TRUE(
        engine::logger().contains("Rewarded Button Clicked... NotRewardedVideoAvailable 4"));
    EXPECT_EQ(sdk::services().android.toasts(),
              (std::vector<std::string>{"No Video is Availble, Please Try Later."}));
}

struct EscapeCase {
    const char* in;
    const char* out;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, FormEncodesWithSpacesAsPercentTwenty) {
    EXPECT_EQ(AdsUtility::MyEscapeURL(GetParam().in), GetParam().out);
}

// A plus in the text becomes %2B and a space %20, so the two stay distinct in "1 + 1". Text
// outside ASCII is escaped byte by byte: the two UTF-8 bytes of the accented letter give %C3%A9.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeTest,
    ::testing::Values(EscapeCase{"", ""}, EscapeCase{"AZaz09", "AZaz09"},
                      EscapeCase{"a b", "a%20b"}, EscapeCase{"  ", "%20%20"},
                      EscapeCase{"a+b", "a%2Bb"}, EscapeCase{"1 + 1", "1%20%2B%201"},
                      EscapeCase{"Issues With: Stunt Run", "Issues%20With%3A%20Stunt%20Run"},
                      EscapeCase{"a&b=c?d#e/f%", "a%26b%3Dc%3Fd%23e%2Ff%25"},
                      EscapeCase{"caf\xC3\xA9", "caf%C3%A9"}, EscapeCase{"\n\t", "%0A%09"}));

TEST(EscapeAllBytesTest, NeverHoldsAPlusAndKeepsLettersAndDigits) {
    std::string every;
    // The counter is an int because a char could not reach 256 to end the loop; the zero byte is
    // left out.
    for (int c = 1; c < 256; ++c)
        every += static_cast<char>(c);
    const std::string out = AdsUtility::MyEscapeURL(every);
    EXPECT_EQ(out.find('+'), std::string::npos);
    EXPECT_EQ(out.find(' '), std::string::npos);
    for (char c : std::string("abcxyzABCXYZ0189"))
        EXPECT_NE(out.find(c), std::string::npos) << c;
}

TEST_F(AdsUtilityTest, RateAppOpensTheStoreAddressFollowedByThePackage) {
    eng().device().packageId = "com.example.stunts";
    AdsUtility::openRateApp();
    // Only web and mail addresses leave the game; another scheme is refused.
    sdk::services().mediation.rateUsAddress = "market://details?id=";
    // The package is appended to this address too, but the opened list below still holds just the
    // first one.
    AdsUtility::openRateApp();
    EXPECT_EQ(eng().device().openedUrls(),
              (std::vector<std::string>{
                  "https://play.google.com/store/apps/details?id=com.example.stunts"}));
    EXPECT_TRUE(engine::logger().contains(
        "Not opening \"market://details?id=com.example.stunts\": only https:, http: and "
        "mailto: addresses are opened"));
}

TEST_F(AdsUtilityTest, FeedbackMailReachesTheOpenerAsOneUnchangedArgument) {
    std::vector<std::string> opened;
    eng().device().setUrlOpener([&](const std::string& url) { opened.push_back(url); });
    eng().device().productName = "Stunt Run";
    eng().device().platformName = "LinuxPlayer";
    // Shell metacharacters in the address reach the opener untouched.
    AdsUtility::sendFeedbackEmail("help@x.com;$(touch x)");
    ASSERT_EQ(opened.size(), 1u);
    // The address goes in as given, while subject and body are escaped. The subject reads "Issues
    // With: Stunt Run Platform: LinuxPlayer" before escaping, built from the product and platform
    // names set above.
    EXPECT_EQ(opened[0],
              "mailto:help@x.com;$(touch x)"
              "?subject=Issues%20With%3A%20Stunt%20Run%20Platform%3A%20LinuxPlayer"
              "&body=Please%20Type%20Your%20Feedback%20Below");
    EXPECT_EQ(eng().device().openedUrls(), opened);
}

}  // namespace
}  // namespace gametest
