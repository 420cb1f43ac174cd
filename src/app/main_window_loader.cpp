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

std::vector<std::filesystem::path> moduleCandidates() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const std::filesystem::path dir = exe.parent_path();
    return {dir / kModuleName, dir / STUNTRUN_INSTALLED_MODULE_DIR / kModuleName};
}

}  // namespace

int runWindowedModule(engine::Engine& engine, const WindowOptions& options) {
    using Entry = int (*)(engine::Engine*, const WindowOptions*);
    std::string reasons;
    for (const std::filesystem::path& candidate : moduleCandidates()) {
        std::error_code error;
        if (!std::filesystem::exists(candidate, error)) {
            reasons += "\n  " + candidate.string() + ": not there";
            continue;
        }
        // Kept loaded for the rest of the process: SDL and the drivers
        // register exit handlers.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = dlerror();
            reasons += "\n  " + candidate.string() + ": " + (why ? why : "cannot be loaded");
            continue;
        }
        auto entry = reinterpret_cast<Entry>(dlsym(module, "stuntrun_run_windowed"));
        if (!entry) {
            reasons += "\n  " + candidate.string() + ": no entry point";
            continue;
        }
        return entry(&engine, &options);
    }
    std::cerr << "stuntrun: cannot load the window front end " << kModuleName << ':' << reasons
              << '\n';
    return kExitNoDisplay;
}

}  // namespace app
