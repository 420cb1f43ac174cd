// A long run of the whole game headless, the way a restless player would use
// it: random button presses, back keys, touches, scene loads and autopilot
// runs, in one process, for a fixed time. It prints its memory as it goes, so
// a leak or an unbounded record shows as a rising line; under the sanitizers
// any report stops it. scripts/soak runs it.
//
//   stuntrun_soak --minutes 30 [--seed N] [--data-dir DIR]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "headless/autopilot.h"
#include "headless/host.h"
#include "scenes/scenes.h"
#include "sdk/services.h"

namespace {

// Takes the second field of statm, the resident pages, and multiplies it by the page size: 25,600
// pages of 4,096 bytes give 100.0 MB. When the file cannot be opened or parsed the answer is 0.
double residentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// frames and errors stay out of total(): a step that only lets time pass adds frames but no
// action.
struct Counts {
    long presses = 0, backs = 0, touches = 0, loads = 0, autopilots = 0, frames = 0, errors = 0;
    long total() const { return presses + backs + touches + loads + autopilots; }
};

// Keeps a reference to the host, which must outlive it. All random choices come from one generator
// seeded once, so adding or reordering a pick changes everything that follows for a given seed.
class Soak {
  public:
    Soak(headless::Host& host, unsigned seed) : host_(host), rng_(seed) {}

    // The division by 10 makes ten equally likely cases: 40% presses, 10% back keys, 20% touches,
    // 10% loads. Case 8 plays a level one time in four (2.5%) and otherwise falls through, leaving
    // 17.5% for plain waiting.
    void step() {
        switch (pick(0, 99) / 10) {
            case 0:
            case 1:
            case 2:
            case 3:
                press();
                break;
            case 4:
                back();
                break;
            case 5:
            case 6:
                touch();
                break;
            case 7:
                load();
                break;
            case 8:
                if (pick(0, 3) == 0) {
                    autopilot();
                    break;
                }
                [[fallthrough]];
            default:
                frames(pick(1, 120));
                break;
        }
    }
    const Counts& counts() const { return counts_; }

  private:
    // Both ends are included and lo must not be above hi, so a caller picking an index passes size
    // - 1 and rules out an empty list first.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // The try sits inside the loop, so a throwing frame costs only itself, and it still counts as
    // a frame. Exceptions from calls made outside a frame, such as a click, are not caught here
    // and end the run in main.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            try {
                host_.frame(1.0 / 60.0);
            } catch (const std::exception& e) {
                // The frame boundary let the engine recover; say so and go on.
                ++counts_.errors;
                std::printf("soak: a frame threw: %s\n", e.what());
            }
            ++counts_.frames;
        }
    }

    // The buttons are gathered afresh each time and the click comes after the loop, so a handler
    // that creates or destroys objects cannot disturb the walk over them, and no pointer is kept
    // across a frame.
    void press() {
        std::vector<engine::Button*> buttons;
        for (engine::GameObject* o : host_.engine().objects())
            if (o->activeInHierarchy() && !o->pendingDestroy())
                if (auto* b = o->getComponent<engine::Button>())
                    if (b->interactable && b->enabled())
                        buttons.push_back(b);
        // With nothing to press no press is counted, but the frames below still run.
        if (!buttons.empty()) {
            buttons[static_cast<std::size_t>(pick(0, static_cast<int>(buttons.size()) - 1))]
                ->click();
            ++counts_.presses;
        }
        frames(pick(1, 30));
    }

    void back() {
        host_.engine().input().pressBack();
        ++counts_.backs;
        frames(pick(1, 20));
    }

    // One finger's whole gesture under the same id: Began, 0 to 20 moves, Ended. A frame follows
    // each phase so the game can see it before the next replaces it, which makes 2 to 22 frames.
    void touch() {
        engine::Device& d = host_.engine().device();
        engine::Touch t;
        t.id = 0;
        t.position = {static_cast<float>(pick(0, d.screenWidth)),
                      static_cast<float>(pick(0, d.screenHeight))};
        t.phase = engine::TouchPhase::Began;
        host_.engine().input().setTouches({t});
        frames(1);
        for (int i = pick(0, 20); i > 0; --i) {
            t.deltaPosition = {static_cast<float>(pick(-40, 40)),
                               static_cast<float>(pick(-40, 40))};
            // The position is not held to the screen: twenty moves of 40 can carry the finger 800
            // units from where it began.
            t.position += t.deltaPosition;
            t.phase = engine::TouchPhase::Moved;
            host_.engine().input().setTouches({t});
            frames(1);
        }
        t.phase = engine::TouchPhase::Ended;
        host_.engine().input().setTouches({t});
        frames(1);
        // Clears the ended touch so that the next step's frames start with no finger down.
        host_.engine().input().setTouches({});
        ++counts_.touches;
    }

    void load() {
        host_.engine().loadScene(pick(0, 2));
        ++counts_.loads;
        frames(pick(1, 60));
    }

    // A level played by the computer, at most three minutes of game.
    void autopilot() {
        engine::Engine& e = host_.engine();
        // Set before the load, so the choice is in place when the scene starts. Levels count from
        // 1, so the upper bound is the size itself.
        e.prefs().setInt("Selected_level", pick(1, static_cast<int>(host_.assets().levels.size())));
        e.loadScene(scenes::kGameplayScene);
        frames(1);
        // If another scene is active after that frame, the run is given up uncounted, before a
        // player is made for it.
        if (e.activeSceneIndex() != scenes::kGameplayScene)
            return;
        ++counts_.autopilots;
        headless::AutopilotPlayer player(host_);
        for (int i = 0; i < 60 * 180; ++i) {
            frames(1);
            if (player.afterFrame())
                break;
        }
    }

    headless::Host& host_;
    std::mt19937 rng_;
    Counts counts_;
};

}  // namespace

// Returns 0 after a full run, even one with frame errors, which are only counted; 1 when an
// exception reaches main; 2 for an unknown option.
int main(int argc, char** argv) {
    double minutes = 1.0;
    unsigned seed = 1;
    std::string dataDir;
    // Options come as name and value pairs, hence the step of 2; the bound keeps argv[i + 1] a
    // real argument.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--minutes")
            minutes = std::atof(argv[i + 1]);
        else if (option == "--seed")
            seed = static_cast<unsigned>(std::atol(argv[i + 1]));
        else if (option == "--data-dir")
            dataDir = argv[i + 1];
        else {
            std::fprintf(stderr, "stuntrun_soak: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (dataDir.empty())
        dataDir =
            (std::filesystem::temp_directory_path() / ("stuntrun-soak-" + std::to_string(getpid())))
                .string();

    headless::HostOptions options;
    options.assetsDir = STUNTRUN_ASSETS_DIR;
    options.dataDir = dataDir;
    options.startScene = 0;
    try {
        headless::Host host(options);
        Soak soak(host, seed);
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const auto end = start + std::chrono::duration<double>(minutes * 60.0);
        auto nextReport = start;
        // A negative firstMB means no report yet. The first report sets it, so the "start" figure
        // is taken after the first step.
        double firstMB = -1.0, peakMB = 0.0;
        // The clock is read only between steps, so a run can pass its end by one step, at worst a
        // whole autopilot level.
        while (Clock::now() < end) {
            soak.step();
            const double mb = residentMB();
            // Sampled once a step: a rise and fall within a step goes unseen.
            peakMB = std::max(peakMB, mb);
            if (Clock::now() >= nextReport) {
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                if (firstMB < 0)
                    firstMB = mb;
                const Counts& c = soak.counts();
                std::printf("soak: %7.0f s  actions %ld  frames %ld  resident %.1f MB\n", seconds,
                            c.total(), c.frames, mb);
                // Output to a file or pipe is buffered; flushing keeps the lines so far if the
                // process is stopped abruptly.
                std::fflush(stdout);
                // Counted from the planned time, not from now, so reports do not drift. If one is
                // due at 30 s and a step ends at 95 s, that step and the next two each print a
                // line.
                nextReport += std::chrono::seconds(30);
            }
        }
        const Counts& c = soak.counts();
        std::printf(
            "soak done: %.1f min, %ld actions (%ld presses, %ld back keys, %ld touches, %ld scene "
            "loads, %ld autopilot runs), %ld frames, %ld frame errors; resident at start %.1f MB, "
            "at end %.1f MB, peak %.1f MB\n",
            minutes, c.total(), c.presses, c.backs, c.touches, c.loads, c.autopilots, c.frames,
            c.errors, firstMB, residentMB(), peakMB);
        // How full the bounded records are (each keeps at most 10,000).
        const sdk::Services& services = sdk::services();
        std::printf(
            "soak records: log %zu (+%zu dropped), audio %zu (+%zu), ads %zu (+%zu), "
            "analytics %zu (+%zu), toasts %zu (+%zu)\n",
            engine::logger().lines().size(), engine::logger().lines().dropped(),
            host.engine().audio().events().size(), host.engine().audio().events().dropped(),
            services.adLog.calls().size(), services.adLog.calls().dropped(),
            services.analytics.eventNames().size(), services.analytics.eventNames().dropped(),
            services.android.toasts().size(), services.android.toasts().dropped());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stuntrun_soak: %s\n", e.what());
        std::filesystem::remove_all(dataDir);
        return 1;
    }
    // The host is already destroyed here, having lived inside the try. A folder given with
    // --data-dir is removed too, not just the default one.
    std::filesystem::remove_all(dataDir);
    return 0;
}
