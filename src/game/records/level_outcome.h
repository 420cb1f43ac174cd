#pragma once
// The end of a run, raised once by the gameplay controller's outcome flows
// (completion or failure, whichever comes first). The autopilot, the records
// and any screen that wants to know how a run ended subscribe here instead
// of watching the dialogs.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace records {

struct LevelOutcome {
    int level = 0;              // level number, counting from 1
    bool completed = false;     // false: the level was failed
    double drivingSeconds = 0;  // game time from the engine start to the finish line
    int falls = 0;              // falls off the track in this run
};

// A typed multicast event whose subscriptions end with their owner: a
// Subscription unsubscribes when it is destroyed or reset, and outliving
// the event does no harm.
template <class... Args>
class Event {
    struct Entry {
        std::uint64_t id;
        std::function<void(Args...)> handler;
        bool active = true;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
        std::uint64_t nextId = 1;
    };

  public:
    class Subscription {
      public:
        Subscription() = default;
        Subscription(Subscription&& o) noexcept : state_(std::move(o.state_)), id_(o.id_) {
            o.id_ = 0;
        }
        Subscription& operator=(Subscription&& o) noexcept {
            if (this != &o) {
                reset();
                state_ = std::move(o.state_);
                id_ = o.id_;
                o.id_ = 0;
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }

        void reset() {
            if (auto s = state_.lock()) {
                auto& list = s->entries;
                for (auto it = list.begin(); it != list.end(); ++it)
                    if ((*it)->id == id_) {
                        (*it)->active = false;
                        list.erase(it);
                        break;
                    }
            }
            state_.reset();
            id_ = 0;
        }
        bool active() const { return id_ != 0 && !state_.expired(); }

      private:
        friend class Event;
        Subscription(std::weak_ptr<State> s, std::uint64_t id) : state_(std::move(s)), id_(id) {}
        std::weak_ptr<State> state_;
        std::uint64_t id_ = 0;
    };

    Event() : state_(std::make_shared<State>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Keep the answer for as long as the handler may run.
    [[nodiscard]] Subscription subscribe(std::function<void(Args...)> handler) {
        auto entry = std::make_shared<Entry>(Entry{state_->nextId++, std::move(handler)});
        state_->entries.push_back(entry);
        return Subscription(state_, entry->id);
    }

    // Calls the handlers subscribed when the raise starts, in subscription
    // order, skipping any that end meanwhile.
    void raise(Args... args) {
        const auto snapshot = state_->entries;
        for (const auto& e : snapshot)
            if (e->active)
                e->handler(args...);
    }

    std::size_t subscriberCount() const { return state_->entries.size(); }
    // Drops every subscription (a new process starts with none).
    void clear() {
        for (const auto& e : state_->entries)
            e->active = false;
        state_->entries.clear();
    }

  private:
    std::shared_ptr<State> state_;
};

using OutcomeEvent = Event<const LevelOutcome&>;

// The process-wide outcome event.
OutcomeEvent& levelOutcomes();

}  // namespace records
