/*
 * Judges driving times against medal targets, formats them and keeps the best per level in the
 * preferences store. BestTimes::offer ties it together: it reads the old best, stores a faster
 * time and derives the medals. Medals are worked out from times and targets on demand, so changed
 * targets regrade old records.
 */
#include "game/records/records.h"

#include <cmath>
#include <cstdio>

namespace records {

namespace {

bool usable(float seconds) {
    return std::isfinite(seconds) && seconds > 0.0f;
}

}  // namespace

std::string bestTimeKey(int level) {
    return "rec_best_time_" + std::to_string(level);
}

// Tested from gold down, because a gold time also meets the slower targets. Unusable times go
// first, or 0 would earn gold.
Medal medalFor(float seconds, const MedalTargets& t) {
    if (!usable(seconds))
        return Medal::None;
    if (seconds <= t.gold)
        return Medal::Gold;
    if (seconds <= t.silver)
        return Medal::Silver;
    if (seconds <= t.bronze)
        return Medal::Bronze;
    return Medal::None;
}

const char* medalName(Medal medal) {
    switch (medal) {
        case Medal::Gold:
            return "gold";
        case Medal::Silver:
            return "silver";
        case Medal::Bronze:
            return "bronze";
        case Medal::None:
            break;
    }
    return "none";
}

engine::Color medalColor(Medal medal) {
    switch (medal) {
        case Medal::Gold:
            return {1.0f, 0.78f, 0.18f, 1.0f};
        case Medal::Silver:
            return {0.78f, 0.8f, 0.86f, 1.0f};
        case Medal::Bronze:
            return {0.8f, 0.5f, 0.24f, 1.0f};
        case Medal::None:
            break;
    }
    return {0.4f, 0.4f, 0.45f, 1.0f};
}

std::optional<float> nextMedalTarget(Medal current, const MedalTargets& t) {
    switch (current) {
        case Medal::None:
            return t.bronze;
        case Medal::Bronze:
            return t.silver;
        case Medal::Silver:
            return t.gold;
        case Medal::Gold:
            break;
    }
    return std::nullopt;
}

std::string formatTime(float seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0f)
        return "-:--.--";
    // 83.5 seconds gives 8350 hundredths: 1 minute, 83 % 60 = 23 seconds and 50, shown as
    // "1:23.50".
    const long hundredths = static_cast<long>(std::floor(static_cast<double>(seconds) * 100.0));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", hundredths / 6000, (hundredths / 100) % 60,
                  hundredths % 100);
    return text;
}

std::optional<float> BestTimes::best(int level) const {
    const std::string key = bestTimeKey(level);
    if (!prefs_.hasKey(key))
        return std::nullopt;
    const float stored = prefs_.getFloat(key, -1.0f);
    if (!usable(stored))
        return std::nullopt;
    return stored;
}

RunResult BestTimes::offer(int level, float seconds, const MedalTargets& targets) {
    RunResult r;
    r.seconds = seconds;
    // Read before the store is written, or the new time would be compared with itself.
    r.previousBest = best(level);
    // An equal time keeps the old record.
    r.newBest = usable(seconds) && (!r.previousBest || seconds < *r.previousBest);
    if (r.newBest)
        prefs_.setFloat(bestTimeKey(level), seconds);
    r.best = r.newBest ? seconds : r.previousBest.value_or(0.0f);
    r.medal = medalFor(seconds, targets);
    // Without any record `best` is only a placeholder 0, so no medal is judged from it.
    r.bestMedal = (r.newBest || r.previousBest) ? medalFor(r.best, targets) : Medal::None;
    r.nextTarget = nextMedalTarget(r.medal, targets);
    return r;
}

void BestTimes::clear(int level) {
    prefs_.deleteKey(bestTimeKey(level));
}

}  // namespace records
