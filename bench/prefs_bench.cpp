// Cost of one durable preferences write.
//
// The store lives in a fresh folder under std::filesystem::temp_directory_path()
// (honours TMPDIR): point TMPDIR at the disk the game saves to, since a tmpfs
// makes fsync free and the numbers meaningless. Times are wall-clock
// (UseRealTime): the cost is mostly waiting for fsync, not CPU.
//
//   BM_DurablePrefWrite       what the game does (WAL, synchronous=FULL)
//   BM_PrefWriteSyncNormal    WAL, synchronous=NORMAL, for comparison only

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/prefs/preferences.h"
#include "engine/prefs/prefs_internal.h"

namespace {

namespace fs = std::filesystem;
using engine::prefs_detail::Synchronous;

void writeLoop(benchmark::State& state, Synchronous sync) {
    const fs::path dir =
        fs::temp_directory_path() / ("stuntrun-prefs-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    {
        auto opened =
            engine::prefs_detail::openSqlitePreferencesWith((dir / "prefs.sqlite").string(), sync);
        int i = 0;
        for (auto _ : state) {
            opened.store->setInt("bench.counter", ++i);
        }
        benchmark::DoNotOptimize(opened.store->getInt("bench.counter"));
    }
    fs::remove_all(dir);
}

void BM_DurablePrefWrite(benchmark::State& state) {
    writeLoop(state, Synchronous::Full);
}
void BM_PrefWriteSyncNormal(benchmark::State& state) {
    writeLoop(state, Synchronous::Normal);
}

BENCHMARK(BM_DurablePrefWrite)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PrefWriteSyncNormal)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
