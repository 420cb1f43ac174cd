#pragma once
// Work split over a few threads for a one-off burst (a level's files, its
// road's meshes and search trees): each item taken in turn by whichever
// thread is free, the calling thread among them.
//
//   forEachSideBySide(pieces.size(), helperThreads(pieces.size(), 3, 7),
//                     [&](std::size_t i) { sweep(pieces[i]); });

#include <cstddef>
#include <functional>

namespace engine {

// Helper threads worth starting for `units` of work when each thread should
// have at least `perThread` of them: at most `most`, and never more than the
// machine's cores beside the calling thread.
int helperThreads(std::size_t units, std::size_t perThread, int most);

// Calls each(i) once for every i below `count`, on this thread and on
// `helpers` more, and returns when all are done. `each` must not throw.
void forEachSideBySide(std::size_t count, int helpers,
                       const std::function<void(std::size_t)>& each);

}  // namespace engine
