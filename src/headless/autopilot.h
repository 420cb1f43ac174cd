#pragma once
// Plays one level of the gameplay scene with the kit's autopilot, the way a
// player would run it: the intro (cut-scene or lift) plays out, the engine
// is started, the tutorial overlay is closed, and the offers that need a
// video (revive, extra time) are declined.

#include <iosfwd>
#include <optional>
#include <string>

#include "game/records/level_outcome.h"
#include "headless/host.h"

namespace headless {

struct AutopilotResult {
    enum class Outcome { Completed, Failed, TimedOut };
    Outcome outcome = Outcome::TimedOut;
    int level = 0;
    std::string levelName;
    double gameSeconds = 0;     // game time from the engine start to the outcome
    double drivingSeconds = 0;  // as the outcome tells it: engine start to the finish line
    double realSeconds = 0;     // real time from the scene's start to the outcome
    int falls = 0;              // the controller's FailCount
};

const char* outcomeName(AutopilotResult::Outcome outcome);

// The player's side of an autopilot run, one frame at a time, for any loop
// that runs the frames (the headless one below, the window's). `host` must
// have built the gameplay scene (start scene 2); throws HostError when the
// scene is not the gameplay one.
class AutopilotPlayer {
  public:
    explicit AutopilotPlayer(Host& host);
    AutopilotPlayer(const AutopilotPlayer&) = delete;
    AutopilotPlayer& operator=(const AutopilotPlayer&) = delete;

    // After each frame: starts the engine once its button shows, closes the
    // tutorial, declines the video offers. Answers true once the level's
    // outcome is known (or the gameplay scene is gone).
    bool afterFrame();
    bool done() const { return done_; }
    // Whether it has started the engine: the level's driving is under way.
    bool driving() const { return engineStartedAt_ >= 0.0; }
    AutopilotResult result() const;

  private:
    Host& host_;
    AutopilotResult result_;
    double realStart_ = 0.0;
    double engineStartedAt_ = -1.0;
    bool done_ = false;
    std::optional<records::LevelOutcome> outcome_;
    engine::Subscription outcomeSubscription_;
};

// `host` must have built the gameplay scene (start scene 2) and run no
// frame. Runs frames of 1/60 s until the level's outcome, at most
// `maxRealSeconds`. Throws HostError when the scene is not the gameplay one.
AutopilotResult playWithAutopilot(Host& host, double maxRealSeconds = 900.0);

// "level 3 Night Freight: completed, time 41.3 s, falls 0", the time as the
// outcome tells it (to the finish line) once there is one.
std::string describe(const AutopilotResult& result);

}  // namespace headless
