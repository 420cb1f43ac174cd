#pragma once
// Events and the subscriptions that end with their owner.
//
// An Event<Args...> calls its handlers in subscription order. subscribe()
// answers a Subscription: keep it as a member of the subscriber and the
// handler lives exactly as long as the subscriber does (its destructor, a
// reset() or a move-assignment ends it). Nothing piles up across scene
// loads and nothing calls into a destroyed behaviour.
//
//   class Menu : public engine::Behaviour {
//       void onEnable() override { shown_ = ads.shown.subscribe([this] { pay(); }); }
//       void onDisable() override { shown_.reset(); }
//       engine::Subscription shown_;
//   };
//
// Either side may go first: a subscription that outlives its event ends
// quietly, and an event cleared or destroyed mid-raise reaches no further
// handler. Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace engine {

// Ends one subscription when it goes, or on reset(). Move-only; an empty
// (default) subscription ends nothing.
class [[nodiscard]] Subscription {
  public:
    Subscription() = default;
    // `end` is called once, when the subscription ends. `live`, when given,
    // reads false once the other side has ended it (a cleared or destroyed
    // event).
    explicit Subscription(std::function<void()> end, std::weak_ptr<const bool> live = {})
        : end_(std::move(end)), live_(std::move(live)), watched_(!live_.expired()) {}
    ~Subscription() { reset(); }
    Subscription(Subscription&& other) noexcept
        : end_(std::exchange(other.end_, nullptr)),
          live_(std::move(other.live_)),
          watched_(std::exchange(other.watched_, false)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, nullptr);
            live_ = std::move(other.live_);
            watched_ = std::exchange(other.watched_, false);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // Ends the subscription now; later calls do nothing.
    void reset() {
        live_.reset();
        watched_ = false;
        if (auto end = std::exchange(end_, nullptr))
            end();
    }
    // True until reset or moved from, and while the other side still holds it.
    bool active() const {
        if (!end_)
            return false;
        if (!watched_)
            return true;
        const auto live = live_.lock();
        return live && *live;
    }

  private:
    std::function<void()> end_;
    std::weak_ptr<const bool> live_;
    bool watched_ = false;
};

template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    Event() : state_(std::make_shared<State>()) {}
    // A handler that destroys the event's owner mid-raise must not reach
    // later handlers.
    ~Event() { clear(); }
    // Subscriptions belong to one event; a copy would silently split them.
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // An empty handler throws std::invalid_argument.
    Subscription subscribe(Handler handler) {
        if (!handler)
            throw std::invalid_argument("Event::subscribe: empty handler");
        auto entry = std::make_shared<Entry>(Entry{std::move(handler)});
        state_->entries.push_back(entry);
        std::weak_ptr<State> state = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription(
            [state, weakEntry] {
                auto s = state.lock();
                auto e = weakEntry.lock();
                if (!s || !e)
                    return;
                e->active = false;
                std::erase(s->entries, e);
            },
            std::shared_ptr<const bool>(entry, &entry->active));
    }

    // Calls the handlers subscribed when raise() starts, in subscription
    // order, skipping any ended meanwhile. A throwing handler stops the
    // raise and the exception propagates.
    void raise(Args... args) {
        const auto snapshot = state_->entries;
        for (const auto& entry : snapshot)
            if (entry->active)
                entry->handler(args...);
    }

    std::size_t subscriberCount() const { return state_->entries.size(); }

    // Ends every subscription; their owners' later resets do nothing.
    void clear() {
        for (const auto& entry : state_->entries)
            entry->active = false;
        state_->entries.clear();
    }

  private:
    struct Entry {
        Handler handler;
        bool active = true;
    };
    struct State {
        // Shared so a raise in progress keeps handlers alive that end.
        std::vector<std::shared_ptr<Entry>> entries;
    };
    std::shared_ptr<State> state_;
};

}  // namespace engine
