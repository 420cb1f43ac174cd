#pragma once
// Plays one level of the gameplay scene with the kit's autopilot, the way a
// player would run it: the intro (cut-scene or lift) plays out, the engine
// is started, the tutorial overlay is closed, and the offers that need a
// video (revive, extra time) are declined.

#include <iosfwd>
#include <string>

#include "headless/host.h"

namespace headless {

struct AutopilotResult {
    enum class Outcome { Completed, Failed, TimedOut };
    Outcome outcome = Outcome::TimedOut;
    int level = 0;
    std::string levelName;
    double gameSeconds = 0;  // game time from the engine start to the outcome
    double realSeconds = 0;  // real time from the scene's start to the outcome
    int falls = 0;           // the controller's FailCount
};

const char* outcomeName(AutopilotResult::Outcome outcome);

// `host` must have built the gameplay scene (start scene 2) and run no
// frame. Runs frames of 1/60 s until the level's outcome, at most
// `maxRealSeconds`. Throws HostError when the scene is not the gameplay one.
AutopilotResult playWithAutopilot(Host& host, double maxRealSeconds = 900.0);

// "level 3 Night Freight: completed, time 41.3 s, falls 0"
std::string describe(const AutopilotResult& result);

}  // namespace headless
