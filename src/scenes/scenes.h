#pragma once
// The game's scenes by build index, built from the loaded data.

#include <memory>

#include "engine/engine.h"
#include "scenes/assets.h"

namespace scenes {

inline constexpr int kSplashScene = 0;
inline constexpr int kMenuScene = 1;
inline constexpr int kGameplayScene = 2;
inline constexpr int kStartScene = kSplashScene;

// Registers every scene of the build with `e`. The builders share `assets`
// with whoever else holds it, for as long as `e` keeps them.
void registerScenes(engine::Engine& e, std::shared_ptr<const Assets> assets);

// Scene 0: the coin bank, the sound manager and the splash, which hands over
// to the menu before its first frame ends.
void buildSplashScene(engine::Engine& e, const Assets& assets);
// Scene 1: bank, sound manager, consent gate, menu controller, mode and
// level selection, garage and showroom.
void buildMenuScene(engine::Engine& e, const Assets& assets);
// Scene 2: bank, sound manager, gameplay controller, levels, vehicles,
// camera rig, HUD, dialogs and the rating dialog. The level the controller
// will play ("Selected_level") sets the timer and the weather at build time.
void buildGameplayScene(engine::Engine& e, const Assets& assets);

}  // namespace scenes
