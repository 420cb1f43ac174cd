/*
 * Start asks the engine for scene 1; describe registers nothing.
 */
#include "game/menus/splash_video.h"

#include "engine/engine.h"

void SplashVideo::describe(engine::ClassBuilder<SplashVideo>&) {}

void SplashVideo::start() {
    engine().loadScene(kMenuScene);
}
