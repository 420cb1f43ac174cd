// The desktop game in a real window at 1280x720 with vsync off, on the
// DISPLAY or a private Xvfb (Mesa's software renderer when there is no GPU),
// held to two cores: the first two this process may run on, for this thread,
// the renderer's threads it starts and the Xvfb it spawns.
//
//   BM_WindowLevel1Autopilot        frames per second while the autopilot drives level 1,
//                                   the 90th and 99th percentile frame times
//   BM_WindowHeaviestLevelAutopilot the same on the level with the longest track (the most
//                                   road, pillars and scenery to draw)
//   BM_RestartToFirstGameplayFrame  restart press to the first drawn frame of the new scene
//   BM_ProcessStartToFirstMenuFrame `stuntrun` spawned to its first drawn menu frame
//   BM_GamePeakMemory               peak resident memory of `stuntrun` driving level 1,
//                                   started once before (a returning player)
//
// Without a display and without Xvfb each one reports an error and skips.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "app/window.h"
#include "engine/ui.h"
#include "headless/autopilot.h"
#include "headless/host.h"
#include "scenes/assets.h"
#include "support/display.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Restricts the calling thread (and what it starts from now on) to two
// cores; the old mask comes back when the object goes.
class TwoCores {
  public:
    TwoCores() {
        if (sched_getaffinity(0, sizeof old_, &old_) != 0)
            return;
        cpu_set_t two;
        CPU_ZERO(&two);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &old_)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        set_ = sched_setaffinity(0, sizeof two, &two) == 0;
        setenv("LP_NUM_THREADS", "2", 1);  // llvmpipe's render threads
    }
    ~TwoCores() {
        if (set_)
            sched_setaffinity(0, sizeof old_, &old_);
    }
    TwoCores(const TwoCores&) = delete;
    TwoCores& operator=(const TwoCores&) = delete;

  private:
    cpu_set_t old_{};
    bool set_ = false;
};

// The display for every window benchmark, started once on two cores.
bool haveDisplay(benchmark::State& state) {
    static TwoCores cores;
    static testsupport::TestDisplay display;
    static const bool ok = display.ensure();
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // the mixer runs, nothing is heard
    if (!ok)
        state.SkipWithError("no display and no Xvfb");
    return ok;
}

headless::HostOptions levelOne(int level = 1) {
    headless::HostOptions options;
    options.assetsDir = STUNTRUN_ASSETS_DIR;
    options.memoryPrefs = true;
    options.startScene = 2;
    options.selectedLevel = level;
    return options;
}

// The shipped level whose track has the most centreline samples.
int heaviestLevel() {
    const scenes::Assets assets = scenes::loadAssets(STUNTRUN_ASSETS_DIR);
    int best = 1;
    std::size_t most = 0;
    for (const scenes::LevelData& l : assets.levels)
        if (l.track && l.track->samples.size() > most) {
            most = l.track->samples.size();
            best = l.number;
        }
    return best;
}

app::WindowOptions benchWindow() {
    app::WindowOptions w;
    w.width = 1280;
    w.height = 720;
    w.vsync = false;
    return w;
}

bool clickIfShown(engine::Engine& e, const char* name) {
    engine::GameObject* o = e.findNamed(name);
    engine::Button* b = o && o->activeInHierarchy() ? o->getComponent<engine::Button>() : nullptr;
    return b && b->click();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t i =
        std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1)));
    return v[i];
}

// The level as a player sees it with the autopilot at the wheel: the
// cut-scene skipped, then up to 1,500 frames of driving measured (the
// whole course takes about 1,800). Frames run 1/60 s of game time each,
// so every run simulates the same drive whatever the machine.
void autopilotFrames(benchmark::State& state, int level) {
    if (!haveDisplay(state))
        return;
    std::vector<double> frameSeconds;
    for (auto _ : state) {
        headless::Host host(levelOne(level));
        app::GameWindow window(host.engine(), benchWindow());
        if (window.open() != app::kExitOk) {
            state.SkipWithError("the window did not open");
            return;
        }
        headless::AutopilotPlayer player(host);
        bool driving = false;
        for (int i = 0; i < 4000 && frameSeconds.size() < 1500; ++i) {
            if (!window.frame(1.0 / 60.0))
                break;
            if (driving)
                frameSeconds.push_back(window.lastFrameSeconds());
            clickIfShown(host.engine(), "skipbutton");
            if (player.afterFrame())
                break;
            driving = driving || player.result().gameSeconds > 0.0;
        }
    }
    const double median = percentile(frameSeconds, 0.5);
    const double slow = percentile(frameSeconds, 0.9);
    state.counters["median_fps"] = median > 0 ? 1.0 / median : 0.0;
    state.counters["p90_frame_ms"] = slow * 1000.0;
    state.counters["p99_frame_ms"] = percentile(frameSeconds, 0.99) * 1000.0;
    state.counters["frames"] = static_cast<double>(frameSeconds.size());
    state.counters["level"] = level;
}

void BM_WindowLevel1Autopilot(benchmark::State& state) {
    autopilotFrames(state, 1);
}
BENCHMARK(BM_WindowLevel1Autopilot)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WindowHeaviestLevelAutopilot(benchmark::State& state) {
    autopilotFrames(state, heaviestLevel());
}
BENCHMARK(BM_WindowHeaviestLevelAutopilot)->Iterations(1)->Unit(benchmark::kSecond);

// From the press of the pause dialog's RESTART to the swap of the first
// frame that draws the reloaded scene. The game designs no wait into a
// restart, so all of it counts.
void BM_RestartToFirstGameplayFrame(benchmark::State& state) {
    if (!haveDisplay(state))
        return;
    headless::Host host(levelOne());
    engine::Engine& e = host.engine();
    app::GameWindow window(e, benchWindow());
    if (window.open() != app::kExitOk) {
        state.SkipWithError("the window did not open");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        // Into the level and paused, as a player would be.
        for (int i = 0; i < 120; ++i) {
            window.frame(1.0 / 60.0);
            clickIfShown(e, "skipbutton");
        }
        app::pauseGameplay(e);
        for (int i = 0; i < 30 && !e.findNamed("PauseRestartButton"); ++i)
            window.frame(1.0 / 60.0);
        const engine::Ref<engine::GameObject> before(e.findNamed("GamePlayController"));
        const auto t0 = Clock::now();
        if (!clickIfShown(e, "PauseRestartButton")) {
            state.SkipWithError("no RESTART button to press");
            return;
        }
        for (int i = 0; i < 100 && before; ++i)
            window.frame();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (before) {
            state.SkipWithError("the scene was not reloaded");
            return;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    state.counters["median_ms"] = percentile(samples, 0.5) * 1000.0;
    state.counters["worst_ms"] = percentile(samples, 1.0) * 1000.0;
}
BENCHMARK(BM_RestartToFirstGameplayFrame)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A child `stuntrun` with its standard error on a pipe.
struct Child {
    pid_t pid = -1;
    int err = -1;
};

std::optional<Child> spawnGame(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    std::vector<std::string> all = {STUNTRUN_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Child child;
    const int rc = posix_spawn(&child.pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    child.err = fds[0];
    return child;
}

// Reads the child's standard error until `needle` has appeared (true), the
// pipe closes or nothing came for `timeoutMs` (-1: no limit); everything
// read is added to `text`.
bool readUntil(int fd, const std::string& needle, std::string& text, int timeoutMs = 30000) {
    char buf[4096];
    for (;;) {
        if (text.find(needle) != std::string::npos)
            return true;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return text.find(needle) != std::string::npos;
        text.append(buf, static_cast<std::size_t>(n));
    }
}

// Waits for the child; its peak resident memory in MB, or nullopt when it
// failed.
std::optional<double> reap(Child& child, std::string& text) {
    // Drain to the end: a closed pipe would kill the child at its next line.
    readUntil(child.err, "\x01never", text, -1);
    close(child.err);
    int status = 0;
    rusage usage{};
    if (wait4(child.pid, &status, 0, &usage) != child.pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::filesystem::path scratchDir(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("stuntrun_bench_" + std::string(name) + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// The player's start: the process spawned at the splash on a saved-data
// folder, to the first frame of the menu scene drawn. The first run is a
// fresh install; later ones find the saves.
void BM_ProcessStartToFirstMenuFrame(benchmark::State& state) {
    if (!haveDisplay(state))
        return;
    const auto data = scratchDir("start");
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto child = spawnGame({"--frames", "3", "--no-vsync", "--data-dir", data.string()});
        if (!child) {
            state.SkipWithError("stuntrun could not be started");
            break;
        }
        std::string text;
        const bool drawn = readUntil(child->err, "scene 1 first drawn", text);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!reap(*child, text) || !drawn) {
            state.SkipWithError(("stuntrun drew no menu: " + text).c_str());
            break;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    std::filesystem::remove_all(data);
    state.counters["median_ms"] = percentile(samples, 0.5) * 1000.0;
    state.counters["worst_ms"] = percentile(samples, 1.0) * 1000.0;
}
BENCHMARK(BM_ProcessStartToFirstMenuFrame)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The whole game as shipped, `stuntrun --level 1 --autopilot`, in the
// window for 2,400 frames of real time: the cut-scene and a good part of
// the drive, with every system of the game running.
void BM_GamePeakMemory(benchmark::State& state) {
    if (!haveDisplay(state))
        return;
    const auto data = scratchDir("memory");
    // A returning player's start: the game has run once before, so its
    // shader programs (and the driver's own caches) are kept from then.
    if (auto warm = spawnGame(
            {"--level", "1", "--frames", "30", "--no-vsync", "--data-dir", data.string()})) {
        std::string text;
        reap(*warm, text);
    }
    double peak = 0.0;
    for (auto _ : state) {
        auto child = spawnGame({"--level", "1", "--autopilot", "--frames", "2400", "--no-vsync",
                                "--data-dir", data.string()});
        if (!child) {
            state.SkipWithError("stuntrun could not be started");
            break;
        }
        std::string text;
        const std::optional<double> mb = reap(*child, text);
        if (!mb) {
            state.SkipWithError(("stuntrun failed: " + text).c_str());
            break;
        }
        peak = std::max(peak, *mb);
    }
    std::filesystem::remove_all(data);
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_GamePeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
