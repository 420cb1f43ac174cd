#pragma once
// A no-argument multicast event in the style of a C# event: the stand-in SDKs
// use it to report asynchronous results (video watched, initialisation done).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sdk {

using SubscriptionId = std::uint64_t;

class Notification {
  public:
    Notification() = default;
    ~Notification();
    // Subscriptions belong to one event; a copy would silently split them.
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    // Ids start at 1 and are never reused, even after clear(). An empty
    // handler throws std::invalid_argument.
    SubscriptionId subscribe(std::function<void()> handler);
    void unsubscribe(SubscriptionId id);
    // Calls the handlers subscribed when raise() starts, in subscription
    // order, skipping any unsubscribed meanwhile. A throwing handler stops
    // the raise and the exception propagates.
    void raise();
    std::size_t subscriberCount() const { return entries_.size(); }
    void clear();

  private:
    struct Entry {
        SubscriptionId id;
        std::function<void()> handler;
        bool active = true;
    };
    // Shared so a raise in progress keeps handlers alive that unsubscribe.
    std::vector<std::shared_ptr<Entry>> entries_;
    SubscriptionId nextId_ = 1;
};

}  // namespace sdk
