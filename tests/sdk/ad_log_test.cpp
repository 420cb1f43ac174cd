// The shared ad CallLog and the large banner that logs into it.
#include <stdexcept>

#include <gtest/gtest.h>

#include "sdk/ad_mediation.h"
#include "sdk/call_log.h"
#include "sdk/large_banner.h"

namespace {

using nlohmann::json;

// Both services write to one log, so calls from either side must come out in the order they were
// made, each tagged with its own service name. Comparing the whole array also pins that a call
// without arguments is stored with an empty list.
TEST(CallLogTest, InterleavedMediationAndBigBannerCallsKeepTheirOrder) {
    sdk::CallLog log;
    sdk::AdMediation ads(log);
    sdk::LargeBanner banner(log);

    banner.setConsent(true);
    ads.showBanner(1);
    banner.showLargeBanner(320, 250, 10, 20);
    ads.hideBanner();
    banner.hideBigBanner();

    const json expected = json::parse(R"([
        {"service": "bigbanner", "op": "setConsent",      "args": [true]},
        {"service": "mediation", "op": "showBanner",      "args": [1]},
        {"service": "bigbanner", "op": "showLargeBanner", "args": [320, 250, 10, 20]},
        {"service": "mediation", "op": "hideBanner",      "args": []},
        {"service": "bigbanner", "op": "hideBigBanner",   "args": []}
    ])");
    EXPECT_EQ(log.toJson(), expected);

    log.clear();
    EXPECT_TRUE(log.calls().empty());
    EXPECT_EQ(log.toJson(), json::array());
}

// A rejected record must leave the log untouched, so the first entry is the later valid call.
// Leaving the arguments out yields an empty array, not null.
TEST(CallLogTest, ArgsMustBeAnArray) {
    sdk::CallLog log;
    EXPECT_THROW(log.record("svc", "op", json::object()), std::invalid_argument);
    EXPECT_THROW(log.record("svc", "op", 5), std::invalid_argument);
    EXPECT_TRUE(log.calls().empty());
    log.record("svc", "op");
    EXPECT_EQ(log.calls().at(0).args, json::array());
}

TEST(LargeBannerTest, KeepsGeometryAndShowingState) {
    sdk::CallLog log;
    sdk::LargeBanner banner(log);
    EXPECT_FALSE(banner.showing());
    banner.showLargeBanner(300, 200, 5, 6);
    EXPECT_TRUE(banner.showing());
    EXPECT_EQ(banner.width(), 300);
    EXPECT_EQ(banner.height(), 200);
    EXPECT_EQ(banner.posX(), 5);
    EXPECT_EQ(banner.posY(), 6);
    banner.hideBigBanner();
    EXPECT_FALSE(banner.showing());

    banner.setConsent(true);
    EXPECT_TRUE(banner.consent());
}

TEST(LargeBannerTest, AdsDisabledRecordsButDoesNotShow) {
    sdk::CallLog log;
    sdk::LargeBanner banner(log);
    banner.showLargeBanner(300, 200, 0, 0);
    // Turning ads off hides a banner that is already up. A later show request is still logged but
    // displays nothing, and the count of two below covers just the two show calls, so
    // setAdsEnabled adds no entry.
    banner.setAdsEnabled(false);
    EXPECT_FALSE(banner.showing());
    banner.showLargeBanner(300, 200, 0, 0);
    EXPECT_FALSE(banner.showing());
    EXPECT_EQ(log.calls().size(), 2u);
}

}  // namespace
