#pragma once
// A surface whose texture scrolls along its horizontal axis (belts, screens):
// the main texture's offset is (t × -0.2, 0), t being game time, so it moves
// one full repeat every 5 s of game time, stands still while the game is
// frozen and slows down in slow motion. Needs a MeshRenderer on its object.

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"

namespace engine {
class MeshRenderer;
}

class TextureOffSet : public engine::Behaviour {
    STUNT_BEHAVIOUR(TextureOffSet)

    void start() override;        // finds the renderer
    void fixedUpdate() override;  // writes the offset, once per physics step

  private:
    float scrollSpeed = -0.2f;  // texture repeats per second of game time
    engine::Ref<engine::MeshRenderer> rend;
};
