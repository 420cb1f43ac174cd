// Work split over helper threads: every item done once, whatever the burst,
// also when a burst is asked for from inside one or from two threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/side_by_side.h"

namespace {

using engine::forEachSideBySide;

// Counts how often each item ran.
std::vector<int> runCounted(std::size_t count, int helpers) {
    std::vector<std::atomic<int>> ran(count);
    forEachSideBySide(count, helpers, [&ran](std::size_t i) { ++ran[i]; });
    std::vector<int> out;
    for (const auto& r : ran)
        out.push_back(r.load());
    return out;
}

TEST(SideBySide, EveryItemRunsOnceInBurstsOfAnySize) {
    const struct {
        std::size_t count;
        int helpers;
    } bursts[] = {{0, 3}, {1, 3}, {2, 7}, {100, 0}, {1000, 3}, {5, 7}, {1000, 7}, {7, 1}};
    for (int round = 0; round < 2; ++round)  // the second round finds the helpers started
        for (const auto& b : bursts) {
            SCOPED_TRACE(testing::Message() << b.count << " items, " << b.helpers << " helpers");
            EXPECT_EQ(runCounted(b.count, b.helpers), std::vector<int>(b.count, 1));
        }
}

TEST(SideBySide, ABurstFromInsideABurstOrFromAnotherThreadStillRunsEveryItem) {
    std::vector<std::atomic<int>> inner(8 * 50);
    forEachSideBySide(8, 3, [&inner](std::size_t i) {
        forEachSideBySide(50, 3, [&inner, i](std::size_t j) { ++inner[i * 50 + j]; });
    });
    for (const auto& r : inner)
        EXPECT_EQ(r.load(), 1);

    std::vector<int> a, b;
    std::thread other([&a] { a = runCounted(2000, 4); });
    b = runCounted(2000, 4);
    other.join();
    EXPECT_EQ(a, std::vector<int>(2000, 1));
    EXPECT_EQ(b, std::vector<int>(2000, 1));
}

// Every helper a burst asks for takes part: items that each wait until the
// whole crew is inside at once all get there only if every helper was
// started, also when the earlier, smaller bursts started some of them.
TEST(SideBySide, EveryHelperAskedForIsStartedAndTakesPart) {
    for (int helpers : {1, 3, 7, 12, 12}) {
        SCOPED_TRACE(testing::Message() << helpers << " helpers");
        const auto crew = static_cast<std::size_t>(helpers) + 1;
        std::mutex m;
        std::condition_variable allIn;
        std::size_t inside = 0;
        std::atomic<int> metTheCrew{0};
        forEachSideBySide(crew, helpers, [&](std::size_t) {
            std::unique_lock lock(m);
            ++inside;
            allIn.notify_all();
            // Generous: a thread start takes a fraction of a second at worst.
            if (allIn.wait_for(lock, std::chrono::seconds(30), [&] { return inside == crew; }))
                ++metTheCrew;
        });
        EXPECT_EQ(metTheCrew.load(), helpers + 1);
    }
}

}  // namespace
