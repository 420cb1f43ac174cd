#pragma once
// The game's scenes by build index, built from the loaded data.

#include <memory>

#include "engine/engine.h"
#include "scenes/assets.h"

namespace scenes {

inline constexpr int kStartScene = 0;

// Registers every scene of the build with `e`. The builders keep their own
// copy of the data, so `assets` need not outlive this call.
void registerScenes(engine::Engine& e, const Assets& assets);

// Scene 0: the coin bank, the sound manager and the consent gate.
void buildStartScene(engine::Engine& e, const Assets& assets);

}  // namespace scenes
