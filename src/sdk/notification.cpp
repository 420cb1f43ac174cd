#include "sdk/notification.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace sdk {

Notification::~Notification() {
    // A handler that destroys the owner mid-raise must not reach later handlers.
    clear();
}

SubscriptionId Notification::subscribe(std::function<void()> handler) {
    if (!handler) {
        throw std::invalid_argument("Notification::subscribe: empty handler");
    }
    const SubscriptionId id = nextId_++;
    entries_.push_back(std::make_shared<Entry>(Entry{id, std::move(handler)}));
    return id;
}

void Notification::unsubscribe(SubscriptionId id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [id](const auto& entry) { return entry->id == id; });
    if (it == entries_.end()) {
        return;
    }
    (*it)->active = false;
    entries_.erase(it);
}

void Notification::raise() {
    // Iterate a snapshot: handlers may change entries_ while we run.
    const auto snapshot = entries_;
    for (const auto& entry : snapshot) {
        if (entry->active) {
            entry->handler();
        }
    }
}

void Notification::clear() {
    for (const auto& entry : entries_) {
        entry->active = false;
    }
    entries_.clear();
}

}  // namespace sdk
