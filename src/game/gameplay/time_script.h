#pragma once
// The HUD countdown. It counts whenever its object is active (enable starts
// it, deactivation ends it) and subtracts one second per second of game time.
// At zero it stops, freezes the game and offers extra time for a video.

#include <string>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/sequence.h"
#include "engine/ui.h"

class TimeScript : public engine::Behaviour {
    STUNT_BEHAVIOUR(TimeScript)

    engine::Ref<engine::Text> TimerText;  // the HUD label
    float TimerVal = 0.0f;                // remaining seconds; scene sets the start
    bool mm_ss = false;                   // "02:04" instead of "124"
    bool Stop = false;                    // ticks change neither the value nor the label
    bool initalized = false;

    void onEnable() override;
    void start() override;

    // Adds `seconds` (the paid extra time), shows the new value and, if the
    // count had stopped at zero, starts it again.
    void addExtraTime(float seconds);

    // "{0:00}:{1:00}" of whole minutes and seconds, each rounded.
    static std::string minutesSeconds(float minutes, float seconds);
    // Shortest decimal form of the value ("120", "90.25").
    static std::string general(float value);

  private:
    engine::Sequence TimeCounter();
    void writeLabel();
    void timeRanOut();

    float minutes = 0.0f;
    float seconds = 0.0f;
    float temp = 0.0f;
    float val = 1.0f;
};
