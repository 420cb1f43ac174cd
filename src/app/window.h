#pragma once
// The desktop window: SDL2 with an OpenGL 3.3 core context, the renderer,
// the ImGui UI, input and SDL audio around an engine the host has already
// set up (scenes registered, start scene loaded, service hook installed).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "app/ui_draw.h"
#include "engine/engine.h"

namespace app {

class ProgramCache;

struct WindowOptions {
    int width = 1280, height = 720;  // window size in pixels (resizable later)
    bool fullscreen = false;         // desktop fullscreen; F11 toggles it too
    bool vsync = true;
    bool adsOn = true;           // false: every ad stand-in is switched off (no cards)
    std::string screenshotPath;  // write a PNG of the frame after `frames` frames, then quit
    int frames = 0;  // > 0: quit after this many frames (1 when only a screenshot is asked)
    // Runs after every frame (e.g. an autopilot player); answering false
    // closes the window.
    std::function<bool()> afterEachFrame;
    // When set, no sound device is opened: each frame mixes the sound of its
    // own duration and hands it here, interleaved stereo floats at
    // `sampleRate` (what a player would hear, for tests and recordings).
    std::function<void(const float* stereo, int frames, int sampleRate)> mixTap;
    // Where compiled shader programs are kept between runs; unset: the
    // player's cache folder, empty: nowhere (every program compiled).
    std::optional<std::filesystem::path> programCache;
};

inline constexpr int kTapSampleRate = 48000;

// What runWindowed answers.
inline constexpr int kExitOk = 0;      // the window was closed or the game quit
inline constexpr int kExitFailed = 1;  // the screenshot could not be written
// No display to open a window on: fall back to headless. SDL's off-screen
// driver counts as no display unless SDL_VIDEODRIVER names it.
inline constexpr int kExitNoDisplay = 3;
inline constexpr int kExitNoOpenGL = 4;  // a window, but no OpenGL 3.3 core context
// The game threw during a frame: the message is on stderr, the window is
// closed and everything saved before the frame ended is kept.
inline constexpr int kExitGameError = 5;
// There is a display, but no window of the asked size could be opened.
inline constexpr int kExitWindowFailed = 6;
// The largest window side the command line accepts.
inline constexpr int kMaxWindowSide = 16384;

// The window as a step-by-step object, for runWindowed, the gallery of
// screenshots and the benchmarks: open once, then one call per frame.
class GameWindow {
  public:
    GameWindow(engine::Engine& engine, const WindowOptions& options);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Opens the window, the GL context, the UI and sound, and hands the
    // game the display, the URL opener and the ad switch. Answers kExitOk,
    // kExitNoDisplay or kExitNoOpenGL (and prints why).
    int open();

    // One frame: SDL events → input → engine.frame → sound → 3D → UI →
    // swap. `realDt` in seconds; without it the time since the last frame,
    // at most 0.1 s. Answers false once the window was closed (that frame
    // does not run) or the game asked to quit during it.
    bool frame(std::optional<double> realDt = std::nullopt);

    // The next drawn frame is also written to `path` as a PNG; afterwards
    // captureError() is empty when it was written.
    void captureNextFrame(std::string path);
    const std::string& captureError() const { return captureError_; }

    // Every text the UI drew in the last frame, in drawing order: widget
    // texts, button labels and the service overlays.
    const std::vector<std::string>& drawnTexts() const;
    // The same texts with the lines they were broken into, and every button
    // drawn, with its place and layer (0 the scene, then each open dialog).
    const std::vector<DrawnText>& drawnLines() const;
    const std::vector<DrawnButton>& drawnButtons() const;
    // What a press at this window point would click now, or null.
    const engine::Button* buttonAt(glm::vec2 windowPoint) const;
    // The loudest each clip has been heard, by clip name.
    std::map<std::string, float> heardPeaks() const;
    // Seconds the last frame took, from its start to the swap.
    double lastFrameSeconds() const { return lastFrameSeconds_; }
    int framesDrawn() const { return framesDrawn_; }
    // The shader programs' cache of the open window, or null.
    const ProgramCache* programs() const;

  private:
    void mixForTap(double dt);
    struct Parts;
    engine::Engine& engine_;
    WindowOptions options_;
    std::unique_ptr<Parts> parts_;
    std::string capturePath_, captureError_;
    double lastFrameSeconds_ = 0.0;
    int framesDrawn_ = 0;
};

// The slow first steps of opening a window, taken ahead of it on the main
// thread; the next GameWindow::open finds them done. startVideoEarly starts
// SDL's video (the display connection and its input method), best before the
// process starts other threads: the input method reads the compose table a
// character at a time through stdio, which locks for each once there are
// threads. loadOpenGlEarly then loads the OpenGL library and its driver (on
// Mesa's software rasteriser, LLVM and a first context), for while the game
// loads on another thread. Where a step fails, or no display is named in the
// environment, it says nothing and holds nothing: open() tries and reports.
void startVideoEarly();
void loadOpenGlEarly();  // after startVideoEarly; nothing without it
// Lets go of what the early steps hold, when no window follows. Opening a
// window takes it over; calling this without an early start does nothing.
void stopDisplayEarly();

// Runs the game in a window until it is closed, the game asks to quit
// (device().quitRequested()) or the asked frames are done. Each frame:
// SDL events → input → engine.frame(real frame time, at most 0.1 s) →
// sound → 3D → UI → swap. F11 toggles fullscreen. When `frames` is set it
// prints to stderr when each scene is first drawn ("stuntrun: scene 1
// first drawn, frame 2") and a one-line frame-time summary at the end.
// An exception out of a frame ends the run with kExitGameError and one line
// on stderr ("stuntrun: the game stopped on an error: ...").
int runWindowed(engine::Engine& engine, const WindowOptions& options);

}  // namespace app
