#pragma once
// Best times and medals per level. They live beside the game's progress keys
// under keys of their own ("rec_…"), so saved progress never changes for them.

#include <optional>
#include <string>

#include "engine/prefs/preferences.h"
#include "engine/ui.h"

namespace records {

enum class Medal { None = 0, Bronze = 1, Silver = 2, Gold = 3 };

// Target driving times of one level, seconds; gold ≤ silver ≤ bronze.
struct MedalTargets {
    float gold = 0.0f, silver = 0.0f, bronze = 0.0f;
};

// "rec_best_time_<level>" (float seconds, absent = no finished run yet).
std::string bestTimeKey(int level);

// The medal a driving time earns: a time exactly on a target earns it.
Medal medalFor(float seconds, const MedalTargets& targets);
// "gold", "silver", "bronze" or "none".
const char* medalName(Medal medal);
// The medal's colour on a "medal" image.
engine::Color medalColor(Medal medal);
// The target of the next better medal, none after gold.
std::optional<float> nextMedalTarget(Medal current, const MedalTargets& targets);

// "0:41.35": minutes, seconds and hundredths (rounded down, so a shown time
// never beats the real one).
std::string formatTime(float seconds);

// What a finished run did to the level's record.
struct RunResult {
    float seconds = 0.0f;  // this run's driving time
    bool newBest = false;
    std::optional<float> previousBest;
    float best = 0.0f;                // the best after the run
    Medal medal = Medal::None;        // won by this run's time
    Medal bestMedal = Medal::None;    // held by the best time
    std::optional<float> nextTarget;  // the medal after this run's, none after gold
};

class BestTimes {
  public:
    explicit BestTimes(engine::PreferencesStore& prefs) : prefs_(prefs) {}

    // The level's best driving time; none before a finished run or when the
    // stored value is not a usable time.
    std::optional<float> best(int level) const;
    // Keeps `seconds` when it beats the stored best (strictly faster). A
    // time that is not positive and finite is never kept.
    RunResult offer(int level, float seconds, const MedalTargets& targets);
    void clear(int level);

  private:
    engine::PreferencesStore& prefs_;
};

}  // namespace records
