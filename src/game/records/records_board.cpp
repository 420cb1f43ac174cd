/*
 * Fills the level buttons and the records screen from stored best times, and switches between that
 * screen and the main menu. Everything shown is rebuilt by refresh, which runs at start and on
 * each opening. awake publishes the instance that the static backFromRecords needs to reach the
 * open screen.
 */
#include "game/records/records_board.h"

#include <array>
#include <string>

#include "engine/engine.h"
#include "game/audio/sound_manager_script.h"

namespace {

// Without a medal the image's object is hidden, though its colour is still set.
void showMedal(engine::Image* img, records::Medal medal) {
    if (!img)
        return;
    img->color = records::medalColor(medal);
    img->gameObject().setActive(medal != records::Medal::None);
}

}  // namespace

void RecordsBoard::describe(engine::ClassBuilder<RecordsBoard>& c) {
    c.op("openRecords", &RecordsBoard::openRecords);
    c.op("closeRecords", &RecordsBoard::closeRecords);
    c.op("refresh", &RecordsBoard::refresh);
}

void RecordsBoard::awake() {
    board = this;
}

void RecordsBoard::start() {
    refresh();
}

void RecordsBoard::refresh() {
    records::BestTimes best(engine().prefs());
    std::array<int, 4> counts{};
    // Entry 0 is unused, so four entries mean levels 1 to 3; an empty list must not wrap below
    // zero.
    const std::size_t levels = targets.empty() ? 0 : targets.size() - 1;
    for (std::size_t i = 0; i < levels; ++i) {
        const int level = static_cast<int>(i) + 1;
        const std::optional<float> t = best.best(level);
        const records::Medal medal =
            t ? records::medalFor(*t, targets[i + 1]) : records::Medal::None;
        // Medal values serve as indices: 0 none, 1 bronze, 2 silver, 3 gold. The summary reads
        // them back that way.
        ++counts[static_cast<std::size_t>(medal)];
        const std::string time = t ? records::formatTime(*t) : std::string("-:--.--");
        // Each list is bounded separately, so shorter lists and unset references are skipped. A
        // button hides its label without a time, while a row shows dashes.
        if (i < buttonTimes.size())
            if (engine::Text* label = buttonTimes[i].get()) {
                label->text = t ? time : std::string();
                label->gameObject().setActive(t.has_value());
            }
        if (i < buttonMedals.size())
            showMedal(buttonMedals[i].get(), medal);
        if (i < rowTimes.size())
            if (engine::Text* label = rowTimes[i].get())
                label->text = time;
        if (i < rowMedals.size())
            showMedal(rowMedals[i].get(), medal);
    }
    if (engine::Text* s = summary.get())
        s->text = std::to_string(counts[3]) + " gold   " + std::to_string(counts[2]) +
                  " silver   " + std::to_string(counts[1]) + " bronze";
}

void RecordsBoard::openRecords() {
    SoundManager_Script::clickIfPresent();
    refresh();
    if (engine::GameObject* m = mainMenu.get())
        m->setActive(false);
    if (engine::GameObject* s = recordsScreen.get())
        s->setActive(true);
}

void RecordsBoard::closeRecords() {
    SoundManager_Script::clickIfPresent();
    if (engine::GameObject* s = recordsScreen.get())
        s->setActive(false);
    if (engine::GameObject* m = mainMenu.get())
        m->setActive(true);
}

bool RecordsBoard::backFromRecords() {
    RecordsBoard* b = board.get();
    engine::GameObject* screen = b ? b->recordsScreen.get() : nullptr;
    // False leaves the back key to the caller: no live board, no screen wired, or the screen not
    // showing.
    if (!screen || !screen->activeInHierarchy())
        return false;
    b->closeRecords();
    return true;
}
