// The gallery: every screen of the game rendered in a real 1280x720 window
// (the DISPLAY, else a private Xvfb with Mesa's software renderer) to a PNG
// under the build directory's gallery/ folder. Each frame must be a picture,
// not a blank window, and the UI must have drawn the texts of the widgets
// that screen is for. The game is brought to each screen by the scenario
// runner, the way QA scripts drive it.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/window.h"
#include "engine/ui.h"
#include "headless/host.h"
#include "headless/runner.h"
#include "support/display.h"
#include "support/image.h"

namespace {

using testsupport::Picture;

// What one captured frame showed.
struct Shot {
    Picture picture;
    std::vector<std::string> texts;  // as the UI drew them, in order
};

class Gallery : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // One X server for the whole run: Mesa keeps state of the first one.
        static testsupport::TestDisplay display;
        available_ = display.ensure();
        setenv("SDL_AUDIODRIVER", "dummy", 0);  // the mixer runs, nothing is heard
    }

    void SetUp() override {
        if (!available_) {
            if (testsupport::TestDisplay::required())
                FAIL() << "no display and no Xvfb";
            GTEST_SKIP() << "no display and no Xvfb";
        }
        headless::HostOptions options;
        options.assetsDir = STUNTRUN_ASSETS_DIR;
        options.memoryPrefs = true;  // a fresh install every test
        options.notices = &log_;
        host_ = std::make_unique<headless::Host>(options);
        app::WindowOptions w;
        w.vsync = false;
        window_ = std::make_unique<app::GameWindow>(host_->engine(), w);
        const int rc = window_->open();
        if (rc == app::kExitNoDisplay || rc == app::kExitNoOpenGL) {
            window_.reset();
            if (testsupport::TestDisplay::required())
                FAIL() << "no usable display (" << rc << ")";
            GTEST_SKIP() << "no usable display (" << rc << ")";
        }
        ASSERT_EQ(rc, app::kExitOk);
        std::filesystem::create_directories(STUNTRUN_GALLERY_DIR);
    }
    void TearDown() override {
        window_.reset();
        host_.reset();
    }

    // Runs scenario lines on the game; every expect in them must hold.
    void play(const std::string& script) {
        headless::Runner runner(log_);
        ASSERT_EQ(runner.runScript(*host_, script), headless::kExitOk) << log_.str();
    }
    // Draws a few frames and keeps the last one as <name>.png.
    Shot shoot(const std::string& name, int frames = 3) {
        for (int i = 1; i < frames; ++i)
            window_->frame(1.0 / 60.0);
        const std::string path =
            (std::filesystem::path(STUNTRUN_GALLERY_DIR) / (name + ".png")).string();
        window_->captureNextFrame(path);
        window_->frame(1.0 / 60.0);
        EXPECT_EQ(window_->captureError(), "") << name;
        Shot shot;
        shot.texts = window_->drawnTexts();
        if (auto picture = testsupport::loadPng(path))
            shot.picture = std::move(*picture);
        else
            ADD_FAILURE() << "no PNG at " << path;
        return shot;
    }

    // The text a named Text widget holds now.
    std::string textOf(const char* object) const {
        engine::GameObject* o = host_->engine().findNamed(object);
        engine::Text* t = o ? o->getComponent<engine::Text>() : nullptr;
        return t ? t->text : std::string("<no Text on ") + object + ">";
    }

    static void expectPicture(const Shot& shot, const std::string& name) {
        EXPECT_EQ(shot.picture.width, 1280) << name;
        EXPECT_EQ(shot.picture.height, 720) << name;
        // A blank or cleared window has a handful of colours and no spread.
        EXPECT_GT(shot.picture.distinctColours(), 400u) << name;
        EXPECT_GT(shot.picture.lumaSpread(), 12.0) << name;
    }
    static void expectTexts(const Shot& shot, const std::vector<std::string>& wanted,
                            const std::string& name) {
        for (const std::string& w : wanted)
            EXPECT_NE(std::find(shot.texts.begin(), shot.texts.end(), w), shot.texts.end())
                << name << ": \"" << w << "\" was not drawn";
    }
    static long indexOf(const Shot& shot, const std::string& text) {
        const auto it = std::find(shot.texts.begin(), shot.texts.end(), text);
        return it == shot.texts.end() ? -1 : it - shot.texts.begin();
    }

    // From a fresh install to the main menu with consent given, past the
    // loading overlay (the banner shows from then on).
    void toMainMenu() {
        ASSERT_NO_FATAL_FAILURE(
            play("frames 2\n"
                 "expect scene == 1\n"
                 "click YesButton\n"
                 "click WelcomeCloseButton\n"
                 "advance 1\n"
                 "expect active.loadingScreenObject == false\n"));
    }
    bool activeNow(const char* object) const {
        engine::GameObject* o = host_->engine().findNamed(object);
        return o && o->activeInHierarchy();
    }
    // From the main menu into level `level` of mode `mode`, past its intro
    // (skipped where it can be), with the engine started.
    void toGameplay(int level, int mode) {
        ASSERT_NO_FATAL_FAILURE(play("call Menus_Script_Handler.ModeClick " + std::to_string(mode) +
                                     "\npref set Selected_level int " + std::to_string(level) +
                                     "\nscene 2\nexpect scene == 2\n"));
        for (int i = 0; i < 40 && !activeNow("engineButton"); ++i) {
            ASSERT_NO_FATAL_FAILURE(play("advance 0.5\n"));
            if (activeNow("skipbutton")) {
                ASSERT_NO_FATAL_FAILURE(play("click skipbutton\n"));
            }
        }
        ASSERT_NO_FATAL_FAILURE(
            play("click engineButton\nadvance 1.5\nexpect active.controls == true\n"));
    }

    std::ostringstream log_;
    std::unique_ptr<headless::Host> host_;
    std::unique_ptr<app::GameWindow> window_;
    static inline bool available_ = false;
};

// On a fresh install the consent question sits above the welcome dialog,
// though its gate is created first (it must run before any ad request).
TEST_F(Gallery, FreshInstallDrawsConsentAboveWelcome) {
    ASSERT_NO_FATAL_FAILURE(
        play("frames 2\nexpect scene == 1\nexpect active.ConsentDialog == true\n"));
    const Shot shot = shoot("fresh_install");
    expectPicture(shot, "fresh_install");
    expectTexts(shot, {"Your privacy", "Yes", "No", "Welcome!", "THANKS"}, "fresh_install");
    EXPECT_GT(indexOf(shot, "Your privacy"), indexOf(shot, "Welcome!"));
}

TEST_F(Gallery, MenuGarageModeAndLevelSelection) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    Shot shot = shoot("main_menu");
    expectPicture(shot, "main_menu");
    expectTexts(shot, {"STUNT RUN", "PLAY", "GARAGE", textOf("storeCoinBar")}, "main_menu");

    ASSERT_NO_FATAL_FAILURE(play("click GarageButton\n"));
    shot = shoot("garage");
    expectPicture(shot, "garage");
    expectTexts(shot, {"Street Hopper", "SELECT", "BACK", ">"}, "garage");

    ASSERT_NO_FATAL_FAILURE(
        play("click selectButton\nexpect active.ModeSelectionScreen == true\n"));
    shot = shoot("mode_selection");
    expectPicture(shot, "mode_selection");
    expectTexts(shot, {"Choose a mode", "Day", "Night", "Desert", "Sunset", "Snow"},
                "mode_selection");

    ASSERT_NO_FATAL_FAILURE(
        play("click ModeButton1\nexpect active.level_selection_Bigner == true\n"));
    shot = shoot("level_selection");
    expectPicture(shot, "level_selection");
    expectTexts(shot, {"Choose a level", "1  First Jump", "UNLOCK NEXT (VIDEO)"},
                "level_selection");
}

TEST_F(Gallery, PauseDialog) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(toGameplay(1, 1));
    ASSERT_NO_FATAL_FAILURE(play("click gp_1\nexpect active.pause_dailoug == true\n"));
    const Shot shot = shoot("pause_dialog");
    expectPicture(shot, "pause_dialog");
    expectTexts(shot, {"Paused", "RESUME", "RESTART", "HOME"}, "pause_dialog");
}

TEST_F(Gallery, CompletionDialog) {
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(toGameplay(1, 1));
    ASSERT_NO_FATAL_FAILURE(
        play("autopilot on\n"
             "advance 3.5\n"
             "click TutorialOkButton\n"
             "advance 40\n"
             "expect active.LevelCompleteCanvas == true\n"));
    const Shot shot = shoot("level_complete");
    expectPicture(shot, "level_complete");
    expectTexts(shot, {"Level complete!", "NEXT", "2X COINS", "REPLAY", "HOME"}, "level_complete");
}

// A frame of each shipped level in each mode, with its HUD.
struct LevelInMode {
    int level, mode;
};

class GalleryLevels : public Gallery, public ::testing::WithParamInterface<LevelInMode> {};

TEST_P(GalleryLevels, GameplayFrame) {
    const auto [level, mode] = GetParam();
    const std::string name = "level_" + std::to_string(level) + "_mode_" + std::to_string(mode);
    ASSERT_NO_FATAL_FAILURE(toMainMenu());
    ASSERT_NO_FATAL_FAILURE(toGameplay(level, mode));
    const char* skies[] = {"DaySky", "NightSky", "DesertSky", "SunsetSky", "SnowSky"};
    ASSERT_NO_FATAL_FAILURE(
        play(std::string("expect render.skybox == \"") + skies[mode - 1] + "\"\n"));
    const Shot shot = shoot(name);
    expectPicture(shot, name);
    expectTexts(shot, {"II", "CAM", "RESET", textOf("timeTicker")}, name);
}

std::vector<LevelInMode> everyLevelInEveryMode() {
    std::vector<LevelInMode> all;
    for (int level = 1; level <= 5; ++level)
        for (int mode = 1; mode <= 5; ++mode)
            all.push_back({level, mode});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Shipped, GalleryLevels, ::testing::ValuesIn(everyLevelInEveryMode()),
                         [](const auto& info) {
                             return "Level" + std::to_string(info.param.level) + "Mode" +
                                    std::to_string(info.param.mode);
                         });

}  // namespace
