// Stunt Run's command line: the game, or a scripted headless run for QA.

#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "headless/host.h"
#include "headless/runner.h"

#ifndef STUNTRUN_ASSETS_DIR
#error "STUNTRUN_ASSETS_DIR must name the data folder (set by the build)"
#endif

namespace {

constexpr double kIdleSeconds = 5.0;
constexpr double kFrameRate = 60.0;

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
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Stunt Run: a stunt-driving game"};
    bool headlessRun = false;
    std::string script;
    std::optional<std::string> dataDir;
    int scene = 0;
    std::string assets = STUNTRUN_ASSETS_DIR;
    app.add_flag("--headless", headlessRun, "Run without a window or audio device");
    app.add_option("--script", script, "Scenario to run headless; '-' reads standard input");
    app.add_option("--data-dir", dataDir,
                   "Folder for saved data (else $STUNTRUN_DATA_DIR, $XDG_DATA_HOME/stuntrun, "
                   "~/.local/share/stuntrun)");
    app.add_option("--scene", scene, "Build index of the start scene")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--assets", assets, "Folder of the game's data files")
        ->check(CLI::ExistingDirectory);
    CLI11_PARSE(app, argc, argv);

    if (!headlessRun)
        std::cout << "The game window arrives in a later version; running headless.\n";

    headless::HostOptions host;
    host.assetsDir = assets;
    host.dataDir = dataDir;
    host.startScene = scene;
    if (script.empty())
        return runIdle(host);

    headless::RunOptions run;
    run.host = host;
    try {
        return headless::runScenarioFile(script, std::cout, run);
    } catch (const std::exception& e) {
        std::cerr << "stuntrun: " << e.what() << '\n';
        return headless::kExitBadScript;
    }
}
