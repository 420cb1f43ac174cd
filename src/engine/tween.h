#pragma once
// Value tweens over game time with a per-step callback, linear. A tween
// bound to an owner stops when the owner is destroyed.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/ref.h"

namespace engine {

class Camera;
struct Time;

class Tweens {
  public:
    using Step = std::function<void(float)>;
    using Done = std::function<void()>;

    // Runs `step` once per frame with the value between from and to; the
    // last step gets exactly `to`, then `done` runs. Answers an id.
    std::uint64_t value(const Tracked* owner, float from, float to, float duration, Step step,
                        Done done = {});
    // Tweens a camera's field of view to `to`.
    std::uint64_t fieldOfView(Camera& camera, float to, float duration);

    void cancel(std::uint64_t id);
    void cancelAll(const Tracked* owner);
    bool isTweening(std::uint64_t id) const;
    std::size_t active() const { return tweens_.size(); }

    void step(const Time& time);  // once per frame, by the engine

  private:
    struct Tween {
        std::uint64_t id;
        bool owned;
        std::weak_ptr<const void> owner;
        const Tracked* ownerPtr;
        float from, to, duration, elapsed;
        Step step;
        Done done;
    };
    std::vector<Tween> tweens_;
    std::uint64_t nextId_ = 1;
};

}  // namespace engine
