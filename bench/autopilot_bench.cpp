// Game seconds simulated per wall-clock second when the autopilot drives a
// course headless: physics, behaviours and timed sequences every frame, no
// rendering. One iteration is one lap from a freshly built course;
// game_s_per_wall_s times the driving only (not the building).
//
//   BM_AutopilotSampleCourse   the kit's built-in course: road, bends, a ramp jump

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "engine/engine.h"
#include "kit/computer_driver.h"
#include "kit/sample_course.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr double kLapLimit = 300.0;  // game seconds; a lap that takes longer is a failure

// Builds a course into `eng` and answers the autopilot that drives it.
using CourseBuilder = std::function<kit::ComputerDriver*(engine::Engine&)>;

void autopilotLaps(benchmark::State& state, const CourseBuilder& build) {
    double gameSeconds = 0.0, wallSeconds = 0.0;
    int laps = 0, unfinished = 0;
    for (auto _ : state) {
        engine::Engine eng;
        kit::ComputerDriver* driver = build(eng);
        if (!driver) {
            state.SkipWithError("the course has no autopilot");
            return;
        }
        const double startedAt = eng.time().time;
        const auto t0 = std::chrono::steady_clock::now();
        while (!driver->finished() && eng.time().time - startedAt < kLapLimit)
            eng.frame(kFrame);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        gameSeconds += eng.time().time - startedAt;
        ++laps;
        unfinished += driver->finished() ? 0 : 1;
    }
    state.counters["game_s_per_wall_s"] = wallSeconds > 0.0 ? gameSeconds / wallSeconds : 0.0;
    state.counters["lap_game_s"] = laps ? gameSeconds / laps : 0.0;
    state.counters["unfinished_laps"] = unfinished;
}

void BM_AutopilotSampleCourse(benchmark::State& state) {
    autopilotLaps(state,
                  [](engine::Engine& eng) { return kit::buildSampleCourse(eng).driver.get(); });
}

BENCHMARK(BM_AutopilotSampleCourse)->Unit(benchmark::kMillisecond);

}  // namespace
