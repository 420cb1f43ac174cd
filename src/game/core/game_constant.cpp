/*
 * Keeps unlock and ownership flags in the preferences, each under a key built from a prefix and
 * two numbers, and the current choices in plain fields. The setters write 1; the getters fall back
 * on defaultStatus() when nothing is stored yet.
 */
#include "game/core/game_constant.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/core/pref_keys.h"

namespace {

engine::PreferencesStore& prefs() {
    return engine::Engine::current().prefs();
}

// The first item of every list is free, so it reads as unlocked or owned.
int defaultStatus(int index) {
    // Used only as the fallback for an absent key; a stored value takes precedence, even for index
    // 0.
    return index == 0 ? 1 : 0;
}

}  // namespace

void GameConstant::describe(engine::StaticClassBuilder& c) {
    c.op("SetLevelStatus", &GameConstant::SetLevelStatus);
    c.op("GetLevelStatus", &GameConstant::GetLevelStatus);
    c.op("SetColorStatus", &GameConstant::SetColorStatus);
    c.op("GetColorStatus", &GameConstant::GetColorStatus);
    c.op("SetDecleStatus", &GameConstant::SetDecleStatus);
    c.op("GetDecleStatus", &GameConstant::GetDecleStatus);
    c.op("statusKey", &GameConstant::statusKey);
}

std::string GameConstant::statusKey(const std::string& prefix, int first, int second) {
    // Numbers 1 and 12 end the key in 1_12, while 11 and 2 end it in 11_2; without the separator
    // both would be 112. Changing the format would cut players off from their saved flags.
    return prefix + std::to_string(first) + "_" + std::to_string(second);
}

void GameConstant::SetLevelStatus(int modeIndex, int levelIndex) {
    prefs().setInt(statusKey(LEVEL_STATUS, modeIndex, levelIndex), 1);
}

bool GameConstant::GetLevelStatus(int modeIndex, int levelIndex) {
    return prefs().getInt(statusKey(LEVEL_STATUS, modeIndex, levelIndex),
                          defaultStatus(levelIndex)) == 1;
}

void GameConstant::SetColorStatus(int carNumber, int colorIndex) {
    prefs().setInt(statusKey(COLOR_STATUS, carNumber, colorIndex), 1);
}

int GameConstant::GetColorStatus(int carNumber, int colorIndex) {
    // Answers the stored number itself, where GetLevelStatus() reduces it to whether it equals 1.
    return prefs().getInt(statusKey(COLOR_STATUS, carNumber, colorIndex),
                          defaultStatus(colorIndex));
}

void GameConstant::SetDecleStatus(int carNumber, int colorIndex) {
    prefs().setInt(statusKey(DECLE_STATUS, carNumber, colorIndex), 1);
}

int GameConstant::GetDecleStatus(int carNumber, int colorIndex) {
    return prefs().getInt(statusKey(DECLE_STATUS, carNumber, colorIndex),
                          defaultStatus(colorIndex));
}

std::optional<int> GameConstant::nearestNumber(int wanted, int first, int last,
                                               std::string_view what) {
    // An empty range has to leave here, since std::clamp requires the lower bound not to exceed
    // the upper. Otherwise, 9 wanted from 1 to 5 gives 5 and a debug line.
    if (last < first) {
        engine::logger().debug(std::string(what) + " has no entries");
        return std::nullopt;
    }
    const int number = std::clamp(wanted, first, last);
    if (number != wanted)
        engine::logger().debug(std::string(what) + " has no entry " + std::to_string(wanted) +
                               ", using " + std::to_string(number));
    return number;
}

void GameConstant::resetForNewProcess() {
    // Only the fields go back to their starting values; the stored preferences stay.
    vehicleNo = 0;
    screenNo = 0;
    nosCount = 1;
    respawnCount = 1;
    ModeNo = 1;
    selectedMode = 0;
    Color_No = 0;
    Decle_No = 0;
    boost = false;
    replayLevel = 0;
}

int GameConstant::levelToPlay() {
    // A replay level above 0 wins over the stored selection; 0 means none is set.
    return replayLevel > 0 ? replayLevel : prefs().getInt(keys::Selected_level, 1);
}
