#include "headless/host.h"

#include <filesystem>
#include <iostream>
#include <thread>

#include "engine/log.h"
#include "game/core/game_constant.h"
#include "game/core/pref_keys.h"
#include "game/records/ghost.h"
#include "game/records/level_outcome.h"
#include "game/services/ads_utility.h"
#include "game/services/custom_analytics.h"
#include "game/settings/control_bindings.h"
#include "game/settings/game_settings.h"
#include "kit/extensions.h"
#include "scenes/data_file.h"
#include "scenes/scenes.h"
#include "sdk/services.h"

namespace headless {

void Host::resetProcessState() {
    sdk::resetServices();
    engine::logger().clear();
    GameConstant::resetForNewProcess();
    AdsUtility::resetForNewProcess();
    CustomAnalytics::resetForNewProcess();
    records::levelOutcomes().clear();
    records::setGhostStore(nullptr);
    settings::resetLive();
    settings::liveBindings() = settings::ControlBindings::defaults();
    kit::resetRandomNumbers();
}

Host::Host(const HostOptions& options) {
    resetProcessState();
    // A run that starts in a level has its road swept while the other levels
    // are read.
    const int played = options.startScene == scenes::kGameplayScene && options.selectedLevel
                           ? *options.selectedLevel
                           : 0;
    try {
        assets_ =
            std::make_shared<const scenes::Assets>(scenes::loadAssets(options.assetsDir, played));
    } catch (const scenes::DataError& e) {
        throw HostError(e.what());
    }
    // Then its road's collision trees are built on other threads while this
    // one builds the scene, and the first physics step finds them built.
    if (played >= 1 && static_cast<std::size_t>(played) <= assets_->levels.size())
        if (std::shared_ptr<const scenes::TrackShape> track =
                assets_->levels[static_cast<std::size_t>(played - 1)].track)
            treesAhead_ = std::async(std::launch::async, [track] { track->buildTrees(); });

    std::string storeNotice;
    if (!options.memoryPrefs) {
        try {
            dataDir_ = engine::resolveDataDir(options.dataDir);
            auto opened = engine::openSqlitePreferences(
                (std::filesystem::path(dataDir_) / "prefs.sqlite3").string());
            if (!opened.notice.empty()) {
                (options.notices ? *options.notices : std::cerr) << opened.notice << '\n';
                // The window shows it too, once the game is up.
                storeNotice = opened.notice;
            }
            engine_.setPrefs(std::move(opened.store));
        } catch (const std::runtime_error& e) {
            throw HostError(e.what());
        }
        sdk::services().analytics.setOutputFile(
            (std::filesystem::path(dataDir_) / "events.jsonl").string());
        records::setGhostStore(
            records::makeFolderGhostStore(std::filesystem::path(dataDir_) / "ghosts"));
    } else {
        engine_.setPrefs(engine::makeMemoryPreferences());
    }
    settings::reload(engine_.prefs(), {engine_.device().systemMemoryMB,
                                       static_cast<int>(std::thread::hardware_concurrency())});
    settings::liveBindings().load(engine_.prefs());

    if (options.selectedLevel) {
        const int n = *options.selectedLevel;
        const int count = static_cast<int>(assets_->levels.size());
        if (n < 1 || n > count)
            throw HostError("level " + std::to_string(n) + " is not in the game (levels 1 to " +
                            std::to_string(count) + ")");
        engine_.prefs().setInt(keys::Selected_level, n);
    }
    if (options.selectedVehicle) {
        const int v = *options.selectedVehicle;
        const int count = static_cast<int>(assets_->vehicles.size());
        if (v < 0 || v >= count)
            throw HostError("vehicle " + std::to_string(v) + " is not in the game (vehicles 0 to " +
                            std::to_string(count - 1) + ")");
        engine_.prefs().setInt(keys::selectedCar, v);
    }

    // Headless, nobody sees the frames until a window shows them.
    engine_.setFramesDrawn(false);
    scenes::registerScenes(engine_, assets_);
    if (!engine_.hasScene(options.startScene))
        throw HostError("scene " + std::to_string(options.startScene) + " is not in the build");
    // The stand-in ad services keep time in real seconds, like the real ones.
    engine_.addFrameHook(
        [](engine::Engine& e) { sdk::services().advance(e.time().unscaledDeltaTime); });
    engine_.loadSceneNow(options.startScene);
    if (!storeNotice.empty())
        engine_.device().showNotice(storeNotice);
}

Host::~Host() {
    // The events file and the services' subscriptions would outlive the
    // engine that their handlers reach into.
    sdk::resetServices();
    records::levelOutcomes().clear();
}

}  // namespace headless
