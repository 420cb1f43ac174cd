#include "app/overlays.h"

#include <gtest/gtest.h>

#include "sdk/services.h"

namespace app {
namespace {

using Record = engine::Recent<std::string>;

// A record that was cleared and then shown `items`.
Record recordOf(std::initializer_list<const char*> items, std::size_t limit = 100) {
    Record r(limit);
    for (const char* item : items)
        r.push_back(item);
    return r;
}

TEST(ToastQueue, ShowsToastsOneAfterAnotherForTheirTime) {
    ToastQueue q;
    Record record;
    q.update(record, 0.0);
    EXPECT_EQ(q.current(), nullptr);

    record = recordOf({"Saved", "Unlocked"});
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
    record = recordOf({"Fresh"});
    q.update(record, 21.0);
    ASSERT_NE(q.current(), nullptr);
    EXPECT_EQ(*q.current(), "Fresh");
}

TEST(ToastQueue, FadesInAndOut) {
    ToastQueue q;
    q.update(recordOf({"Hi"}), 0.0);
    EXPECT_FLOAT_EQ(q.opacity(0.0), 0.0f);
    EXPECT_FLOAT_EQ(q.opacity(1.0), 1.0f);
    EXPECT_LT(q.opacity(ToastQueue::kToastSeconds - 0.05), 0.5f);
}

// The device's notices (a failed save, damaged saved data) queue with the
// game's toasts, and a record whose window moved on is read by its count,
// not its size: a full record still delivers each new toast once.
TEST(ToastQueue, ShowsNoticesAndKeepsUpWithAFullRecord) {
    ToastQueue q;
    Record toasts(2);
    Record notices = recordOf({"Could not save: disk full"});
    q.update(toasts, 0.0, &notices);
    ASSERT_NE(q.current(), nullptr);
    EXPECT_EQ(*q.current(), "Could not save: disk full");

    for (const char* t : {"a", "b", "c"})
        toasts.push_back(t);  // "a" falls out before it is seen
    ASSERT_EQ(toasts.size(), 2u);
    q.update(toasts, 0.1, &notices);
    EXPECT_EQ(q.pending(), 3u);  // the notice, "b", "c"
    toasts.push_back("d");       // size stays 2, but one more came
    q.update(toasts, 0.2, &notices);
    EXPECT_EQ(q.pending(), 4u);
    for (int shown = 1; shown <= 3; ++shown)
        q.update(toasts, shown * ToastQueue::kToastSeconds + 0.01, &notices);
    ASSERT_NE(q.current(), nullptr);
    EXPECT_EQ(*q.current(), "d");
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
