#pragma once
// The game host: one engine with the game's scenes, its preferences store and
// the service stand-ins, shared by the headless runner and the desktop window.
// It owns the process-wide game state, so only one host exists at a time.

#include <filesystem>
#include <future>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/engine.h"
#include "scenes/assets.h"

namespace headless {

struct HostOptions {
    std::filesystem::path assetsDir;     // folder of the data files
    std::optional<std::string> dataDir;  // saved data; else engine::resolveDataDir
    bool memoryPrefs = false;            // keep saved data in memory, write no files
    int startScene = 0;                  // build index loaded at start
    // Stored as "Selected_level" before the start scene is built, as a level
    // button does; must be a level of the game.
    std::optional<int> selectedLevel;
    // Stored as "selectedCar" likewise, as the garage's select does; must be
    // a vehicle of the game.
    std::optional<int> selectedVehicle;
    std::ostream* notices = nullptr;  // store notices for the player; null = stderr
};

// The host could not start: bad data, no store, unknown start scene.
class HostError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Host {
  public:
    // Resets the process-wide state (services, log, game statics), loads the
    // data, opens <dataDir>/prefs.sqlite3, sends analytics events to
    // <dataDir>/events.jsonl, registers the scenes and builds the start
    // scene. No frame has run when it returns. Throws HostError.
    explicit Host(const HostOptions& options);
    ~Host();
    // What a new process would see. The services, the log, the game's
    // statics and the kit's random numbers are process-wide, and a host may
    // follow another in one process: every such piece is reset here.
    static void resetProcessState();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    engine::Engine& engine() { return engine_; }
    const scenes::Assets& assets() const { return *assets_; }
    const std::string& dataDir() const { return dataDir_; }  // "" with memoryPrefs

    void frame(double realDt) { engine_.frame(realDt); }

  private:
    engine::Engine engine_;
    std::shared_ptr<const scenes::Assets> assets_;  // shared with the scenes
    std::string dataDir_;
    std::future<void> treesAhead_;  // the played level's collision trees being built
};

}  // namespace headless
