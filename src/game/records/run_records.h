#pragma once
// The player's records in the gameplay scene: samples the vehicle's
// placement every physics step from the engine start to the finish, keeps
// the best time and the ghost of the best run when a run beats it, shows the
// time, the medal and the gap to the next medal in the completion dialog,
// and plays the stored ghost back in step with the level's clock.
//
// Scene wiring: `targets` per level number, the completion dialog's labels,
// and one ghost look per vehicle number (meshes only: a ghost has no
// collider and no body, so it never touches the track or a volume).

#include <optional>
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/ui.h"
#include "game/records/ghost.h"
#include "game/records/level_outcome.h"
#include "game/records/records.h"

class RunRecords : public engine::Behaviour {
    STUNT_BEHAVIOUR(RunRecords)

    // Scene: medal targets per level number (entry 0 unused).
    std::vector<records::MedalTargets> targets;
    // Scene: the completion dialog's record labels.
    engine::Ref<engine::Text> timeText;       // "New best!" or "Time …" and "Best …", two lines
    engine::Ref<engine::Text> medalText;      // "GOLD MEDAL"
    engine::Ref<engine::Image> medalImage;    // "medal_gold" …, hidden without a medal
    engine::Ref<engine::Text> nextMedalText;  // "1.25 s to silver"
    // Scene: the ghost looks, by vehicle number, all inactive.
    std::vector<engine::Ref<engine::GameObject>> ghostLooks;
    bool ghostEnabled = true;  // the player's setting, read at the scene start

    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void fixedUpdate() override;
    void lateUpdate() override;

    // The level's clock: seconds since the engine start counted in physics
    // steps, so the ghost and the recording agree step for step.
    double clock() const;
    const records::MedalTargets& targetsOf(int level) const;

    // What the runner and the tests look at.
    const std::vector<records::GhostSample>& recording() const { return samples_; }
    const std::optional<records::GhostRun>& ghost() const { return ghost_; }
    const std::optional<records::RunResult>& lastResult() const { return lastResult_; }
    bool ghostSaved() const { return ghostSaved_; }
    engine::GameObject* shownGhost() const;

  private:
    void onOutcome(const records::LevelOutcome& outcome);
    void showResult(const records::RunResult& r);
    void placeGhost();

    int level_ = 0;
    int steps_ = 0;  // physics steps since the engine start
    bool recording_ = true;
    std::vector<records::GhostSample> samples_;
    std::optional<records::GhostRun> ghost_;
    std::optional<records::RunResult> lastResult_;
    bool ghostSaved_ = false;
    int ghostLook_ = -1;
    engine::Subscription outcomeSubscription_;
};
