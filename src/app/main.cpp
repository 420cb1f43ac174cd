// Stunt Run's command line: the game, or a scripted headless run for QA.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "app/window_module.h"
#include "game/settings/game_settings.h"
#include "headless/assets_dir.h"
#include "headless/autopilot.h"
#include "headless/host.h"
#include "headless/runner.h"
#include "scenes/scenes.h"
#include "stuntrun_version.h"

namespace {

constexpr double kIdleSeconds = 5.0;
constexpr double kFrameRate = 60.0;
constexpr int kExitUsage = 2;  // the command line is wrong

// The game threw out of a frame; the engine saved what was written before.
int reportGameError(const std::exception& e) {
    std::cerr << "stuntrun: the game stopped on an error: " << e.what() << '\n';
    return app::kExitGameError;
}

// A headless start without a script: a smoke run of a few seconds.
int runIdle(const headless::HostOptions& options) {
    try {
        headless::Host host(options);
        const long frames = static_cast<long>(kIdleSeconds * kFrameRate);
        for (long i = 0; i < frames && !host.engine().device().quitRequested(); ++i)
            host.frame(1.0 / kFrameRate);
        std::cout << "ran " << host.engine().frameCount() << " frames headless\n";
        return 0;
    } catch (const headless::HostError& e) {
        std::cerr << "stuntrun: cannot start the game: " << e.what() << '\n';
        return headless::kExitBadScript;
    } catch (const std::exception& e) {
        return reportGameError(e);
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// Ends the process at once with `code`, once standard output is out. For a
// run whose saves stay in memory: once the outcome is printed nothing of it
// is left to keep, and the teardown of every level's scene only frees memory
// the process gives back as it ends. Sanitized builds tear down as usual, so
// that the leak check still covers the scene.
[[noreturn]] void endWithoutTeardown(int code) {
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}
#endif

// Plays the level of `options` to its outcome with the autopilot; exit 0 on
// completion.
int runAutopilot(const headless::HostOptions& options) {
    try {
        headless::Host host(options);
        const headless::AutopilotResult result = headless::playWithAutopilot(host);
        std::cout << headless::describe(result) << '\n';
        const int code = result.outcome == headless::AutopilotResult::Outcome::Completed ? 0 : 1;
#if !defined(__SANITIZE_ADDRESS__)
        if (options.memoryPrefs)
            endWithoutTeardown(code);
#endif
        return code;
    } catch (const headless::HostError& e) {
        std::cerr << "stuntrun: cannot start the game: " << e.what() << '\n';
        return headless::kExitBadScript;
    } catch (const std::exception& e) {
        return reportGameError(e);
    }
}

// The game in a window. Without a display it says so and plays the headless
// demo scenario instead, so `scripts/play` always shows something.
// With a script, the scenario runs first (deterministic, as headless) and the
// window then shows where it left the game, e.g. for a --screenshot.
int runWindow(const headless::HostOptions& options, app::WindowOptions window,
              const std::string& assets, const std::string& script, bool autopilot,
              bool storedWindow) {
    int code = app::kExitNoDisplay;
    try {
        // SDL's video and the OpenGL driver take longer to start than the
        // game takes to load (on Mesa's software rasteriser most of all): the
        // video starts first, before the game's threads (startVideoEarly says
        // why), then the driver loads here while the game loads on a thread
        // of its own.
        app::WindowModule module;
        module.startVideo();
        std::optional<headless::Host> loaded;
        std::exception_ptr failed;
        {
            std::jthread loader([&] {
                try {
                    loaded.emplace(options);
                } catch (...) {
                    failed = std::current_exception();
                }
            });
            module.loadOpenGl();
        }
        if (failed)
            std::rethrow_exception(failed);
        headless::Host& host = *loaded;
        // The window as the player left it, unless the command line says otherwise.
        if (storedWindow) {
            window.fullscreen = settings::live().fullscreen;
            window.width = settings::live().windowWidth;
            window.height = settings::live().windowHeight;
        }
        // The autopilot drives the level in the window and closes it a few
        // seconds after the outcome, which it prints as the headless run does.
        std::optional<headless::AutopilotPlayer> player;
        if (autopilot) {
            player.emplace(host);
            window.afterEachFrame = [&player, &host, doneAt = -1.0, told = false]() mutable {
                const bool finished = player->afterFrame();
                // Said at once, for whoever times the drive from outside.
                if (player->driving() && !told) {
                    told = true;
                    std::cout << "driving" << std::endl;
                }
                if (!finished)
                    return true;
                const double now = host.engine().time().realtime;
                if (doneAt < 0.0) {
                    doneAt = now;
                    std::cout << headless::describe(player->result()) << '\n';
                }
                return now - doneAt < 3.0;
            };
        }
        if (!script.empty()) {
            std::string text;
            if (const std::string error = headless::readScenario(script, text); !error.empty()) {
                std::cerr << "stuntrun: " << error << '\n';
                return headless::kExitBadScript;
            }
            headless::Runner runner(std::cout);
            if (const int ran = runner.runScript(host, text); ran != headless::kExitOk)
                return ran;
        }
        code = module.run(host.engine(), window);
        if (!script.empty() && (code == app::kExitNoDisplay || code == app::kExitNoOpenGL)) {
            std::cout << "No display with OpenGL 3.3 is available; the scenario ran headless.\n";
            return headless::kExitOk;
        }
        if (player && code == app::kExitOk && player->done())
            return player->result().outcome == headless::AutopilotResult::Outcome::Completed
                       ? headless::kExitOk
                       : headless::kExitFailed;
    } catch (const headless::HostError& e) {
        std::cerr << "stuntrun: cannot start the game: " << e.what() << '\n';
        return headless::kExitBadScript;
    } catch (const std::exception& e) {
        return reportGameError(e);
    }
    if (code != app::kExitNoDisplay && code != app::kExitNoOpenGL)
        return code;
    if (autopilot) {
        std::cout << "No display with OpenGL 3.3 is available; the autopilot plays headless.\n";
        headless::HostOptions again = options;
        again.memoryPrefs = true;
        return runAutopilot(again);
    }
    std::cout << "No display with OpenGL 3.3 is available; running the headless demo "
                 "instead (saved data untouched).\n";
    headless::RunOptions run;
    run.host = options;
    run.host.startScene = 0;
    run.host.memoryPrefs = true;  // the demo must not touch the player's saves
    return headless::runScenarioFile(assets + "/scenarios/demo.txt", std::cout, run);
}

// A whole number from `min` to `max`, said plainly when it is not.
CLI::Validator wholeNumber(long min, long max) {
    return CLI::Validator(
        [min, max](std::string& value) -> std::string {
            long v = 0;
            const char* end = value.data() + value.size();
            const auto [p, ec] = std::from_chars(value.data(), end, v);
            if (ec == std::errc() && p == end && v >= min && v <= max)
                return "";
            return "expected a whole number from " + std::to_string(min) + " to " +
                   std::to_string(max) + ", found '" + value + "'";
        },
        "INT");
}

// A value, not the next option: "--data-dir --headless" is a mistake, not
// a folder named "--headless". A lone "-" (standard input) is a value.
const CLI::Validator kNotAnOption(
    [](std::string& value) -> std::string {
        if (value.size() > 1 && value.front() == '-')
            return "expected a value, found the option '" + value + "'";
        return "";
    },
    "");

// CLI11's messages can span lines; the player gets one.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Stunt Run: a stunt-driving game"};
    bool headlessRun = false;
    std::string script;
    std::optional<std::string> dataDir;
    int scene = 0;
    std::optional<int> level;
    std::optional<int> vehicle;
    bool autopilot = false;
    std::optional<std::string> assetsOption;
    app.add_flag("--headless", headlessRun, "Run without a window or audio device");
    app.add_option("--script", script, "Scenario to run headless; '-' reads standard input")
        ->check(kNotAnOption);
    app.add_option("--data-dir", dataDir,
                   "Folder for saved data (else $STUNTRUN_DATA_DIR, $XDG_DATA_HOME/stuntrun, "
                   "~/.local/share/stuntrun)")
        ->check(kNotAnOption);
    app.add_option("--scene", scene, "Build index of the start scene")->check(wholeNumber(0, 1000));
    app.add_option("--assets", assetsOption,
                   "Folder of the game's data files (else $STUNTRUN_ASSETS, else beside the "
                   "binary)")
        ->check(kNotAnOption);
    app.add_option("--level", level, "Store level N as the one to play, as its level button does")
        ->check(wholeNumber(1, 100000));
    app.add_option("--vehicle", vehicle,
                   "Store vehicle N (from 0) as the selected one, as the garage's select does")
        ->check(wholeNumber(0, 1000));
    app.add_flag("--autopilot", autopilot,
                 "With --level N: play level N with the autopilot (in the window, or with "
                 "--headless without one), print the outcome, the time and the falls; exit 0 on "
                 "completion. Saved data stays in memory unless --data-dir is given");
    app::WindowOptions window;
    bool noVsync = false;
    std::string ads = "on";
    app.add_flag("--fullscreen", window.fullscreen, "Start in fullscreen (F11 toggles)");
    app.add_option("--width", window.width, "Window width in pixels")
        ->check(wholeNumber(1, app::kMaxWindowSide));
    app.add_option("--height", window.height, "Window height in pixels")
        ->check(wholeNumber(1, app::kMaxWindowSide));
    app.add_flag("--no-vsync", noVsync, "Do not wait for the display's refresh (to measure)");
    app.add_option("--ads", ads, "on: show the ad stand-ins; off: every ad request is a no-op")
        ->check(CLI::IsMember({"on", "off"}));
    app.add_option("--screenshot", window.screenshotPath,
                   "Write a PNG of the window's frame after --frames frames, then exit")
        ->check(kNotAnOption);
    app.add_option("--frames", window.frames, "Quit the window after N frames")
        ->check(wholeNumber(0, 100000000));
    app.set_version_flag("--version", STUNTRUN_VERSION_TEXT, "Print the version and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "stuntrun: " << oneLine(e.what()) << " (see --help)\n";
        return kExitUsage;
    }
    window.vsync = !noVsync;
    window.adsOn = ads == "on";

    if (autopilot && (!level || !script.empty())) {
        std::cerr << "stuntrun: --autopilot needs --level N, and no --script\n";
        return kExitUsage;
    }

    const headless::AssetsSearch found = headless::findAssetsDir(assetsOption, argv[0]);
    if (!found.dir) {
        std::cerr << "stuntrun: " << found.error << '\n';
        return headless::kExitBadScript;
    }
    const std::string assets = found.dir->string();
    headless::HostOptions host;
    host.assetsDir = assets;
    host.dataDir = dataDir;
    host.startScene = scene;
    host.selectedLevel = level;
    host.selectedVehicle = vehicle;
    if (autopilot) {
        host.startScene = scenes::kGameplayScene;
        host.memoryPrefs = !dataDir;
        if (headlessRun)
            return runAutopilot(host);
    }
    if (!headlessRun) {
        if (script == "-") {
            std::cerr << "stuntrun: a scenario from standard input runs only with --headless\n";
            return kExitUsage;
        }
        const bool storedWindow =
            app.count("--fullscreen") + app.count("--width") + app.count("--height") == 0;
        return runWindow(host, window, assets, script, autopilot, storedWindow);
    }
    if (script.empty())
        return runIdle(host);

    headless::RunOptions run;
    run.host = host;
    try {
        std::string text;
        if (const std::string error = headless::readScenario(script, text); !error.empty()) {
            std::cerr << "stuntrun: " << error << '\n';
            return headless::kExitBadScript;
        }
        std::istringstream in(text);
        return headless::runScenario(in, std::cout, run);
    } catch (const std::exception& e) {
        std::cerr << "stuntrun: " << e.what() << '\n';
        return headless::kExitBadScript;
    }
}
