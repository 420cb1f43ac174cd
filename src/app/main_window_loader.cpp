// Part of the executable, not of the module it loads.

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/window_module.h"

namespace app {

namespace {

constexpr const char* kModuleName = "stuntrun-window.so";

// Looks beside the running binary first, then in the installed folder. The path comes from
// /proc/self/exe, so neither the working directory nor the way the program was started matters; if
// the link cannot be read there are no candidates.
std::vector<std::filesystem::path> moduleCandidates() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const std::filesystem::path dir = exe.parent_path();
    return {dir / kModuleName, dir / STUNTRUN_INSTALLED_MODULE_DIR / kModuleName};
}

}  // namespace

// Takes the first candidate that loads and has all four entry points. Each one passed over adds
// its cause to reasons_, which run() prints if none fits.
WindowModule::WindowModule() {
    for (const std::filesystem::path& candidate : moduleCandidates()) {
        std::error_code error;
        if (!std::filesystem::exists(candidate, error)) {
            reasons_ += "\n  " + candidate.string() + ": not there";
            continue;
        }
        // RTLD_NOW makes a missing library symbol fail here, where the next candidate can still be
        // tried, rather than at a first call later.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = dlerror();
            reasons_ += "\n  " + candidate.string() + ": " + (why ? why : "cannot be loaded");
            continue;
        }
        auto run = reinterpret_cast<Run>(dlsym(module, "stuntrun_run_windowed"));
        auto video = reinterpret_cast<Step>(dlsym(module, "stuntrun_start_video"));
        auto openGl = reinterpret_cast<Step>(dlsym(module, "stuntrun_load_opengl"));
        auto stop = reinterpret_cast<Step>(dlsym(module, "stuntrun_stop_display"));
        if (!run || !video || !openGl || !stop) {
            reasons_ += "\n  " + candidate.string() + ": no entry point";
            continue;
        }
        // Set together only after all four were found, so the module is used whole or not at all.
        run_ = run;
        startVideo_ = video;
        loadOpenGl_ = openGl;
        stop_ = stop;
        return;
    }
}

WindowModule::~WindowModule() {
    if (stop_)
        stop_();
}

// Without a module this does nothing and says nothing; run() is the one that reports it.
void WindowModule::startVideo() {
    if (startVideo_)
        startVideo_();
}

void WindowModule::loadOpenGl() {
    if (loadOpenGl_)
        loadOpenGl_();
}

int WindowModule::run(engine::Engine& engine, const WindowOptions& options) {
    if (run_)
        return run_(&engine, &options);
    std::cerr << "stuntrun: cannot load the window front end " << kModuleName << ':' << reasons_
              << '\n';
    // runWindow in main.cpp answers this code by going on headless.
    return kExitNoDisplay;
}

}  // namespace app
