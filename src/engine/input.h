#pragma once
// Input as the game reads it: the back key and touches. The host (window or
// scenario runner) feeds it before each frame.

#include <glm/glm.hpp>
#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
    int id = 0;
    glm::vec2 position{0.0f};       // pixels
    glm::vec2 deltaPosition{0.0f};  // pixels moved since the last frame
    TouchPhase phase = TouchPhase::Began;
};

class Input {
  public:
    // Host side: queue for the next frame.
    void pressBack() { backQueued_ = true; }
    void setTouches(std::vector<Touch> touches) { queuedTouches_ = std::move(touches); }

    // Game side, valid during a frame.
    bool backKeyDown() const { return backDown_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& touch(int i) const { return touches_.at(static_cast<std::size_t>(i)); }

    // Called by the engine at the start of each frame.
    void beginFrame() {
        backDown_ = backQueued_;
        backQueued_ = false;
        touches_ = queuedTouches_;
    }

  private:
    bool backQueued_ = false;
    bool backDown_ = false;
    std::vector<Touch> queuedTouches_;
    std::vector<Touch> touches_;
};

}  // namespace engine
