/*
 * Unmangled, exported names let these functions be looked up by string once the module is loaded;
 * each forwards straight to its app function.
 */
#include "app/window_module.h"

extern "C" __attribute__((visibility("default"))) int stuntrun_run_windowed(
    engine::Engine* engine, const app::WindowOptions* options) {
    // Neither pointer may be null, since both become references here.
    return app::runWindowed(*engine, *options);
}

extern "C" __attribute__((visibility("default"))) void stuntrun_start_video() {
    app::startVideoEarly();
}

extern "C" __attribute__((visibility("default"))) void stuntrun_load_opengl() {
    app::loadOpenGlEarly();
}

extern "C" __attribute__((visibility("default"))) void stuntrun_stop_display() {
    app::stopDisplayEarly();
}
