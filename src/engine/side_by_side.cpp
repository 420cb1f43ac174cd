#include "engine/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace engine {

namespace {

// Starting a thread costs tens of microseconds or more on a busy machine;
// the helpers are started once, on first need, and wait for the next burst.
class HelperPool {
  public:
    // False when the pool is busy with another caller's burst, or this is
    // one of its helpers: the caller then does the work alone.
    bool run(std::size_t count, int helpers, const std::function<void(std::size_t)>& each) {
        if (isHelper_ || !busy_.try_lock())
            return false;
        const std::lock_guard burst(busy_, std::adopt_lock);
        {
            const std::lock_guard lock(m_);
            each_ = &each;
            count_ = count;
            next_ = 0;
            done_ = 0;
            seats_ = helpers;
            ++burst_;
        }
        wake_.notify_all();
        // Helpers not started yet join the burst as they come up, so the
        // first ones are at work while the rest are still being started.
        start(helpers);
        take(each, count);
        std::unique_lock lock(m_);
        finished_.wait(lock, [&] { return done_ == count_ && inside_ == 0; });
        each_ = nullptr;
        seats_ = 0;
        return true;
    }

  private:
    // Starts helpers until there are `helpers`, without waiting for them.
    void start(int helpers) {
        int more = 0;
        {
            const std::lock_guard lock(m_);
            more = std::max(helpers - started_, 0);
            started_ += more;
        }
        for (int i = 0; i < more; ++i)
            std::thread([this] { serve(); }).detach();
    }

    // Items in turn until none is left.
    void take(const std::function<void(std::size_t)>& each, std::size_t count) {
        std::size_t finishedHere = 0;
        for (std::size_t i; (i = next_++) < count;) {
            each(i);
            ++finishedHere;
        }
        if (finishedHere == 0)
            return;
        {
            const std::lock_guard lock(m_);
            done_ += finishedHere;
        }
        finished_.notify_all();
    }

    void serve() {
        isHelper_ = true;
        std::uint64_t seen = 0;
        std::unique_lock lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return burst_ != seen && each_ && seats_ > 0; });
            seen = burst_;
            --seats_;
            ++inside_;
            const std::function<void(std::size_t)>& each = *each_;
            const std::size_t count = count_;
            lock.unlock();
            take(each, count);
            lock.lock();
            --inside_;
            if (inside_ == 0)
                finished_.notify_all();
        }
    }

    static thread_local bool isHelper_;
    std::mutex busy_;  // one burst at a time
    std::mutex m_;
    std::condition_variable wake_, finished_;
    int started_ = 0;  // helpers started, or being started
    const std::function<void(std::size_t)>* each_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t done_ = 0;
    int seats_ = 0;   // helpers still to join the burst
    int inside_ = 0;  // helpers working on it
    std::uint64_t burst_ = 0;
};

thread_local bool HelperPool::isHelper_ = false;

// Never destroyed: its helpers wait for work until the process ends, and a
// forked child, which has none of them, still finds a pool to work alone in.
HelperPool& pool() {
    static HelperPool* p = new HelperPool;
    return *p;
}

}  // namespace

int helperThreads(std::size_t units, std::size_t perThread, int most) {
    const std::size_t threads = units / std::max<std::size_t>(perThread, 1);
    if (threads < 2 || most < 1)
        return 0;
    // Read once: the library asks the system every time.
    static const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const std::size_t wanted = std::min<std::size_t>(threads - 1, static_cast<std::size_t>(most));
    return std::clamp(static_cast<int>(wanted), 0, std::max(cores - 1, 0));
}

void forEachSideBySide(std::size_t count, int helpers,
                       const std::function<void(std::size_t)>& each) {
    if (helpers > 0 && count > 1 && pool().run(count, helpers, each))
        return;
    for (std::size_t i = 0; i < count; ++i)
        each(i);
}

}  // namespace engine
