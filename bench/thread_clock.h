#pragma once
// This thread's CPU time: what a benchmark reads on a busy machine, where
// preemption inflates the wall clock.

#include <time.h>

namespace benchclock {

inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace benchclock
