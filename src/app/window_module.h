#pragma once
// The window front end is a module of its own (stuntrun-window.so), loaded
// only when a window opens: headless runs never map SDL, OpenGL or the
// sound libraries. The executable exports the engine and the game for it.

#include "app/window.h"

namespace app {

// Loads the module from beside the executable (the build tree) or from its
// installed folder and runs the window there. Answers kExitNoDisplay, with
// the reason on stderr, when the module cannot be loaded.
int runWindowedModule(engine::Engine& engine, const WindowOptions& options);

}  // namespace app

// The module's entry point: app::runWindowed.
extern "C" int stuntrun_run_windowed(engine::Engine* engine, const app::WindowOptions* options);
