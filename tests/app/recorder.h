#pragma once
// Behaviours the app tests bind widgets and host actions to.

#include <string>
#include <vector>

#include "engine/engine.h"

namespace apptest {

class Recorder : public engine::Behaviour {
    STUNT_BEHAVIOUR(Recorder)
    std::vector<std::string> calls;
    float lastValue = -1.0f;
    void hit() { calls.push_back("hit"); }
    void other() { calls.push_back("other"); }
    void value(float v) {
        calls.push_back("value");
        lastValue = v;
    }
};

inline void Recorder::describe(engine::ClassBuilder<Recorder>& c) {
    c.op("hit", &Recorder::hit);
    c.op("other", &Recorder::other);
    c.op("value", &Recorder::value);
}

// Stands in for the game's gameplay controller, reached only by its name.
class GamePlayScript_Handler : public engine::Behaviour {
    STUNT_BEHAVIOUR(GamePlayScript_Handler)
    int pauses = 0;
    void pause_game_play() { ++pauses; }
};

inline void GamePlayScript_Handler::describe(engine::ClassBuilder<GamePlayScript_Handler>& c) {
    c.op("pause_game_play", &GamePlayScript_Handler::pause_game_play);
}

inline engine::Binding bindTo(const char* className, const char* op) {
    engine::Binding b;
    b.className = className;
    b.op = op;
    return b;
}

}  // namespace apptest
