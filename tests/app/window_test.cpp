// A real window: a small scene rendered for a few frames into a PNG.
// Without a display it starts its own Xvfb when there is one on the PATH;
// with neither it skips.

#include "app/window.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/dev_scene.h"
#include "game/settings/game_settings.h"
#include "sdk/services.h"
#include "support/display.h"
#include "support/image.h"

namespace app {
namespace {

// At full scale and drawn smaller and scaled up to the window alike, the
// screenshot is the whole window with the scene in it.
TEST(WindowEndToEnd, RendersASceneIntoAScreenshot) {
    testsupport::TestDisplay display;
    if (!display.ensure()) {
        if (testsupport::TestDisplay::required())
            FAIL() << "no display and no Xvfb";
        GTEST_SKIP() << "no display and no Xvfb";
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // the mixer runs, nothing is heard

    for (const float renderScale : {1.0f, 0.5f}) {
        SCOPED_TRACE(renderScale);
        sdk::resetServices();
        engine::Engine engine;
        settings::GameSettings chosen = settings::live();
        chosen.picture.renderScale = renderScale;
        settings::change(engine.prefs(), chosen);
        engine.setScene(0,
                        [](engine::Engine& e) { buildDevScene(e, DevSceneOptions{.crates = 40}); });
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
        settings::resetLive();
        if (rc == kExitNoDisplay || rc == kExitNoOpenGL) {
            if (testsupport::TestDisplay::required())
                FAIL() << "no usable display (" << rc << ")";
            GTEST_SKIP() << "no usable display (" << rc << ")";
        }
        ASSERT_EQ(rc, kExitOk);
        EXPECT_EQ(engine.frameCount(), 10u);

        const auto picture = testsupport::loadPng(png.string());
        ASSERT_TRUE(picture) << "no PNG at " << png;
        EXPECT_EQ(picture->width, 640);
        EXPECT_EQ(picture->height, 360);
        // Sky above, road below, corner to corner: the top and bottom rows
        // differ, and the frame holds far more than a handful of colours.
        for (const int x : {2, 320, 637}) {
            const auto top = picture->at(x, 2), bottom = picture->at(x, 357);
            const int diff = std::abs(top[0] - bottom[0]) + std::abs(top[1] - bottom[1]) +
                             std::abs(top[2] - bottom[2]);
            EXPECT_GT(diff, 30) << "column " << x;
        }
        EXPECT_GT(picture->distinctColours(), 200u);
        std::filesystem::remove(png);
        sdk::resetServices();
    }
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
