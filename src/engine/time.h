#pragma once
// Frame clocks. Game time runs at timeScale; real time does not. Physics
// and fixedUpdate step at fixedDeltaTime from accumulated scaled time, so a
// scale of 0.00001 all but stops them.

namespace engine {

struct Time {
    double time = 0.0;       // game time since start, seconds
    double realtime = 0.0;   // real time since start, seconds
    float deltaTime = 0.0f;  // scaled duration of this frame
    float unscaledDeltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;          // one physics step
    float timeScale = 1.0f;                // 0 works too: game-time waits then hang
    float maximumDeltaTime = 1.0f / 3.0f;  // a long stall counts as this much
    double fixedAccumulator = 0.0;
};

}  // namespace engine
