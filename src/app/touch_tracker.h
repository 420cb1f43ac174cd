#pragma once
// Turns pointer events (the mouse as one finger, touch-screen fingers) into
// the engine's per-frame touches: ids, window-pixel positions (origin
// top-left), movement since the last frame and phases.

#include <cstdint>
#include <limits>
#include <vector>

#include <glm/glm.hpp>

#include "engine/input.h"

namespace app {

class TouchTracker {
  public:
    // The key that stands for the mouse; touch fingers use their device ids.
    static constexpr std::int64_t kMouseKey = std::numeric_limits<std::int64_t>::min();

    // Host side, as events arrive. A press of a key already down counts as a
    // move; moves and releases of unknown keys are ignored.
    void press(std::int64_t key, glm::vec2 position);
    void move(std::int64_t key, glm::vec2 position);
    void release(std::int64_t key, glm::vec2 position);
    // Every pointer ends (the window lost focus or the touch was cancelled).
    void releaseAll();

    // Once per frame: the touches of this frame. A pointer pressed since the
    // last frame is Began (delta 0), even when it was released again at
    // once; its Ended follows next frame. Ended pointers are then forgotten.
    const std::vector<engine::Touch>& frame();

    // Pointers down now, in press order, with their touch ids.
    struct Pointer {
        std::int64_t key = 0;
        int id = 0;
        glm::vec2 position{0.0f};
        bool pressedThisFrame = false;  // not yet reported by frame()
        bool released = false;
    };
    const std::vector<Pointer>& pointers() const { return pointers_; }
    const Pointer* find(std::int64_t key) const;

  private:
    struct State {
        Pointer pointer;
        glm::vec2 lastFramePosition{0.0f};
    };
    State* findState(std::int64_t key);
    int freeId() const;
    void refreshPointers();

    std::vector<State> states_;
    std::vector<Pointer> pointers_;
    std::vector<engine::Touch> touches_;
};

}  // namespace app
