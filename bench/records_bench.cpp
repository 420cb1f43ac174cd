// The cost of the ghost of the best run:
//
//   BM_GhostRecordingPerStep     one physics step's sample of the car (goal: under 20 us)
//   BM_GhostPlacementPerFrame    placing the ghost at the level's clock, once a frame
//   BM_RenderListWithGhost       gathering a frame's render list of level 2, ghost shown
//   BM_RenderListWithoutGhost    the same frame without it; the gap to the one above
//                                plus the placement is the ghost's share of the CPU's
//                                work per frame (goal: under 0.2 ms)
//   BM_WindowFrameWithGhost      a whole window frame (engine, 3D, UI, swap) of the
//   BM_WindowFrameWithoutGhost   same scene with and without the ghost, on the DISPLAY
//                                or a private Xvfb; skipped without one
//   BM_GhostSave                 a 60-second ghost written whole (fsync and rename)

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/render_list.h"
#include "app/window.h"
#include "engine/ui.h"
#include "game/gameplay/game_play_script_handler.h"
#include "game/records/ghost.h"
#include "game/records/run_records.h"
#include "headless/host.h"
#include "support/display.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kRunSteps = 3000;  // a 60-second run

records::GhostRun straightRun(int level, int steps) {
    records::GhostRun run;
    run.level = level;
    for (int i = 0; i < steps; ++i) {
        const float t = static_cast<float>(i) * run.stepSeconds;
        run.samples.push_back({{std::sin(t) * 2.0f, 0.6f, 10.0f + 18.0f * t},
                               glm::angleAxis(0.1f * std::sin(t), glm::vec3(0, 1, 0))});
    }
    run.drivingSeconds = static_cast<float>(steps) * run.stepSeconds;
    return run;
}

// Level 2 in memory, a ghost 10 m ahead stored before its first frame, the
// intro skipped and the engine started: the car is recording.
struct Level2 {
    std::unique_ptr<headless::Host> host;
    RunRecords* records = nullptr;

    Level2() {
        headless::HostOptions o;
        o.assetsDir = STUNTRUN_ASSETS_DIR;
        o.memoryPrefs = true;
        o.startScene = 2;
        o.selectedLevel = 2;
        host = std::make_unique<headless::Host>(o);
        records::ghostStore().save(straightRun(2, kRunSteps), nullptr);
        engine::Engine& e = host->engine();
        e.frame(kFrame);
        click("skipbutton");
        for (int i = 0; i < 200 && !shown("engineButton"); ++i)
            e.frame(kFrame);
        click("engineButton");
        e.frame(kFrame);
        records = e.findObjectOfType<RunRecords>();
    }
    bool shown(const char* name) const {
        engine::GameObject* o = host->engine().findNamed(name);
        return o && o->activeInHierarchy();
    }
    void click(const char* name) {
        engine::GameObject* o = host->engine().findNamed(name);
        if (engine::Button* b = o ? o->getComponent<engine::Button>() : nullptr)
            b->click();
    }
    bool ready(benchmark::State& state) const {
        if (!records || !records->shownGhost()) {
            state.SkipWithError("level 2 did not start with its ghost");
            return false;
        }
        return true;
    }
};

void BM_GhostRecordingPerStep(benchmark::State& state) {
    Level2 level;
    if (!level.ready(state))
        return;
    int steps = 0;
    for (auto _ : state) {
        level.records->fixedUpdate();
        if (++steps == kRunSteps) {
            state.PauseTiming();
            level.records->awake();  // a new run's recording
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.counters["samples_kept"] = static_cast<double>(level.records->recording().size());
}
BENCHMARK(BM_GhostRecordingPerStep);

void BM_GhostPlacementPerFrame(benchmark::State& state) {
    Level2 level;
    if (!level.ready(state))
        return;
    for (auto _ : state)
        level.records->lateUpdate();
}
BENCHMARK(BM_GhostPlacementPerFrame);

void renderList(benchmark::State& state, bool ghost) {
    Level2 level;
    if (!level.ready(state))
        return;
    if (!ghost)
        level.records->shownGhost()->setActive(false);
    app::RenderList list;
    for (auto _ : state) {
        list.clear();
        app::gatherRenderList(level.host->engine(), glm::vec3(0, 1, 0), list);
        benchmark::DoNotOptimize(list.instanceCount);
    }
    state.counters["instances"] = list.instanceCount;
}
void BM_RenderListWithGhost(benchmark::State& state) {
    renderList(state, true);
}
void BM_RenderListWithoutGhost(benchmark::State& state) {
    renderList(state, false);
}
BENCHMARK(BM_RenderListWithGhost)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderListWithoutGhost)->Unit(benchmark::kMicrosecond);

void windowFrames(benchmark::State& state, bool ghost) {
    static testsupport::TestDisplay display;
    static const bool haveDisplay = display.ensure();
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!haveDisplay) {
        state.SkipWithError("no display and no Xvfb");
        return;
    }
    Level2 level;
    if (!level.ready(state))
        return;
    app::WindowOptions w;
    w.vsync = false;
    app::GameWindow window(level.host->engine(), w);
    if (window.open() != app::kExitOk) {
        state.SkipWithError("the window did not open");
        return;
    }
    if (!ghost)
        level.records->shownGhost()->setActive(false);
    // The car held at the start, so every frame draws the same scene.
    level.host->engine().time().timeScale = 1e-5f;
    for (int i = 0; i < 10; ++i)
        window.frame(kFrame);
    for (auto _ : state) {
        window.frame(kFrame);
        state.SetIterationTime(window.lastFrameSeconds());
    }
}
void BM_WindowFrameWithGhost(benchmark::State& state) {
    windowFrames(state, true);
}
void BM_WindowFrameWithoutGhost(benchmark::State& state) {
    windowFrames(state, false);
}
BENCHMARK(BM_WindowFrameWithGhost)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFrameWithoutGhost)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_GhostSave(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("stuntrun_ghost_bench_" + std::to_string(::getpid()));
    const records::GhostRun run = straightRun(1, kRunSteps);
    std::string error;
    for (auto _ : state)
        if (!records::writeGhostFile(dir / "level_1.ghost", run, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(dir / "level_1.ghost"));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GhostSave)->Unit(benchmark::kMillisecond);

}  // namespace
