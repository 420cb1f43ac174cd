#pragma once
// The menu's view of the records: the best time and medal on each level
// button, and the records screen off the main menu listing every level with
// its best time and medal. The back key on the records screen returns to the
// main menu.
//
// Scene wiring: per level (index = level number - 1) the level button's
// best-time label and medal image and the records screen's row label and
// medal; the targets per level number; the two screens.

#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/ui.h"
#include "game/records/records.h"

class RecordsBoard : public engine::Behaviour {
    STUNT_BEHAVIOUR(RecordsBoard)

    static inline engine::Ref<RecordsBoard> board;  // the live one

    std::vector<records::MedalTargets> targets;  // by level number (entry 0 unused)
    std::vector<engine::Ref<engine::Text>> buttonTimes;
    std::vector<engine::Ref<engine::Image>> buttonMedals;
    std::vector<engine::Ref<engine::Text>> rowTimes;
    std::vector<engine::Ref<engine::Image>> rowMedals;
    engine::Ref<engine::Text> summary;  // "3 gold  1 silver  0 bronze"
    engine::Ref<engine::GameObject> recordsScreen;
    engine::Ref<engine::GameObject> mainMenu;

    void awake() override;
    void start() override;

    void openRecords();
    void closeRecords();
    // Rewrites every label from the store.
    void refresh();

    // The back key, before the main menu's own handling: answers true when
    // the records screen was open (and is now closed).
    static bool backFromRecords();
};
