#pragma once
// A surface whose texture scrolls along its vertical axis: the main
// texture's offset is (0, t × -0.2), t being game time. Needs a MeshRenderer
// on its object.

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"

namespace engine {
class MeshRenderer;
}

class SciFiOffSet : public engine::Behaviour {
    STUNT_BEHAVIOUR(SciFiOffSet)

    void start() override;        // finds the renderer
    void fixedUpdate() override;  // writes the offset, once per physics step

  private:
    float scrollSpeed = -0.2f;  // texture repeats per second of game time
    engine::Ref<engine::MeshRenderer> rend;
};
