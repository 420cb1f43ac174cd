/*
 * Pins the rules of a notification that calls its subscribers in the order they were added. Most
 * cases concern changes made while a raise is running: a handler may remove itself, remove a later
 * one, add a new one or clear the whole list. Handlers append names to a shared trace, so one
 * comparison shows both who ran and in what order.
 */
#include "sdk/notification.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using sdk::Notification;
using sdk::SubscriptionId;

class NotificationTest : public ::testing::Test {
  protected:
    // Subscribes a handler that appends `name` to the call trace.
    SubscriptionId add(const std::string& name) {
        // The name is captured by value because the parameter is gone once add returns, while the
        // handler runs later. The trace is reached through this, so the fixture must outlive any
        // raise.
        return event.subscribe([this, name] { trace.push_back(name); });
    }

    Notification event;
    std::vector<std::string> trace;
};

TEST_F(NotificationTest, RaiseCallsHandlersInSubscriptionOrder) {
    add("a");
    add("b");
    add("c");
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "c"}));
    event.raise();
    EXPECT_EQ(trace.size(), 6u);
}

// Subscriptions are told apart by id and not by handler. Two subscriptions give two calls per
// raise, and removing one adds a single call next time: 2 + 1 = 3.
TEST_F(NotificationTest, SameHandlerTwiceIsTwoSubscriptions) {
    int calls = 0;
    const auto handler = [&calls] { ++calls; };
    const SubscriptionId first = event.subscribe(handler);
    const SubscriptionId second = event.subscribe(handler);
    EXPECT_NE(first, second);
    EXPECT_EQ(event.subscriberCount(), 2u);

    event.raise();
    EXPECT_EQ(calls, 2);

    event.unsubscribe(first);
    event.raise();
    EXPECT_EQ(calls, 3);
}

TEST_F(NotificationTest, UnsubscribeRemovesOnlyThatSubscription) {
    add("a");
    const SubscriptionId b = add("b");
    add("c");
    event.unsubscribe(b);
    event.unsubscribe(b);       // already gone
    event.unsubscribe(999999);  // never issued
    EXPECT_EQ(event.subscriberCount(), 2u);
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "c"}));
}

TEST_F(NotificationTest, HandlerUnsubscribingALaterHandlerStopsItInThatRaise) {
    // Declared before the handler and captured by reference, because the victim's id is known only
    // after it subscribes. It is assigned before the raise, so the handler sees the real id.
    SubscriptionId victim = 0;
    event.subscribe([&] {
        trace.push_back("killer");
        event.unsubscribe(victim);
    });
    victim = add("victim");
    add("after");
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"killer", "after"}));
    EXPECT_EQ(event.subscriberCount(), 2u);
}

// Removing the running handler must not make the raise skip the one after it, so "always" appears
// in the first raise too.
TEST_F(NotificationTest, HandlerUnsubscribingItselfRunsOnceAndOthersStillRun) {
    SubscriptionId self = 0;
    self = event.subscribe([&] {
        trace.push_back("once");
        event.unsubscribe(self);
    });
    add("always");
    event.raise();
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"once", "always", "always"}));
}

TEST_F(NotificationTest, HandlerSubscribedDuringRaiseWaitsForTheNextRaise) {
    bool added = false;
    event.subscribe([&] {
        trace.push_back("outer");
        // Without this flag the second raise would subscribe yet another inner handler.
        if (!added) {
            added = true;
            add("inner");
        }
    });
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"outer"}));
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"outer", "outer", "inner"}));
}

// Clearing takes effect within the current raise: "second" was subscribed when the raise began but
// is not called.
TEST_F(NotificationTest, ClearDuringRaiseStopsRemainingHandlers) {
    event.subscribe([&] {
        trace.push_back("first");
        event.clear();
    });
    add("second");
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"first"}));
    EXPECT_EQ(event.subscriberCount(), 0u);
}

TEST_F(NotificationTest, IdsAreNotReusedAfterClear) {
    const SubscriptionId old = add("old");
    event.clear();
    const SubscriptionId fresh = add("fresh");
    EXPECT_NE(old, fresh);
    event.unsubscribe(old);  // must not hit the new subscription
    event.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"fresh"}));
}

// The error comes at subscription, where the mistake is made, rather than at a later raise, where
// calling an empty std::function would throw.
TEST_F(NotificationTest, EmptyHandlerIsRejected) {
    EXPECT_THROW(event.subscribe(std::function<void()>{}), std::invalid_argument);
    EXPECT_EQ(event.subscriberCount(), 0u);
}

}  // namespace
