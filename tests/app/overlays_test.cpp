#include "app/overlays.h"

#include <gtest/gtest.h>

#include "sdk/services.h"

namespace app {
namespace {

TEST(ToastQueue, ShowsToastsOneAfterAnotherForTheirTime) {
    ToastQueue q;
    std::vector<std::string> record;
    q.update(record, 0.0);
    EXPECT_EQ(q.current(), nullptr);

    record = {"Saved", "Unlocked"};
    q.update(record, 10.0);
    ASSERT_NE(q.current(), nullptr);
    EXPECT_EQ(*q.current(), "Saved");
    q.update(record, 10.0 + ToastQueue::kToastSeconds - 0.01);
    EXPECT_EQ(*q.current(), "Saved");
    q.update(record, 10.0 + ToastQueue::kToastSeconds + 0.01);
    ASSERT_NE(q.current(), nullptr);
    EXPECT_EQ(*q.current(), "Unlocked");
    q.update(record, 10.0 + 2 * ToastQueue::kToastSeconds + 0.01);
    EXPECT_EQ(q.current(), nullptr);

    // Seen toasts are not shown again; a cleared record starts over.
    q.update(record, 20.0);
    EXPECT_EQ(q.current(), nullptr);
    record = {"Fresh"};
    q.update(record, 21.0);
    ASSERT_NE(q.current(), nullptr);
    EXPECT_EQ(*q.current(), "Fresh");
}

TEST(ToastQueue, FadesInAndOut) {
    ToastQueue q;
    q.update({"Hi"}, 0.0);
    EXPECT_FLOAT_EQ(q.opacity(0.0), 0.0f);
    EXPECT_FLOAT_EQ(q.opacity(1.0), 1.0f);
    EXPECT_LT(q.opacity(ToastQueue::kToastSeconds - 0.05), 0.5f);
}

TEST(Overlays, AdsAndTheExitDialogAreModal) {
    sdk::resetServices();
    sdk::Services& s = sdk::services();
    EXPECT_FALSE(overlayIsModal(s));
    s.mediation.showBanner(0);
    EXPECT_FALSE(overlayIsModal(s));  // a banner leaves the game playable
    s.mediation.showRewardedVideo(1);
    EXPECT_TRUE(overlayIsModal(s));
    s.advance(s.mediation.watchSeconds() + 0.1);
    EXPECT_FALSE(overlayIsModal(s));
    s.android.callStatic(s.android.utilityClassName(), "showExitDialog");
    EXPECT_TRUE(overlayIsModal(s));
    s.android.dismissExitDialog();

    s.setAdsEnabled(false);
    s.mediation.showInterstitial(0);
    EXPECT_FALSE(overlayIsModal(s));  // ads off: every card is a no-op
    sdk::resetServices();
}

}  // namespace
}  // namespace app
