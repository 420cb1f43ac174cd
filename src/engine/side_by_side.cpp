#include "engine/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace engine {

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
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < count;)
            each(i);
    };
    std::vector<std::jthread> pool;
    for (int h = 0; h < helpers; ++h)
        pool.emplace_back(work);
    work();
}

}  // namespace engine
