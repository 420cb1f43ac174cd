#pragma once
// The window front end is a module of its own (stuntrun-window.so), loaded
// only when a window opens: headless runs never map SDL, OpenGL or the
// sound libraries. The executable exports the engine and the game for it.

#include <string>

#include "app/window.h"

namespace app {

// The module, loaded from beside the executable (the build tree) or from its
// installed folder; it stays loaded for the rest of the process (SDL and the
// drivers register exit handlers).
class WindowModule {
  public:
    WindowModule();
    // Lets go of an early display no window took over.
    ~WindowModule();
    WindowModule(const WindowModule&) = delete;
    WindowModule& operator=(const WindowModule&) = delete;

    // startVideoEarly and loadOpenGlEarly in the module, on this thread;
    // nothing when the module could not be loaded.
    void startVideo();
    void loadOpenGl();
    // Runs the window there. Answers kExitNoDisplay, with the reason on
    // stderr, when the module could not be loaded.
    int run(engine::Engine& engine, const WindowOptions& options);

  private:
    using Run = int (*)(engine::Engine*, const WindowOptions*);
    using Step = void (*)();
    Run run_ = nullptr;
    Step startVideo_ = nullptr, loadOpenGl_ = nullptr, stop_ = nullptr;
    std::string reasons_;  // why no candidate could be loaded
};

}  // namespace app

// The module's entry points: app::runWindowed, app::startVideoEarly,
// app::loadOpenGlEarly and app::stopDisplayEarly.
extern "C" int stuntrun_run_windowed(engine::Engine* engine, const app::WindowOptions* options);
extern "C" void stuntrun_start_video();
extern "C" void stuntrun_load_opengl();
extern "C" void stuntrun_stop_display();
