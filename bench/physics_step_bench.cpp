// Cost of one physics step on level 1 while the autopilot drives it, as the
// scene around it grows: more levels built into the gameplay scene (all but
// the played one inactive, as the game has them) and more static props on
// the played level. The step should cost the same whatever the scene holds
// beyond what is near the car.
//
//   BM_PhysicsStepLevels/N        level 1 with N levels in the scene (copies of the shipped ones)
//   BM_PhysicsStepStaticProps/N   level 1 with N static box props beside the road
//
// step_us is the mean time of PhysicsWorld::step over the driven frames, on
// this thread's CPU clock, so a busy machine's preemption does not count.
// The first step registers every collider of the scene with Bullet (shapes,
// mesh trees, broadphase): first_step_us is that step alone, and
// later_step_us the mean of the steps after it. settling_step_us is the mean
// of the steps after the first up to kSettleSteps, where Bullet left to
// itself would still be moving the new static objects into its tree of
// objects that stand still and tidying that tree (a hundredth of it a step);
// settled_step_us is the mean of the steps after that, what a step costs
// while the game runs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/physics/physics_world.h"
#include "headless/autopilot.h"
#include "headless/host.h"
#include "thread_clock.h"

namespace {

namespace fs = std::filesystem;

using benchclock::threadSeconds;

constexpr double kFrame = 1.0 / 60.0;
constexpr int kFrames = 1500;       // 25 game seconds: start, the first jump and beyond
constexpr long kSettleSteps = 150;  // 3 game seconds

// Forwards to the engine's physics world and times its steps.
class TimedPhysics : public engine::PhysicsHook {
  public:
    explicit TimedPhysics(engine::PhysicsWorld& world) : world_(world) {}
    void step(float dt) override {
        const double t0 = threadSeconds();
        world_.step(dt);
        const double spent = threadSeconds() - t0;
        seconds += spent;
        if (steps == 0)
            first = spent;
        else if (steps < kSettleSteps)
            settling += spent;
        else
            settled += spent;
        ++steps;
    }
    void dispatchTriggers() override { world_.dispatchTriggers(); }

    double seconds = 0.0;
    double first = 0.0;     // the first step's
    double settling = 0.0;  // the steps' after it, to kSettleSteps
    double settled = 0.0;   // the steps' after the first kSettleSteps
    long steps = 0;

  private:
    engine::PhysicsWorld& world_;
};

// A data folder like the shipped one with `levels` levels: the shipped ones
// first, then copies of them in turn.
fs::path dataWithLevels(int levels) {
    const fs::path src(STUNTRUN_ASSETS_DIR);
    const fs::path dir =
        fs::temp_directory_path() /
        ("stuntrun-physics-bench-" + std::to_string(::getpid()) + "-" + std::to_string(levels));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(src))
        if (entry.path().filename() != "levels")
            fs::copy(entry.path(), dir / entry.path().filename(), fs::copy_options::recursive);
    fs::create_directories(dir / "levels");
    int shipped = 0;
    while (fs::exists(src / "levels" / ("level_" + std::to_string(shipped + 1) + ".json")))
        ++shipped;
    for (int n = 1; n <= levels; ++n) {
        const int from = (n - 1) % shipped + 1;
        fs::copy_file(src / "levels" / ("level_" + std::to_string(from) + ".json"),
                      dir / "levels" / ("level_" + std::to_string(n) + ".json"));
    }
    return dir;
}

// Static boxes in rows on both sides of level 1's road, clear of it.
void addProps(engine::Engine& e, int count) {
    engine::GameObject& root = e.createObject("benchProps");
    for (int i = 0; i < count; ++i) {
        engine::GameObject& prop = e.createObject("prop", &root);
        const float side = (i % 2 == 0) ? -1.0f : 1.0f;
        const int row = i / 2;
        prop.transform.setLocalPosition(
            {side * (14.0f + float(row % 8) * 4.0f), 1.0f, float(row / 8) * 6.0f - 20.0f});
        prop.addComponent<engine::BoxCollider>(glm::vec3(2.0f));
    }
}

void stepCost(benchmark::State& state, int levels, int props) {
    const fs::path data = dataWithLevels(levels);
    double seconds = 0.0, firstSeconds = 0.0, settlingSeconds = 0.0, settledSeconds = 0.0;
    long steps = 0, runs = 0, settlingSteps = 0, settledSteps = 0;
    for (auto _ : state) {
        headless::HostOptions options;
        options.assetsDir = data;
        options.memoryPrefs = true;
        options.startScene = 2;
        options.selectedLevel = 1;
        headless::Host host(options);
        engine::Engine& e = host.engine();
        addProps(e, props);
        TimedPhysics timed(e.physics());
        e.setPhysics(&timed);
        headless::AutopilotPlayer player(host);
        for (int i = 0; i < kFrames; ++i) {
            e.frame(kFrame);
            if (player.afterFrame())
                break;
        }
        e.setPhysics(&e.physics());
        seconds += timed.seconds;
        firstSeconds += timed.first;
        settlingSeconds += timed.settling;
        settlingSteps += std::clamp(timed.steps - 1, 0L, kSettleSteps - 1);
        settledSeconds += timed.settled;
        settledSteps += std::max(0L, timed.steps - kSettleSteps);
        steps += timed.steps;
        runs += timed.steps > 0 ? 1 : 0;
    }
    fs::remove_all(data);
    state.counters["step_us"] = steps ? seconds / double(steps) * 1e6 : 0.0;
    state.counters["first_step_us"] = runs ? firstSeconds / double(runs) * 1e6 : 0.0;
    state.counters["later_step_us"] =
        steps > runs ? (seconds - firstSeconds) / double(steps - runs) * 1e6 : 0.0;
    state.counters["settling_step_us"] =
        settlingSteps ? settlingSeconds / double(settlingSteps) * 1e6 : 0.0;
    state.counters["settled_step_us"] =
        settledSteps ? settledSeconds / double(settledSteps) * 1e6 : 0.0;
    state.counters["steps"] = double(steps);
}

void BM_PhysicsStepLevels(benchmark::State& state) {
    stepCost(state, static_cast<int>(state.range(0)), 0);
}
void BM_PhysicsStepStaticProps(benchmark::State& state) {
    stepCost(state, 5, static_cast<int>(state.range(0)));
}

BENCHMARK(BM_PhysicsStepLevels)->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsStepStaticProps)->Arg(0)->Arg(800)->Unit(benchmark::kMillisecond);

}  // namespace
