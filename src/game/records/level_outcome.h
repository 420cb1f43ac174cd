#pragma once
// The end of a run, raised once by the gameplay controller's outcome flows
// (completion or failure, whichever comes first). The autopilot, the records
// and any screen that wants to know how a run ended subscribe here instead
// of watching the dialogs.

#include "engine/event.h"

namespace records {

struct LevelOutcome {
    int level = 0;              // level number, counting from 1
    bool completed = false;     // false: the level was failed
    double drivingSeconds = 0;  // game time from the engine start to the finish line
    int falls = 0;              // falls off the track in this run
};

// Subscribers keep the engine::Subscription it answers for as long as they
// want to hear of outcomes.
using OutcomeEvent = engine::Event<const LevelOutcome&>;

// The process-wide outcome event.
OutcomeEvent& levelOutcomes();

}  // namespace records
