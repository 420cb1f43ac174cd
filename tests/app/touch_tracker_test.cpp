/*
 * Feeds press, move and release events to the tracker and checks what each frame() call then
 * reports. A call to frame() also advances the state: deltas restart, a new touch stops being
 * Began, and an ended one is dropped. The number and place of those calls therefore matter, even
 * where the result is ignored.
 */
#include "app/touch_tracker.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using engine::TouchPhase;

TEST(TouchTracker, MousePressMoveHoldReleaseGivesPhasesAndDeltas) {
    TouchTracker t;
    const auto key = TouchTracker::kMouseKey;
    t.press(key, {100, 200});
    auto touches = t.frame();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(touches[0].id, 0);
    EXPECT_EQ(touches[0].position, glm::vec2(100, 200));
    EXPECT_EQ(touches[0].deltaPosition, glm::vec2(0, 0));

    // Two motion events in one frame add up to one delta.
    t.move(key, {110, 195});
    t.move(key, {130, 190});
    touches = t.frame();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, TouchPhase::Moved);
    // Measured from the last reported position: 130 - 100 and 190 - 200.
    EXPECT_EQ(touches[0].deltaPosition, glm::vec2(30, -10));

    touches = t.frame();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, TouchPhase::Stationary);
    EXPECT_EQ(touches[0].deltaPosition, glm::vec2(0, 0));

    // The release carries its own position, so the last 5 units of travel still show up in the
    // Ended delta.
    t.release(key, {135, 190});
    touches = t.frame();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, TouchPhase::Ended);
    EXPECT_EQ(touches[0].deltaPosition, glm::vec2(5, 0));

    EXPECT_TRUE(t.frame().empty());
}

TEST(TouchTracker, TapWithinOneFrameBeginsThenEndsNextFrame) {
    TouchTracker t;
    t.press(7, {5, 5});
    // Both events arrive before any frame, so Ended is held back one frame to let Began be seen.
    t.release(7, {5, 5});
    auto touches = t.frame();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, TouchPhase::Began);
    touches = t.frame();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, TouchPhase::Ended);
    EXPECT_TRUE(t.frame().empty());
}

TEST(TouchTracker, FingersTakeTheLowestFreeIds) {
    TouchTracker t;
    t.press(1001, {0, 0});
    t.press(1002, {10, 0});
    // Moves both fingers past Began. Without it, the release below would count as a tap and report
    // Began first.
    t.frame();
    t.release(1001, {0, 0});
    // Until its Ended is reported, id 0 is still taken.
    t.press(1003, {20, 0});
    auto touches = t.frame();
    ASSERT_EQ(touches.size(), 3u);
    EXPECT_EQ(touches[0].id, 0);
    EXPECT_EQ(touches[0].phase, TouchPhase::Ended);
    EXPECT_EQ(touches[1].id, 1);
    EXPECT_EQ(touches[1].phase, TouchPhase::Stationary);
    EXPECT_EQ(touches[2].id, 2);
    EXPECT_EQ(touches[2].phase, TouchPhase::Began);

    t.press(1004, {30, 0});
    touches = t.frame();
    ASSERT_EQ(touches.size(), 3u);
    // The list follows press order, not id order, so the newest finger comes last even with id 0.
    EXPECT_EQ(touches[2].id, 0);  // freed by the finger that ended
}

TEST(TouchTracker, UnknownKeysAndReleaseAll) {
    TouchTracker t;
    // A key that was never pressed is ignored and creates no touch.
    t.move(5, {1, 1});
    t.release(5, {1, 1});
    EXPECT_TRUE(t.frame().empty());

    t.press(1, {0, 0});
    t.press(2, {0, 0});
    t.frame();
    t.releaseAll();
    // Pointers vanish at once, while the Ended reports wait for the next frame().
    EXPECT_TRUE(t.pointers().empty());
    const auto touches = t.frame();
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].phase, TouchPhase::Ended);
    EXPECT_EQ(touches[1].phase, TouchPhase::Ended);
}

}  // namespace
}  // namespace app
