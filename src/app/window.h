#pragma once
// The desktop window: SDL2 with an OpenGL 3.3 core context, the renderer,
// the ImGui UI, input and SDL audio around an engine the host has already
// set up (scenes registered, start scene loaded, service hook installed).

#include <string>

#include "engine/engine.h"

namespace app {

struct WindowOptions {
    int width = 1280, height = 720;  // window size in pixels (resizable later)
    bool fullscreen = false;         // desktop fullscreen; F11 toggles it too
    bool vsync = true;
    bool adsOn = true;           // false: every ad stand-in is switched off (no cards)
    std::string screenshotPath;  // write a PNG of the frame after `frames` frames, then quit
    int frames = 0;  // > 0: quit after this many frames (1 when only a screenshot is asked)
};

// What runWindowed answers.
inline constexpr int kExitOk = 0;      // the window was closed or the game quit
inline constexpr int kExitFailed = 1;  // the screenshot could not be written
// No display to open a window on: fall back to headless. SDL's off-screen
// driver counts as no display unless SDL_VIDEODRIVER names it.
inline constexpr int kExitNoDisplay = 3;
inline constexpr int kExitNoOpenGL = 4;  // a window, but no OpenGL 3.3 core context

// Runs the game in a window until it is closed, the game asks to quit
// (device().quitRequested()) or the asked frames are done. Each frame:
// SDL events → input → engine.frame(real frame time, at most 0.1 s) →
// sound → 3D → UI → swap. F11 toggles fullscreen. Prints a one-line
// frame-time summary to stderr when `frames` is set.
int runWindowed(engine::Engine& engine, const WindowOptions& options);

}  // namespace app
