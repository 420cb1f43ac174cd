#include "app/window.h"

#include <epoxy/gl.h>

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "app/audio_output.h"
#include "app/bindings.h"
#include "app/front_end.h"
#include "app/icon.h"
#include "app/mixer.h"
#include "app/program_cache.h"
#include "app/renderer.h"
#include "app/screenshot.h"
#include "app/ui_draw.h"
#include "app/ui_input.h"
#include "engine/log.h"
#include "game/settings/controls_page.h"
#include "game/settings/game_settings.h"
#include "sdk/services.h"

namespace app {

namespace {

constexpr double kMaxFrameSeconds = 0.1;

// The taskbar and the window switcher show the game's own icon.
constexpr int kIconSize = 64;
void setWindowIcon(SDL_Window* window, std::vector<std::uint8_t> pixels) {
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            pixels.data(), kIconSize, kIconSize, 32, kIconSize * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window, icon);  // copies the pixels
        SDL_FreeSurface(icon);
    }
}

// Starts SDL's video. The game reads keys and buttons and takes no text, so
// X11's input method is opened without a compose table: it would otherwise
// read the locale's, thousands of sequences kept for good (about half a
// megabyte). A compose file the player names in XCOMPOSEFILE still counts.
// The input method reads the variable when video starts; it is taken out
// again after, so that a browser the game starts to open a link keeps the
// player's own compose keys.
int initVideo() {
    const bool named = std::getenv("XCOMPOSEFILE") != nullptr;
    if (!named)
        setenv("XCOMPOSEFILE", "/dev/null", 1);
    const int rc = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (!named)
        unsetenv("XCOMPOSEFILE");
    return rc;
}

// What the early start holds for the window still to come: SDL's video,
// and the OpenGL library.
bool videoEarly = false, openGlEarly = false;

// What the window asks of its context; the library and its driver are
// loaded for these.
void setContextAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
}

// Everything the window owns, torn down in reverse on every way out.
struct Session {
    engine::Engine& engine;
    engine::Mixer* previousMixer = nullptr;
    bool sdl = false;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    SDL_GameController* pad = nullptr;
    std::unique_ptr<ProgramCache> programs;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<UiRenderer> ui;
    std::unique_ptr<AudioOutput> audio;
    std::unique_ptr<MixerCore> tapCore;  // mixes for WindowOptions::mixTap, no device
    std::unique_ptr<EngineMixer> mixer;

    explicit Session(engine::Engine& e) : engine(e), previousMixer(e.audio().mixer()) {}
    ~Session() {
        if (mixer) {
            mixer->stopAll();
            engine.audio().setMixer(previousMixer);
        }
        mixer.reset();
        tapCore.reset();
        audio.reset();
        if (ui)
            ui->shutdown();
        ui.reset();
        renderer.reset();
        programs.reset();
        if (pad)
            SDL_GameControllerClose(pad);
        if (gl)
            SDL_GL_DeleteContext(gl);
        if (window)
            SDL_DestroyWindow(window);
        if (sdl) {
            videoEarly = openGlEarly = false;  // SDL_Quit lets go of everything
            SDL_Quit();
        }
    }
};

// F11 (or its binding): the choice is kept like the settings dialog's.
void toggleFullscreen(SDL_Window* window, engine::Engine& engine) {
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    settings::GameSettings s = settings::live();
    s.fullscreen = !full;
    settings::change(engine.prefs(), s);
}

void openFirstPad(Session& s) {
    for (int i = 0; i < SDL_NumJoysticks() && !s.pad; ++i)
        if (SDL_IsGameController(i))
            s.pad = SDL_GameControllerOpen(i);
}

}  // namespace

struct GameWindow::Parts {
    Session session;
    FrontEnd front;
    double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = 0;
    TriggerPresses triggers;
    // The window settings last applied, so a change in the settings dialog
    // reaches the window once.
    settings::GameSettings applied;
    std::vector<float> tapBuffer;
    double tapCarry = 0.0;  // sample frames owed to the next frame

    explicit Parts(engine::Engine& e) : session(e), front(sdk::services()) {}
};

GameWindow::GameWindow(engine::Engine& engine, const WindowOptions& options)
    : engine_(engine), options_(options) {}

GameWindow::~GameWindow() = default;

int GameWindow::open() {
    parts_.reset();
    // ---- video, window and context -----------------------------------------------------
    if (initVideo() != 0) {
        std::fprintf(stderr, "stuntrun: no display available (%s)\n", SDL_GetError());
        SDL_Quit();
        return kExitNoDisplay;
    }
    auto parts = std::make_unique<Parts>(engine_);
    Session& s = parts->session;
    s.sdl = true;
    // Without a display SDL falls back to drawing off screen; that is no
    // window for a player unless it was asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        std::fprintf(stderr, "stuntrun: no display available (SDL found only its %s driver)\n",
                     driver.c_str());
        return kExitNoDisplay;
    }
    // The icon is drawn in code, beside the window's making; it goes up
    // after the first frame, which needs nothing of it.
    std::future<std::vector<std::uint8_t>> icon =
        std::async(std::launch::async, [] { return iconPixels(kIconSize); });
    setContextAttributes();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    s.window = SDL_CreateWindow("Stunt Run", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(options_.width, 64), std::max(options_.height, 64), flags);
    // The window holds the OpenGL library now, and the session SDL.
    stopDisplayEarly();
    if (!s.window) {
        // There is a display (SDL found one): the size or mode is at fault.
        std::fprintf(stderr, "stuntrun: cannot open a %dx%d window%s: %s\n",
                     std::max(options_.width, 64), std::max(options_.height, 64),
                     options_.fullscreen ? " in fullscreen" : "", SDL_GetError());
        return kExitWindowFailed;
    }
    s.gl = SDL_GL_CreateContext(s.window);
    if (!s.gl || epoxy_gl_version() < 33) {
        std::fprintf(stderr, "stuntrun: no OpenGL 3.3 core context (%s)\n",
                     s.gl ? "version too old" : SDL_GetError());
        return kExitNoOpenGL;
    }
    SDL_GL_MakeCurrent(s.window, s.gl);
    engine::logger().debug(std::string("window: OpenGL ") +
                           reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " +
                           reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    SDL_GL_SetSwapInterval(options_.vsync ? 1 : 0);
    // The window shows the menus' backdrop colour at once, while the
    // shaders and the first scene frame are made (on a software rasteriser
    // the first UI frame alone compiles for a good part of a second on a
    // busy machine).
    glClearColor(0.05f, 0.08f, 0.18f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(s.window);
    setWindowIcon(s.window, icon.get());
    // Scanning the input devices for pads can wait for the first frame too.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        engine::logger().warning(std::string("window: no gamepad support: ") + SDL_GetError());

    std::string error;
    s.programs = std::make_unique<ProgramCache>(
        options_.programCache ? *options_.programCache : ProgramCache::defaultFolder());
    s.renderer = std::make_unique<Renderer>();
    if (!s.renderer->init(*s.programs, &error)) {
        std::fprintf(stderr, "stuntrun: renderer: %s\n", error.c_str());
        return kExitNoOpenGL;
    }
    if (s.renderer->lightProfile())
        engine::logger().debug(
            "window: software rasteriser, lighter texture filtering and shadows");
    s.ui = std::make_unique<UiRenderer>();
    if (!s.ui->init(s.window, s.gl, *s.programs, &error)) {
        std::fprintf(stderr, "stuntrun: %s\n", error.c_str());
        return kExitNoOpenGL;
    }
    s.programs->releaseCompiler();

    // ---- sound, services, device --------------------------------------------------------
    if (options_.mixTap) {
        s.tapCore = std::make_unique<MixerCore>(kTapSampleRate);
        s.mixer = std::make_unique<EngineMixer>(*s.tapCore);
        engine_.audio().setMixer(s.mixer.get());
    } else if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        s.audio = std::make_unique<AudioOutput>();
        if (s.audio->open(&error)) {
            AudioOutput* out = s.audio.get();
            s.mixer = std::make_unique<EngineMixer>(
                out->core(), [out] { out->lock(); }, [out] { out->unlock(); });
            engine_.audio().setMixer(s.mixer.get());
        } else {
            engine::logger().warning("window: no sound: " + error);
            s.audio.reset();
        }
    } else {
        engine::logger().warning(std::string("window: no sound: ") + SDL_GetError());
    }
    if (!options_.adsOn)
        sdk::services().setAdsEnabled(false);
    // No xdg-open, or one that finds no browser: the player is told.
    engine_.device().setUrlOpener(
        engine::spawnUrlOpener("xdg-open", false, [post = engine_.device().noticePoster()] {
            post(std::string(engine::kLinkNotOpenedNotice));
        }));
    float ddpi = 0.0f;
    if (SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi > 0.0f)
        engine_.device().dpi = ddpi;
    openFirstPad(s);
    parts->last = SDL_GetPerformanceCounter();
    // The window opened as asked; later changes in the settings dialog apply.
    parts->applied = settings::live();
    parts_ = std::move(parts);
    return kExitOk;
}

void startVideoEarly() {
    if (videoEarly)
        return;
    // With no display named there is likely none; finding out is open()'s
    // job, and Wayland's library would say so on stderr ahead of anything
    // the game says first.
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        return;
    if (initVideo() != 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return;
    }
    // SDL's off-screen fallback is no window; open() says so.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy") {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return;
    }
    videoEarly = true;
}

void loadOpenGlEarly() {
    if (!videoEarly || openGlEarly)
        return;
    setContextAttributes();
    openGlEarly = SDL_GL_LoadLibrary(nullptr) == 0;
}

void stopDisplayEarly() {
    if (openGlEarly)
        SDL_GL_UnloadLibrary();
    if (videoEarly)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    videoEarly = openGlEarly = false;
}

const ProgramCache* GameWindow::programs() const {
    return parts_ ? parts_->session.programs.get() : nullptr;
}

void GameWindow::captureNextFrame(std::string path) {
    capturePath_ = std::move(path);
    captureError_.clear();
}

const std::vector<std::string>& GameWindow::drawnTexts() const {
    static const std::vector<std::string> none;
    return parts_ && parts_->session.ui ? parts_->session.ui->drawnTexts() : none;
}

namespace {

// ---- events, one kind a function -------------------------------------------------------

// While a dialog (or the exit ad) is up, Enter, Space, Tab and the arrows
// work it; otherwise, and always while the controls page waits for a key,
// a key does what it is bound to.
bool dialogKey(FrontEnd& front, engine::Engine& engine, const SDL_Keysym& key) {
    const bool exitAd = sdk::services().android.exitDialogShowing();
    if (ControlsPage::listening() || (openDialogs(engine).empty() && !exitAd))
        return false;
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
            return front.key(engine, HostKey::Confirm);
        case SDLK_TAB:
            return front.key(engine, (key.mod & KMOD_SHIFT) ? HostKey::Previous : HostKey::Next);
        case SDLK_LEFT:
        case SDLK_UP:
            return front.key(engine, HostKey::Previous);
        case SDLK_RIGHT:
        case SDLK_DOWN:
            return front.key(engine, HostKey::Next);
        default:
            return false;
    }
}

void keyDown(Session& s, FrontEnd& front, engine::Engine& engine, const SDL_KeyboardEvent& key) {
    if (key.repeat || dialogKey(front, engine, key.keysym))
        return;
    if (press(front, engine, PressTarget::Key, keyName(key.keysym.sym)))
        toggleFullscreen(s.window, engine);
}

// Touches arrive as finger events too; the mouse copies of them are skipped.
void pointerEvent(FrontEnd& front, engine::Engine& engine, const SDL_Event& ev, int winW,
                  int winH) {
    switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT)
                return;
            const glm::vec2 at{static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)};
            if (ev.type == SDL_MOUSEBUTTONDOWN)
                front.pointerDown(engine, TouchTracker::kMouseKey, at);
            else
                front.pointerUp(engine, TouchTracker::kMouseKey, at);
            return;
        }
        case SDL_MOUSEMOTION:
            if (ev.motion.which != SDL_TOUCH_MOUSEID)
                front.pointerMove(TouchTracker::kMouseKey, {static_cast<float>(ev.motion.x),
                                                            static_cast<float>(ev.motion.y)});
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const auto finger = static_cast<std::int64_t>(ev.tfinger.fingerId);
            const glm::vec2 at{ev.tfinger.x * winW, ev.tfinger.y * winH};
            if (ev.type == SDL_FINGERDOWN)
                front.pointerDown(engine, finger, at);
            else if (ev.type == SDL_FINGERMOTION)
                front.pointerMove(finger, at);
            else
                front.pointerUp(engine, finger, at);
            return;
        }
        default:
            return;
    }
}

void padEvent(Session& s, FrontEnd& front, engine::Engine& engine, const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_CONTROLLERDEVICEADDED:
            if (!s.pad)
                s.pad = SDL_GameControllerOpen(ev.cdevice.which);
            return;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (s.pad &&
                SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(s.pad)) == ev.cdevice.which) {
                SDL_GameControllerClose(s.pad);
                s.pad = nullptr;
                openFirstPad(s);
            }
            return;
        case SDL_CONTROLLERBUTTONDOWN: {
            const auto button = static_cast<SDL_GameControllerButton>(ev.cbutton.button);
            // Over a dialog A presses the focused button and the d-pad moves
            // the focus; else the button does what it is bound to.
            const bool overDialog =
                !ControlsPage::listening() &&
                (!openDialogs(engine).empty() || sdk::services().android.exitDialogShowing());
            if (overDialog && button == SDL_CONTROLLER_BUTTON_A)
                front.key(engine, HostKey::Confirm);
            else if (overDialog && button == SDL_CONTROLLER_BUTTON_DPAD_LEFT)
                front.key(engine, HostKey::Previous);
            else if (overDialog && button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT)
                front.key(engine, HostKey::Next);
            else if (press(front, engine, PressTarget::Pad, padButtonName(button)))
                toggleFullscreen(s.window, engine);
            return;
        }
        default:
            return;
    }
}

// Every pending SDL event; false once the window was closed. `applied`:
// the window settings last applied (a resize is kept in them).
bool pollEvents(Session& s, FrontEnd& front, engine::Engine& engine, int winW, int winH,
                settings::GameSettings& applied) {
    bool running = true;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        ImGui_ImplSDL2_ProcessEvent(&ev);
        switch (ev.type) {
            case SDL_QUIT:
                running = false;
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    front.focusLost();
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE)
                    running = false;
                // A window the player resized keeps its size for the next start.
                if (ev.window.event == SDL_WINDOWEVENT_RESIZED &&
                    !(SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
                    settings::GameSettings kept = settings::live();
                    kept.windowWidth = ev.window.data1;
                    kept.windowHeight = ev.window.data2;
                    settings::change(engine.prefs(), kept);
                    applied.windowWidth = settings::live().windowWidth;
                    applied.windowHeight = settings::live().windowHeight;
                }
                break;
            case SDL_KEYDOWN:
                keyDown(s, front, engine, ev.key);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                pointerEvent(front, engine, ev, winW, winH);
                break;
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
            case SDL_CONTROLLERBUTTONDOWN:
                padEvent(s, front, engine, ev);
                break;
            default:
                break;
        }
    }
    return running;
}

}  // namespace

bool GameWindow::frame(std::optional<double> realDt) {
    if (!parts_)
        return false;
    Session& s = parts_->session;
    FrontEnd& front = parts_->front;
    sdk::Services& services = sdk::services();
    engine::Engine& engine = engine_;
    int winW = 0, winH = 0, drawW = 0, drawH = 0;
    SDL_GetWindowSize(s.window, &winW, &winH);
    // The UI keeps clear of the banner's strip while it shows.
    const float reserved =
        services.mediation.bannerShowing() ? bannerStripHeight(winW, winH) : 0.0f;
    front.setWindowSize(winW, winH, reserved);

    if (!pollEvents(s, front, engine, winW, winH, parts_->applied))
        return false;

    const Uint64 now = SDL_GetPerformanceCounter();
    const double measured =
        std::min(static_cast<double>(now - parts_->last) / parts_->frequency, kMaxFrameSeconds);
    parts_->last = now;
    const double dt = realDt ? *realDt : measured;

    // ---- input → frame → sound ------------------------------------------------------------
    const settings::ControlBindings& bindings = settings::liveBindings();
    for (const std::string& trigger : parts_->triggers.update(s.pad))
        if (press(front, engine, PressTarget::Pad, trigger))
            toggleFullscreen(s.window, engine);
    front.setKeys(heldKeys(bindings, SDL_GetKeyboardState(nullptr)));
    front.setPad(heldPad(bindings, s.pad));
    front.beforeFrame(engine, static_cast<float>(dt));
    engine.frame(dt);
    if (s.mixer)
        s.mixer->sync(engine);
    if (s.tapCore)
        mixForTap(dt);
    if (front.afterFrame(engine) > 0 && s.pad)
        SDL_GameControllerRumble(s.pad, 0x9000, 0xC000, 180);

    // ---- draw -------------------------------------------------------------------------------
    // ---- the settings dialog's window and picture choices, when they change -------------
    const settings::GameSettings& chosen = settings::live();
    settings::GameSettings& applied = parts_->applied;
    if (chosen.fullscreen != applied.fullscreen)
        SDL_SetWindowFullscreen(s.window, chosen.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if ((chosen.windowWidth != applied.windowWidth ||
         chosen.windowHeight != applied.windowHeight) &&
        !(SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN_DESKTOP))
        SDL_SetWindowSize(s.window, chosen.windowWidth, chosen.windowHeight);
    applied = chosen;
    SDL_GL_GetDrawableSize(s.window, &drawW, &drawH);
    // The banner's strip in drawable pixels, whole rows it covers: as the
    // overlays will find it this frame (the frame's logic may have shown or
    // hidden it since the layout above).
    const float banner = services.mediation.bannerShowing() ? bannerStripHeight(winW, winH) : 0.0f;
    const int bannerRows =
        winH > 0 ? static_cast<int>(
                       std::floor(banner * static_cast<float>(drawH) / static_cast<float>(winH)))
                 : 0;
    s.renderer->setViewOptions({chosen.fovOffset, chosen.picture.shadows, chosen.picture.effects,
                                chosen.picture.renderScale, bannerRows});
    // The screen the game lays banners out on: window units, which is
    // where the UI and the overlays are drawn.
    engine.device().screenWidth = winW;
    engine.device().screenHeight = winH;
    s.renderer->step(engine, engine.time().deltaTime);
    // Under a 3D view the still-menu copy is no use: its memory goes back
    // before the view takes its own.
    if (s.renderer->drawsView())
        s.ui->releaseFrameCopy();
    s.renderer->render(engine, drawW, drawH);
    s.ui->begin(winW, winH, reserved);
    const WidgetLook look{front.focusedButton(engine), front.drivingByKeyboard()};
    s.ui->drawWidgets(engine, front.widgetPointer(), look, [&] {
        if (front.controlsShown())
            if (kit::MobileControls* mobile = activeMobileControls(engine))
                s.ui->drawDriveControls(front.driveControls(), *mobile);
    });
    s.ui->drawOverlays(services, front.toasts(), engine.device().dpi, engine.time().realtime);
    s.ui->end(s.renderer->plainFrameKey());
    if (!capturePath_.empty()) {
        glFinish();
        std::string error;
        if (!writeFramebufferPng(capturePath_, drawW, drawH, &error))
            captureError_ = error.empty() ? "the screenshot could not be written" : error;
        capturePath_.clear();
    }
    SDL_GL_SwapWindow(s.window);
    ++framesDrawn_;
    lastFrameSeconds_ = static_cast<double>(SDL_GetPerformanceCounter() - now) / parts_->frequency;
    return !engine.device().quitRequested();
}

void GameWindow::mixForTap(double dt) {
    Session& s = parts_->session;
    const double wanted = dt * s.tapCore->sampleRate() + parts_->tapCarry;
    const int frames = static_cast<int>(wanted);
    parts_->tapCarry = wanted - frames;
    if (frames <= 0)
        return;
    parts_->tapBuffer.resize(static_cast<std::size_t>(frames) * 2);
    s.tapCore->render(parts_->tapBuffer.data(), frames);
    options_.mixTap(parts_->tapBuffer.data(), frames, s.tapCore->sampleRate());
}

const std::vector<DrawnText>& GameWindow::drawnLines() const {
    static const std::vector<DrawnText> none;
    return parts_ && parts_->session.ui ? parts_->session.ui->drawnLines() : none;
}

const std::vector<DrawnButton>& GameWindow::drawnButtons() const {
    static const std::vector<DrawnButton> none;
    return parts_ && parts_->session.ui ? parts_->session.ui->drawnButtons() : none;
}

const engine::Button* GameWindow::buttonAt(glm::vec2 windowPoint) const {
    return parts_ ? parts_->front.buttonAt(engine_, windowPoint) : nullptr;
}

std::map<std::string, float> GameWindow::heardPeaks() const {
    if (!parts_ || !parts_->session.mixer)
        return {};
    return parts_->session.mixer->heardPeaks();
}

int runWindowed(engine::Engine& engine, const WindowOptions& options) {
    GameWindow window(engine, options);
    if (const int opened = window.open(); opened != kExitOk)
        return opened;
    // The frames are seen from now on, and only while the window is open.
    struct Drawn {
        engine::Engine& engine;
        bool before = engine.framesDrawn();
        ~Drawn() { engine.setFramesDrawn(before); }
    } drawn{engine};
    engine.setFramesDrawn(true);
    const int frameTarget =
        options.frames > 0 ? options.frames : (options.screenshotPath.empty() ? 0 : 1);
    double totalSeconds = 0.0, worstSeconds = 0.0;
    int result = kExitOk;
    int lastDrawnScene = -1;
    for (;;) {
        if (frameTarget > 0 && window.framesDrawn() + 1 == frameTarget &&
            !options.screenshotPath.empty())
            window.captureNextFrame(options.screenshotPath);
        try {
            if (!window.frame())
                break;
        } catch (const std::exception& e) {
            // The engine has left the frame and saved what it wrote; close
            // the window normally rather than abort.
            std::fprintf(stderr, "stuntrun: the game stopped on an error: %s\n", e.what());
            result = kExitGameError;
            break;
        }
        totalSeconds += window.lastFrameSeconds();
        worstSeconds = std::max(worstSeconds, window.lastFrameSeconds());
        if (frameTarget > 0 && engine.activeSceneIndex() != lastDrawnScene) {
            lastDrawnScene = engine.activeSceneIndex();
            std::fprintf(stderr, "stuntrun: scene %d first drawn, frame %d\n", lastDrawnScene,
                         window.framesDrawn());
            std::fflush(stderr);
        }
        if (options.afterEachFrame && !options.afterEachFrame())
            break;
        if (frameTarget > 0 && window.framesDrawn() >= frameTarget) {
            if (!options.screenshotPath.empty() && !window.captureError().empty()) {
                std::fprintf(stderr, "stuntrun: screenshot: %s\n", window.captureError().c_str());
                result = kExitFailed;
            }
            break;
        }
    }
    const int frames = window.framesDrawn();
    if (frameTarget > 0 && frames > 0)
        std::fprintf(stderr, "stuntrun: %d frames, mean %.2f ms (%.1f fps), worst %.2f ms\n",
                     frames, 1000.0 * totalSeconds / frames,
                     totalSeconds > 0 ? frames / totalSeconds : 0.0, 1000.0 * worstSeconds);
    return result;
}

}  // namespace app
