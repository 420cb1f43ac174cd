#pragma once
// A small self-contained scene for working on the front end without the
// game's scenes: a road with a ramp and a boost strip, a few hundred crates,
// a drivable car (body and four wheels as children), a following camera,
// weather, sounds and a HUD of every widget kind. The car is moved by a toy
// driver, not by physics.

#include "engine/engine.h"

namespace app {

struct DevSceneOptions {
    int controllerType = 0;  // the MobileControls type shown
    int crates = 300;
    bool snow = true;
    bool rain = false;
    bool autopilot = false;  // the car drives itself, burning nitro after a moment
};

// Builds the scene into `engine` now (call outside a frame).
void buildDevScene(engine::Engine& engine, const DevSceneOptions& options = {});

}  // namespace app
