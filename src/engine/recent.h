#pragma once
// A record that keeps only the most recent entries: the log, the audio
// events and the service stand-ins' requests would otherwise grow for as
// long as the game runs. What falls out of the window is counted.
//
//   engine::Recent<std::string> urls;      // keeps the last 10,000
//   urls.push_back("https://example.org");
//   urls.total();                           // every entry ever pushed

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

inline constexpr std::size_t kRecentLimit = 10000;

template <class T>
class Recent {
  public:
    using value_type = T;
    using const_iterator = typename std::deque<T>::const_iterator;

    explicit Recent(std::size_t limit = kRecentLimit) : limit_(limit ? limit : 1) {}

    void push_back(T item) {
        items_.push_back(std::move(item));
        if (items_.size() > limit_) {
            items_.pop_front();
            ++dropped_;
        }
    }
    // Forgets everything, the count of dropped entries included.
    void clear() {
        items_.clear();
        dropped_ = 0;
    }
    // Shrinks the window to `limit` at once (at least 1).
    void setLimit(std::size_t limit) {
        limit_ = limit ? limit : 1;
        while (items_.size() > limit_) {
            items_.pop_front();
            ++dropped_;
        }
    }

    std::size_t limit() const { return limit_; }
    std::size_t dropped() const { return dropped_; }
    // Entries ever pushed since the last clear: dropped() + size().
    std::size_t total() const { return dropped_ + items_.size(); }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const T& operator[](std::size_t i) const { return items_[i]; }
    const T& at(std::size_t i) const { return items_.at(i); }
    const T& front() const { return items_.front(); }
    const T& back() const { return items_.back(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    const std::deque<T>& items() const { return items_; }
    // A copy of the window, for code that wants a vector.
    operator std::vector<T>() const { return {items_.begin(), items_.end()}; }

    // The entry with sequence number `n` (0 = the first ever pushed), or
    // null when it was dropped or does not exist yet.
    const T* bySequence(std::size_t n) const {
        return n >= dropped_ && n < total() ? &items_[n - dropped_] : nullptr;
    }

    // Same entries in the same order as any range (a vector in a test).
    template <class Range>
    requires(!std::is_same_v<Range, Recent>) friend bool operator==(const Recent& a,
                                                                    const Range& b) {
        return std::equal(a.begin(), a.end(), std::begin(b), std::end(b));
    }

  private:
    std::deque<T> items_;
    std::size_t dropped_ = 0;
    std::size_t limit_;
};

}  // namespace engine
