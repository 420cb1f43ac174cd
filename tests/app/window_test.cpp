// The one test with a real window: a small scene rendered for a few frames
// into a PNG. Without a display it starts its own Xvfb when there is one on
// the PATH; with neither it skips.

#include "app/window.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "app/dev_scene.h"
#include "sdk/services.h"

extern char** environ;

namespace app {
namespace {

// An X server of our own for the length of the test.
class OwnXvfb {
  public:
    ~OwnXvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Starts Xvfb and points DISPLAY at it; false when it cannot.
    bool start() {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd",  fd,          "-screen",
                                         "0",    "1280x720x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            close(fds[0]);
            return false;
        }
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty())
            return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

  private:
    pid_t pid_ = -1;
};

// Mesa unloads its software driver when the window closes. LeakSanitizer
// could then not name the library that its leftovers came from, and the
// suppressions (lsan.supp) could not match them; keep the driver mapped.
void keepMesaLoaded() {
    dlopen("libglapi.so.0", RTLD_NOW | RTLD_NODELETE);
    void* glx = dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    link_map* map = nullptr;
    if (!glx || dlinfo(glx, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return;
    const std::filesystem::path driver =
        std::filesystem::path(map->l_name).parent_path() / "dri" / "swrast_dri.so";
    dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE);
}

TEST(WindowEndToEnd, RendersASceneIntoAScreenshot) {
    OwnXvfb xvfb;
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !xvfb.start())
        GTEST_SKIP() << "no display and no Xvfb";
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // the mixer runs, nothing is heard
    keepMesaLoaded();

    sdk::resetServices();
    engine::Engine engine;
    engine.setScene(0, [](engine::Engine& e) { buildDevScene(e, DevSceneOptions{.crates = 40}); });
    engine.addFrameHook(
        [](engine::Engine& e) { sdk::services().advance(e.time().unscaledDeltaTime); });
    engine.loadSceneNow(0);

    const std::filesystem::path png = std::filesystem::path(testing::TempDir()) /
                                      ("stuntrun_window_" + std::to_string(getpid()) + ".png");
    std::filesystem::remove(png);
    WindowOptions options;
    options.width = 640;
    options.height = 360;
    options.vsync = false;
    options.screenshotPath = png.string();
    options.frames = 10;
    const int rc = runWindowed(engine, options);
    if (rc == kExitNoDisplay || rc == kExitNoOpenGL)
        GTEST_SKIP() << "no usable display (" << rc << ")";
    ASSERT_EQ(rc, kExitOk);
    EXPECT_EQ(engine.frameCount(), 10u);

    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(png.string().c_str(), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr) << "no PNG at " << png;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    std::set<unsigned> colours;
    for (int i = 0; i < w * h; ++i)
        colours.insert(static_cast<unsigned>(pixels[3 * i]) << 16 |
                       static_cast<unsigned>(pixels[3 * i + 1]) << 8 | pixels[3 * i + 2]);
    // Sky above, road below: the top and bottom rows differ, and the frame
    // holds far more than a handful of colours.
    const int top = (2 * w + w / 2) * 3, bottom = ((h - 3) * w + w / 2) * 3;
    const int diff = std::abs(pixels[top] - pixels[bottom]) +
                     std::abs(pixels[top + 1] - pixels[bottom + 1]) +
                     std::abs(pixels[top + 2] - pixels[bottom + 2]);
    stbi_image_free(pixels);
    EXPECT_GT(colours.size(), 200u);
    EXPECT_GT(diff, 30);
    std::filesystem::remove(png);
    sdk::resetServices();
}

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WindowWithoutDisplay, AnswersNoDisplay) {
    const ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    const ScopedEnv display("DISPLAY", ":65000");  // no server there
    engine::Engine engine;
    EXPECT_EQ(runWindowed(engine, WindowOptions{}), kExitNoDisplay);
    EXPECT_EQ(engine.frameCount(), 0u);
}

}  // namespace
}  // namespace app
