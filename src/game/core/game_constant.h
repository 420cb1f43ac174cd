#pragma once
// Run globals that carry choices from one scene to the next, and the keys
// under which level, colour and decal ownership is stored. The fields live
// in memory only: a new process starts from the defaults below.

#include <optional>
#include <string>
#include <string_view>

#include "engine/reflect.h"

class GameConstant {
  public:
    static constexpr std::string_view kTypeName = "GameConstant";
    static void describe(engine::StaticClassBuilder& c);  // its operations, by name

    static inline int vehicleNo = 0;     // selected vehicle, counting from 0
    static inline int screenNo = 0;      // menu screen to open: 1 garage, else main menu
    static inline int nosCount = 1;      // nitro pick-ups of the current run
    static inline int respawnCount = 1;  // respawns of the current run
    static inline int ModeNo = 1;        // selected mode, counting from 1
    static inline int selectedMode = 0;  // level family; 0 = the stunt levels
    static inline int Color_No = 0;
    static inline int Decle_No = 0;
    static inline bool boost = false;
    // The level a restart replays; 0 when the next gameplay scene plays the
    // stored "Selected_level" (which a completion has already advanced).
    static inline int replayLevel = 0;

    // Key prefixes; saved ownership depends on them, so they never change.
    static inline const std::string COLOR_STATUS = "COLOR_STATUS_";
    static inline const std::string DECLE_STATUS = "DECLE_STATUS_";
    static inline const std::string LEVEL_STATUS = "LEVEL_STATUS_";

    // Writes 1 under LEVEL_STATUS_<modeIndex>_<levelIndex>.
    static void SetLevelStatus(int modeIndex, int levelIndex);
    // True when the stored value is exactly 1; level index 0 reads as unlocked.
    static bool GetLevelStatus(int modeIndex, int levelIndex);
    // Writes 1 under COLOR_STATUS_<carNumber>_<colorIndex>.
    static void SetColorStatus(int carNumber, int colorIndex);
    // The stored integer; colour index 0 reads as 1 (owned).
    static int GetColorStatus(int carNumber, int colorIndex);
    // Writes 1 under DECLE_STATUS_<carNumber>_<colorIndex>.
    static void SetDecleStatus(int carNumber, int colorIndex);
    // The stored integer; decal index 0 reads as 1 (owned).
    static int GetDecleStatus(int carNumber, int colorIndex);

    // The one rule for every reader of a stored vehicle, level or mode number
    // (an old save, a hand-edited store, the level after the last one): a
    // number with no entry reads as the nearest one in [first, last], with a
    // debug line naming `what`. Empty when last < first (no entries at all).
    static std::optional<int> nearestNumber(int wanted, int first, int last, std::string_view what);

    // The level the next gameplay scene plays: the replayed one after a
    // restart, else "Selected_level" (1 when absent). Stores nothing.
    static int levelToPlay();

    // Puts every field back to its default, as a fresh process would see them.
    static void resetForNewProcess();

    // prefix + first + "_" + second, numbers in plain decimal ("-2" for -2).
    static std::string statusKey(const std::string& prefix, int first, int second);
};
