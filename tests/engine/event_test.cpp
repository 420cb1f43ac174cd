/*
 * Exercises engine::Event and the Subscription handle it returns: call order, the ways a
 * subscription ends, and what happens when a handler changes the event while it is being raised.
 * Most handlers come from the fixture's add() and append a name to one shared trace, which is then
 * compared with the expected calls. Each handle has to be kept in a variable, because a handler
 * stops being called once its Subscription is destroyed.
 */
#include "engine/event.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using engine::Event;
using engine::Subscription;

class EventTest : public ::testing::Test {
  protected:
    // Subscribes a handler that appends `name` to the call trace.
    Subscription add(const std::string& name) {
        return event.subscribe([this, name] { trace.push_back(name); });
    }

    // Declared before the event and so destroyed after it; the handlers reach it through the
    // captured fixture pointer.
    std::vector<std::string> trace;
    Event<> event;
};

TEST_F(EventTest, RaiseCallsHandlersInSubscriptionOrder) {
    Subscription a = add("a"), b = add("b"), c = add("c");
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "c"}));
    event.raise();
    EXPECT_EQ(trace.size(), 6u);
}

TEST_F(EventTest, ArgumentsReachEveryHandler) {
    Event<int, const std::string&> typed;
    std::vector<std::string> seen;
    Subscription one = typed.subscribe(
        [&](int n, const std::string& s) { seen.push_back("one " + std::to_string(n) + s); });
    Subscription two = typed.subscribe(
        [&](int n, const std::string& s) { seen.push_back("two " + std::to_string(n) + s); });
    typed.raise(3, "x");
    EXPECT_EQ(seen, (std::vector<std::string>{"one 3x", "two 3x"}));
}

TEST_F(EventTest, SameHandlerTwiceIsTwoSubscriptions) {
    int calls = 0;
    const auto handler = [&calls] { ++calls; };
    Subscription first = event.subscribe(handler);
    Subscription second = event.subscribe(handler);
    EXPECT_EQ(event.subscriberCount(), 2u);

    event.raise();
    EXPECT_EQ(calls, 2);

    // Ends one of the two registrations of the same handler, so the next raise adds a single call:
    // 2 + 1 = 3.
    first.reset();
    event.raise();
    EXPECT_EQ(calls, 3);
}

// A subscription ends when its owner goes, when it is reset and when another
// is moved into it; a moved one carries on in its new home.
TEST_F(EventTest, ASubscriptionEndsWithItsOwner) {
    Subscription a = add("a");
    {
        // Ends with this block, so only the raise inside the block reaches it.
        Subscription scoped = add("scoped");
        event.raise();
    }
    Subscription b = add("b");
    b.reset();
    b.reset();  // already ended
    EXPECT_FALSE(b.active());

    Subscription moved = std::move(a);
    EXPECT_FALSE(a.active());  // a moved-from subscription is empty
    EXPECT_TRUE(moved.active());
    Subscription replaced = add("replaced");
    // Move assignment ends the subscription held until now, so "replaced" is not called by the
    // raise below.
    replaced = add("replacement");
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "scoped", "a", "replacement"}));
    // What is left is a's handler, now held by moved, and the replacement.
    EXPECT_EQ(event.subscriberCount(), 2u);
}

// An owner that subscribes again on every enable keeps one live subscription.
TEST_F(EventTest, ResubscribingIntoTheSameMemberKeepsOne) {
    Subscription member;
    // Each assignment ends the visit before it, so after six rounds only the handler of visit 5 is
    // left.
    for (int visit = 0; visit < 6; ++visit)
        member = add("visit " + std::to_string(visit));
    EXPECT_EQ(event.subscriberCount(), 1u);
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"visit 5"}));
}

TEST_F(EventTest, HandlerEndingALaterSubscriptionStopsItInThatRaise) {
    // Declared first so that killer's lambda can refer to it, but filled after killer subscribes,
    // which puts the victim later in the call order than the handler that ends it.
    Subscription victim;
    Subscription killer = event.subscribe([&] {
        trace.push_back("killer");
        victim.reset();
    });
    victim = add("victim");
    Subscription after = add("after");
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"killer", "after"}));
    EXPECT_EQ(event.subscriberCount(), 2u);
}

TEST_F(EventTest, HandlerEndingItselfRunsOnceAndOthersStillRun) {
    // Starts empty so that the handler can capture the very handle that will hold it.
    Subscription self;
    self = event.subscribe([&] {
        trace.push_back("once");
        self.reset();
    });
    Subscription always = add("always");
    event.raise();
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"once", "always", "always"}));
}

TEST_F(EventTest, HandlerSubscribedDuringRaiseWaitsForTheNextRaise) {
    // Lets the outer handler subscribe on its first call only. The new handler joins while the
    // raise is under way and is first called by the second raise, after outer.
    std::optional<Subscription> inner;
    Subscription outer = event.subscribe([&] {
        trace.push_back("outer");
        if (!inner)
            inner = add("inner");
    });
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"outer"}));
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"outer", "outer", "inner"}));
}

TEST_F(EventTest, ClearDuringRaiseStopsRemainingHandlers) {
    Subscription first = event.subscribe([&] {
        trace.push_back("first");
        // Drops second before its turn comes, although its handle is still held.
        event.clear();
    });
    Subscription second = add("second");
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"first"}));
    EXPECT_EQ(event.subscriberCount(), 0u);
}

TEST_F(EventTest, EndingAClearedSubscriptionLeavesNewOnesAlone) {
    Subscription old = add("old");
    event.clear();
    // Cleared from the event's side, the handle reads as inactive without having been reset.
    EXPECT_FALSE(old.active());
    Subscription fresh = add("fresh");
    old.reset();  // must not hit the new subscription
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"fresh"}));
}

// Either side may go first.
TEST_F(EventTest, ASubscriptionOutlivingItsEventEndsQuietly) {
    Subscription survivor;
    {
        // Held by pointer so that one of its own handlers can destroy it.
        auto shortLived = std::make_unique<Event<>>();
        Subscription destroyer = shortLived->subscribe([&] { shortLived.reset(); });
        survivor = shortLived->subscribe([&] { trace.push_back("late"); });
        shortLived->raise();  // destroys the event mid-raise: "late" is not reached
    }
    EXPECT_FALSE(survivor.active());
    survivor.reset();
    EXPECT_TRUE(trace.empty());
}

TEST_F(EventTest, EmptyHandlerIsRejected) {
    // The refused handler leaves no entry behind, so the count stays at 0.
    EXPECT_THROW((void)event.subscribe(std::function<void()>{}), std::invalid_argument);
    EXPECT_EQ(event.subscriberCount(), 0u);
}

}  // namespace
