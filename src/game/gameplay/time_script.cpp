/*
 * Counts a time value down in a sequence and writes it to a label, as a plain number or as minutes
 * and seconds. Enabling starts the sequence, which ends itself at zero after handing over to
 * timeRanOut. addExtraTime raises the value and starts a new sequence if none is running, so one
 * countdown at most works on TimerVal.
 */
#include "game/gameplay/time_script.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/gameplay/game_play_script_handler.h"

void TimeScript::describe(engine::ClassBuilder<TimeScript>& c) {
    c.op("addExtraTime", &TimeScript::addExtraTime);
    c.field("TimerVal", &TimeScript::TimerVal);
    c.field("mm_ss", &TimeScript::mm_ss);
    c.field("Stop", &TimeScript::Stop);
    c.field("initalized", &TimeScript::initalized);
}

std::string TimeScript::general(float value) {
    char buf[32];
    // Without a precision, to_chars writes the fewest digits that read back as the same float.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(value);
}

std::string TimeScript::minutesSeconds(float minutesPart, float secondsPart) {
    // Any float is shown without overflow: the digits come from the rounded
    // magnitude as a double, never from a narrowing to an integer type.
    auto twoDigits = [](float v) {
        if (std::isnan(v))
            v = 0.0f;
        // Infinity becomes the largest float with its sign, about 3.4e38, whose 39 digits fit the
        // buffer below.
        const double magnitude = std::round(std::fabs(static_cast<double>(
            std::isinf(v) ? std::copysign(std::numeric_limits<float>::max(), v) : v)));
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, "%.0f", magnitude);
        std::string digits(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (digits.size() < 2)
            digits.insert(0, 1, '0');
        // The sign returns only if rounding left something: -0.4 gives "00", -7 gives "-07".
        return v < 0.0f && magnitude > 0.0 ? "-" + digits : digits;
    };
    return twoDigits(minutesPart) + ":" + twoDigits(secondsPart);
}

void TimeScript::onEnable() {
    startSequence(TimeCounter());
}

void TimeScript::start() {
    if (engine::Text* label = TimerText.get())
        label->text = general(TimerVal);
}

void TimeScript::writeLabel() {
    engine::Text* label = TimerText.get();
    if (!label)
        return;
    if (mm_ss) {
        // 90.25 splits into 1 and 30.25, shown as "01:30".
        minutes = std::floor(TimerVal / 60.0f);
        seconds = std::fmod(TimerVal, 60.0f);
        label->text = minutesSeconds(minutes, seconds);
    } else {
        label->text = general(TimerVal);
    }
}

engine::Sequence TimeScript::TimeCounter() {
    // One tick per second of game time while the object stays active.
    for (;;) {
        // The wait comes first, so the starting value stands for a full second.
        co_await engine::WaitGame{1.0};
        bool ranOut = false;
        if (!Stop) {
            TimerVal -= 1.0f;
            // The count ends at zero; it never shows a negative time.
            if (TimerVal <= 0.0f) {
                TimerVal = 0.0f;
                ranOut = true;
            }
        }
        if (mm_ss) {
            minutes = std::floor(TimerVal / 60.0f);
            seconds = std::fmod(TimerVal, 60.0f);
        }
        if (!Stop)
            writeLabel();
        if (TimerVal < 20.0f)
            if (engine::Text* label = TimerText.get())
                label->color = engine::Color{1, 0, 0, 1};
        // Acted on last, so the label already shows zero when the game freezes.
        if (ranOut) {
            timeRanOut();
            co_return;
        }
    }
}

void TimeScript::timeRanOut() {
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    if (!gp || gp->level_complete_or_fail_event)
        return;
    engine::debugLog("TimeScript: time is up");
    engine().time().timeScale = GamePlayScript_Handler::kFrozenTimeScale;
    gp->IsGameStarted = false;
    if (engine::GameObject* offer = gp->WatchVideoDialogue_Time.get())
        offer->setActive(true);
}

void TimeScript::addExtraTime(float extra) {
    TimerVal += extra;
    writeLabel();
    // A running count simply goes on from the larger value; a second one would take off two
    // seconds per second. An inactive object is left to onEnable.
    if (gameObject().activeInHierarchy() && runningSequences() == 0)
        startSequence(TimeCounter());
}
