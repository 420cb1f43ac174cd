// A headless autopilot run of each shipped level, as `stuntrun --headless
// --autopilot --level N` plays it: the gameplay scene with physics, game
// logic and timed sequences, no rendering. Reports game seconds simulated per
// wall-clock second and per second of this thread's CPU time (the figure to
// read on a busy machine, where preemption inflates the wall clock), and the
// process's peak memory. The goal is 1,000 game seconds per second on every
// level.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "headless/autopilot.h"
#include "headless/host.h"
#include "thread_clock.h"

namespace {

double peakMemoryMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

using benchclock::threadSeconds;

void BM_AutopilotShippedLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    double gameSeconds = 0.0, wallSeconds = 0.0, cpuSeconds = 0.0;
    int completed = 0, runs = 0;
    for (auto _ : state) {
        headless::HostOptions options;
        options.assetsDir = STUNTRUN_ASSETS_DIR;
        options.memoryPrefs = true;
        options.startScene = 2;
        options.selectedLevel = level;
        headless::Host host(options);
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadSeconds();
        const headless::AutopilotResult result = headless::playWithAutopilot(host);
        cpuSeconds += threadSeconds() - c0;
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        gameSeconds += host.engine().time().time;
        completed += result.outcome == headless::AutopilotResult::Outcome::Completed ? 1 : 0;
        ++runs;
    }
    state.counters["game_s_per_wall_s"] = wallSeconds > 0.0 ? gameSeconds / wallSeconds : 0.0;
    state.counters["game_s_per_cpu_s"] = cpuSeconds > 0.0 ? gameSeconds / cpuSeconds : 0.0;
    state.counters["game_s"] = runs ? gameSeconds / runs : 0.0;
    state.counters["completed"] = completed;
    state.counters["peak_MB"] = peakMemoryMB();
}

void shippedLevels(benchmark::internal::Benchmark* b) {
    for (int n = 1; std::filesystem::exists(std::filesystem::path(STUNTRUN_ASSETS_DIR) / "levels" /
                                            ("level_" + std::to_string(n) + ".json"));
         ++n)
        b->Arg(n);
}

BENCHMARK(BM_AutopilotShippedLevel)->Apply(shippedLevels)->Unit(benchmark::kMillisecond);

// What such a run does before its first frame: every data file read and
// checked, the level's road swept and its gameplay scene built. After the
// first round the helper threads are up and the loops' points remembered,
// which a new process still has to do (bench/vs-peer times it all).
void BM_HeadlessLevelStart(benchmark::State& state) {
    for (auto _ : state) {
        headless::HostOptions options;
        options.assetsDir = STUNTRUN_ASSETS_DIR;
        options.memoryPrefs = true;
        options.startScene = 2;
        options.selectedLevel = static_cast<int>(state.range(0));
        const auto t0 = std::chrono::steady_clock::now();
        auto host = std::make_unique<headless::Host>(options);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(host.get());
    }
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_HeadlessLevelStart)
    ->Arg(1)
    ->Arg(12)
    ->Arg(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
