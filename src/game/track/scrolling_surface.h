#pragma once
// A surface whose main texture scrolls with game time along one axis: the
// offset is axis × t × -0.2, so it moves one full repeat every 5 s of game
// time, stands still while the game is frozen and slows in slow motion.
// Needs a MeshRenderer on its object.

#include <glm/glm.hpp>

#include "engine/object.h"
#include "engine/ref.h"

namespace engine {
class MeshRenderer;
}

class ScrollingSurface : public engine::Behaviour {
  public:
    void start() override;        // finds the renderer
    void fixedUpdate() override;  // writes the offset, once per physics step

  protected:
    explicit ScrollingSurface(glm::vec2 axis) : axis_(axis) {}

  private:
    glm::vec2 axis_;
    float scrollSpeed = -0.2f;  // texture repeats per second of game time
    engine::Ref<engine::MeshRenderer> rend;
};
