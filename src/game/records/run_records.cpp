/*
 * Measures a run in physics steps and works with that count for both recording and ghost playback.
 * start() loads the stored ghost for the selected level, fixedUpdate() advances steps_ and appends
 * placements, and lateUpdate() moves the ghost look to the time clock() derives from steps_. When
 * the level outcome arrives, onOutcome() offers the time to the best-times store, saves the
 * samples as the new ghost if the run was a best, and fills the dialog. level_ must be set by
 * start() before an outcome arrives, because outcomes for another level are ignored.
 */
#include "game/records/run_records.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/core/game_constant.h"
#include "game/gameplay/game_play_script_handler.h"

namespace {

// May give null when the scene has no handler, so both callers test the result.
GamePlayScript_Handler* controller() {
    return GamePlayScript_Handler::gph.get();
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s;
}

// Rounded up: the run must be at least this much faster for the medal.
std::string gapText(float seconds) {
    char text[48];
    // Works in hundredths: 1.234 s becomes 123.4, and the ceiling gives 1.24 s. The small
    // subtraction absorbs float noise, so a gap of 1.25 s that arrives as 125.0005 hundredths
    // stays 1.25 instead of jumping to 1.26.
    std::snprintf(text, sizeof text, "%.2f s",
                  static_cast<double>(std::ceil(seconds * 100.0f - 1e-3f) / 100.0f));
    return text;
}

}  // namespace

void RunRecords::describe(engine::ClassBuilder<RunRecords>& c) {
    c.field("ghostEnabled", &RunRecords::ghostEnabled);
}

const records::MedalTargets& RunRecords::targetsOf(int level) const {
    // Shared fallback for levels without an entry. It is static because the method returns a
    // reference.
    static const records::MedalTargets none{};
    return level >= 0 && static_cast<std::size_t>(level) < targets.size()
               ? targets[static_cast<std::size_t>(level)]
               : none;
}

double RunRecords::clock() const {
    const double step = engine().time().fixedDeltaTime;
    // The first counted step takes sample 0, so it must read as time zero. With a step of 0.02 s,
    // the third step gives (3 - 1) * 0.02 = 0.04 s, the time of sample 2.
    return steps_ > 0 ? (steps_ - 1) * step : 0.0;
}

engine::GameObject* RunRecords::shownGhost() const {
    if (ghostLook_ < 0 || static_cast<std::size_t>(ghostLook_) >= ghostLooks.size())
        return nullptr;
    engine::GameObject* g = ghostLooks[static_cast<std::size_t>(ghostLook_)].get();
    return g && g->activeInHierarchy() ? g : nullptr;
}

void RunRecords::awake() {
    // Each run starts its own recording.
    samples_.clear();
    samples_.reserve(4096);
}

void RunRecords::start() {
    GamePlayScript_Handler* gp = controller();
    // Set before the early return below, since onOutcome() compares against it even when the ghost
    // is turned off.
    level_ = gp ? gp->selectedLevel_Prefs : 0;
    if (!ghostEnabled || level_ <= 0)
        return;
    std::string error;
    ghost_ = records::ghostStore().load(level_, &error);
    if (!ghost_) {
        if (!error.empty())
            engine::logger().warning("RunRecords: ghost not shown: " + error);
        return;
    }
    // An empty run is dropped here, so placeGhost() never samples one and ghost() reports that
    // there is none.
    if (ghost_->samples.empty()) {
        ghost_.reset();
        return;
    }
    if (ghostLooks.empty())
        return;
    const int n = static_cast<int>(ghostLooks.size());
    // A recorded vehicle number without a look falls back to look 0: with three looks, vehicle 5
    // is shown as 0. This also keeps ghostLook_ a valid index for placeGhost().
    ghostLook_ = ghost_->vehicle >= 0 && ghost_->vehicle < n ? ghost_->vehicle : 0;
    if (engine::GameObject* look = ghostLooks[static_cast<std::size_t>(ghostLook_)].get())
        look->setActive(true);
    // Places the look at once, at clock zero, instead of leaving it at its scene position until
    // the first lateUpdate().
    placeGhost();
}

void RunRecords::onEnable() {
    engine::Ref<RunRecords> self(this);
    outcomeSubscription_ =
        records::levelOutcomes().subscribe([self](const records::LevelOutcome& o) {
            if (RunRecords* r = self.get())
                r->onOutcome(o);
        });
}

void RunRecords::onDisable() {
    outcomeSubscription_.reset();
}

void RunRecords::fixedUpdate() {
    GamePlayScript_Handler* gp = controller();
    if (!gp || gp->drivingStartedAt < 0.0 || gp->level_complete_or_fail_event)
        return;
    // Counted before the recording checks, so the ghost keeps moving after the finish is crossed
    // or the sample limit is reached.
    ++steps_;
    if (!recording_ || gp->finishCrossedAt >= 0.0)
        return;
    engine::GameObject* car = gp->currentBus();
    if (!car)
        return;
    if (samples_.size() >= records::kMaxGhostSamples) {
        // Stays false for the rest of the run, so the warning is logged once.
        recording_ = false;
        engine::logger().warning("RunRecords: run too long for a ghost; recording stopped");
        return;
    }
    samples_.push_back({car->transform.position(), car->transform.rotation()});
}

void RunRecords::lateUpdate() {
    placeGhost();
}

void RunRecords::placeGhost() {
    // ghostLook_ is still -1 when the scene lists no looks, even though a ghost was loaded.
    if (!ghost_ || ghostLook_ < 0)
        return;
    engine::GameObject* look = ghostLooks[static_cast<std::size_t>(ghostLook_)].get();
    if (!look)
        return;
    const records::GhostSample s = records::sampleAt(*ghost_, clock());
    look->transform.setPosition(s.position);
    look->transform.setRotation(s.rotation);
}

void RunRecords::onOutcome(const records::LevelOutcome& o) {
    if (!o.completed || o.level != level_ || o.drivingSeconds <= 0.0)
        return;
    const float seconds = static_cast<float>(o.drivingSeconds);
    records::BestTimes best(engine().prefs());
    // The time is offered before the ghost is saved, so a failed save still leaves the result to
    // show.
    const records::RunResult r = best.offer(o.level, seconds, targetsOf(o.level));
    lastResult_ = r;
    if (r.newBest && !samples_.empty()) {
        records::GhostRun run;
        run.level = o.level;
        run.vehicle = GameConstant::vehicleNo;
        // The same step length that clock() uses, so playback maps a time back to the sample taken
        // at that step.
        run.stepSeconds = engine().time().fixedDeltaTime;
        run.drivingSeconds = seconds;
        run.samples = samples_;
        std::string error;
        ghostSaved_ = records::ghostStore().save(run, &error);
        if (!ghostSaved_)
            engine::logger().error("RunRecords: the ghost could not be kept: " + error);
    }
    showResult(r);
}

void RunRecords::showResult(const records::RunResult& r) {
    if (engine::Text* t = timeText.get())
        t->text = r.newBest ? "New best!\n" + records::formatTime(r.best)
                            : "Time " + records::formatTime(r.seconds) + "\nBest " +
                                  records::formatTime(r.best);
    if (engine::Text* t = medalText.get())
        t->text = r.medal == records::Medal::None ? std::string("No medal")
                                                  : upper(records::medalName(r.medal)) + " MEDAL";
    if (engine::Image* img = medalImage.get()) {
        img->color = records::medalColor(r.medal);
        img->gameObject().setActive(r.medal != records::Medal::None);
    }
    if (engine::Text* t = nextMedalText.get()) {
        // Indexed by the medal just earned, which relies on Medal counting up from None at 0. A
        // bronze run of 61.25 s against a silver target of 60 s reads "1.25 s to silver". The top
        // medal has no entry here and must come without a nextTarget.
        static const char* const kNext[] = {"bronze", "silver", "gold"};
        t->text.clear();
        if (r.nextTarget)
            t->text =
                gapText(r.seconds - *r.nextTarget) + " to " + kNext[static_cast<int>(r.medal)];
        else
            t->text = "Top medal!";
    }
}
