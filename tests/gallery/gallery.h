#pragma once
// The gallery's fixture: the game in a real window (the DISPLAY, else a
// private Xvfb with Mesa's software renderer), brought to a screen by the
// scenario runner the way QA scripts drive it or by SDL's own mouse and key
// events, and frames captured to PNGs under the build directory's gallery/
// folder with what the UI drew.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/canvas.h"
#include "app/ui_draw.h"
#include "app/window.h"
#include "engine/ui.h"
#include "headless/host.h"
#include "headless/runner.h"
#include "sdk/services.h"
#include "support/display.h"
#include "support/image.h"

namespace gallery {

using testsupport::Picture;

// What one captured frame showed.
struct Shot {
    std::string name;
    Picture picture;
    std::vector<std::string> texts;  // as the UI drew them, in order
    std::vector<app::DrawnText> lines;
    std::vector<app::DrawnButton> buttons;
};

struct WindowSize {
    int width, height;
};
inline void PrintTo(const WindowSize& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}
// The sizes every dialog is looked at in: a small laptop, the default, full HD.
inline const WindowSize kSizes[] = {{800, 600}, {1280, 720}, {1920, 1080}};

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
            STUNTRUN_NO_DISPLAY("no display and no Xvfb");
        }
        headless::HostOptions options;
        options.assetsDir = STUNTRUN_ASSETS_DIR;
        options.memoryPrefs = true;  // a fresh install every test
        options.notices = &log_;
        host_ = std::make_unique<headless::Host>(options);
        app::WindowOptions w = windowOptions();
        w.vsync = false;
        window_ = std::make_unique<app::GameWindow>(host_->engine(), w);
        const int rc = window_->open();
        if (rc == app::kExitNoDisplay || rc == app::kExitNoOpenGL) {
            window_.reset();
            STUNTRUN_NO_DISPLAY("no usable display (" << rc << ")");
        }
        ASSERT_EQ(rc, app::kExitOk);
        std::filesystem::create_directories(STUNTRUN_GALLERY_DIR);
    }
    void TearDown() override {
        window_.reset();
        host_.reset();
    }
    // The window the test opens; 1280x720 unless a test says otherwise.
    virtual app::WindowOptions windowOptions() const { return {}; }

    // Runs scenario lines on the game; every expect in them must hold.
    void play(const std::string& script) {
        headless::Runner runner(log_);
        ASSERT_EQ(runner.runScript(*host_, script), headless::kExitOk) << log_.str();
    }
    // Draws a few frames and keeps the last one as <name>.png.
    // Every shot is checked for labels broken inside a word.
    Shot shoot(const std::string& name, int frames = 3) {
        for (int i = 1; i < frames; ++i)
            window_->frame(1.0 / 60.0);
        const std::string path =
            (std::filesystem::path(STUNTRUN_GALLERY_DIR) / (name + ".png")).string();
        window_->captureNextFrame(path);
        window_->frame(1.0 / 60.0);
        EXPECT_EQ(window_->captureError(), "") << name;
        Shot shot;
        shot.name = name;
        shot.texts = window_->drawnTexts();
        shot.lines = window_->drawnLines();
        shot.buttons = window_->drawnButtons();
        expectWholeWords(shot);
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

    // A picture of the window's size (or the one given), not a blank one.
    static void expectPicture(const Shot& shot, const std::string& name, int width = 0,
                              int height = 0) {
        int w = width, h = height;
        if (w == 0 || h == 0)
            SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &w, &h);
        EXPECT_EQ(shot.picture.width, w) << name;
        EXPECT_EQ(shot.picture.height, h) << name;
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
    // Every text as drawn: broken into lines only between its words, each
    // line within the box it was fitted to, at a size a player can read.
    static void expectWholeWords(const Shot& shot) {
        for (const app::DrawnText& t : shot.lines) {
            std::istringstream words(t.text);
            std::vector<std::string> expected, drawn;
            for (std::string w; words >> w;)
                expected.push_back(w);
            for (const std::string& line : t.lines) {
                std::istringstream in(line);
                for (std::string w; in >> w;)
                    drawn.push_back(w);
            }
            EXPECT_EQ(drawn, expected)
                << shot.name << ": \"" << t.text << "\" was broken inside a word";
            for (std::size_t i = 0; i < t.lines.size(); ++i)
                EXPECT_LE(t.lineWidths[i], t.boxWidth + 1.0f)
                    << shot.name << ": \"" << t.lines[i] << "\" is wider than its box";
            EXPECT_GE(t.pixels, app::kMinTextPixels) << shot.name << ": \"" << t.text << "\"";
        }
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

    // A left click with the mouse at the centre of the named button, as SDL
    // delivers it to the window, and the frames that take it in.
    // Where the named button's centre is drawn in the window now.
    glm::vec2 centreOf(const engine::Button& b) const {
        int w = 0, h = 0;
        SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &w, &h);
        const float banner =
            sdk::services().mediation.bannerShowing() ? app::bannerStripHeight(w, h) : 0.0f;
        return app::CanvasMapping::fit(w, h, banner)
            .toWindow(glm::vec2{b.rect.x + b.rect.width * 0.5f, b.rect.y + b.rect.height * 0.5f});
    }
    void clickAt(const char* name) {
        engine::GameObject* o = host_->engine().findNamed(name);
        ASSERT_NE(o, nullptr) << name << " is not shown";
        const engine::Button* b = o->getComponent<engine::Button>();
        ASSERT_NE(b, nullptr) << name << " has no button";
        const glm::vec2 at = centreOf(*b);
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event ev{};
            ev.type = type;
            ev.button.which = 0;
            ev.button.button = SDL_BUTTON_LEFT;
            ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.button.x = static_cast<Sint32>(at.x);
            ev.button.y = static_cast<Sint32>(at.y);
            SDL_PushEvent(&ev);
            window_->frame(1.0 / 60.0);
        }
    }
    void pressKey(SDL_Keycode key) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event ev{};
            ev.type = type;
            ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.key.keysym.sym = key;
            SDL_PushEvent(&ev);
        }
        window_->frame(1.0 / 60.0);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            window_->frame(1.0 / 60.0);
    }

    std::ostringstream log_;
    std::unique_ptr<headless::Host> host_;
    std::unique_ptr<app::GameWindow> window_;
    static inline bool available_ = false;
};

}  // namespace gallery
