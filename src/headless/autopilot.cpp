/*
 * Drives a level by polling: after each frame the player looks at which buttons and dialogs are
 * showing and calls the gameplay controller's own handlers for them. The outcome arrives
 * separately, through a subscription that only stores it, and the next afterFrame call turns it
 * into the result. playWithAutopilot is the plain loop around this, alternating one engine frame
 * with one afterFrame call until the run is done or the time limit is reached.
 */
#include "headless/autopilot.h"

#include <cstdio>

#include "game/gameplay/game_play_script_handler.h"
#include "kit/computer_driver.h"

namespace headless {

namespace {

constexpr double kFrame = 1.0 / 60.0;

// An object counts as shown only while its parents are active too; an empty reference counts as
// hidden.
bool shown(const engine::Ref<engine::GameObject>& o) {
    return o && o->activeInHierarchy();
}

}  // namespace

const char* outcomeName(AutopilotResult::Outcome outcome) {
    switch (outcome) {
        case AutopilotResult::Outcome::Completed:
            return "completed";
        case AutopilotResult::Outcome::Failed:
            return "failed";
        case AutopilotResult::Outcome::TimedOut:
            return "timed out";
    }
    return "?";
}

AutopilotPlayer::AutopilotPlayer(Host& host) : host_(host) {
    engine::Engine& e = host.engine();
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    if (!gp || e.activeSceneIndex() != GamePlayScript_Handler::kGameplayScene)
        throw HostError("the autopilot plays the gameplay scene; it is not loaded");
    result_.level = gp->selectedLevel_Prefs;
    const auto& levels = host.assets().levels;
    // Levels are numbered from 1, so level 3 reads levels[2]; a number outside the list leaves the
    // name empty.
    if (result_.level >= 1 && static_cast<std::size_t>(result_.level) <= levels.size())
        result_.levelName = levels[static_cast<std::size_t>(result_.level - 1)].name;
    realStart_ = e.time().realtime;
    // The callback captures this, so the player must stay at one address while subscribed; copying
    // is deleted.
    outcomeSubscription_ = records::levelOutcomes().subscribe(
        [this](const records::LevelOutcome& o) { outcome_ = o; });
}

bool AutopilotPlayer::afterFrame() {
    if (done_)
        return true;
    engine::Engine& e = host_.engine();
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    result_.realSeconds = e.time().realtime - realStart_;
    // Without a controller there is nothing left to poll, so the run ends with the outcome still
    // at its initial TimedOut.
    if (!gp) {
        done_ = true;
        return true;
    }
    result_.falls = gp->FailCount;
    // A negative start time means the engine has not been started. Started at 12.5 s, a frame at
    // 53.8 s gives 41.3 s.
    if (engineStartedAt_ >= 0.0)
        result_.gameSeconds = e.time().time - engineStartedAt_;
    if (outcome_) {
        result_.outcome = outcome_->completed ? AutopilotResult::Outcome::Completed
                                              : AutopilotResult::Outcome::Failed;
        // The outcome's own figures replace the polled fall count, and returning here keeps the
        // dialogs below untouched once the level is decided.
        result_.drivingSeconds = outcome_->drivingSeconds;
        result_.falls = outcome_->falls;
        done_ = true;
        return true;
    }
    // The start time doubles as a latch, so the engine is started once even if its button shows
    // again.
    if (engineStartedAt_ < 0.0 && shown(gp->engineButton)) {
        gp->StartEngine();
        engineStartedAt_ = e.time().time;
        if (engine::GameObject* car = gp->currentBus())
            if (auto* driver = car->getComponent<kit::ComputerDriver>())
                driver->setEnabled(true);
    }
    if (shown(gp->tutorialimage))
        gp->TutorialOFF();
    if (shown(gp->WatchVideoDialogue_Revive))
        gp->WatchVideoSkiped();
    if (shown(gp->WatchVideoDialogue_Time))
        gp->SkipButton_Time();
    return false;
}

AutopilotResult AutopilotPlayer::result() const {
    return result_;
}

AutopilotResult playWithAutopilot(Host& host, double maxRealSeconds) {
    AutopilotPlayer player(host);
    engine::Engine& e = host.engine();
    const double realStart = e.time().realtime;
    // The limit is tested before each frame, so a limit of 0 runs none and reports TimedOut.
    while (e.time().realtime - realStart < maxRealSeconds) {
        e.frame(kFrame);
        if (player.afterFrame())
            break;
    }
    return player.result();
}

std::string describe(const AutopilotResult& r) {
    char line[256];
    // A driving time of 0 means none was reported, so the polled game time is printed instead.
    // snprintf cuts a line longer than 255 characters rather than overrunning the buffer.
    std::snprintf(line, sizeof line, "level %d %s: %s, time %.1f s, falls %d", r.level,
                  r.levelName.c_str(), outcomeName(r.outcome),
                  r.drivingSeconds > 0 ? r.drivingSeconds : r.gameSeconds, r.falls);
    return line;
}

}  // namespace headless
