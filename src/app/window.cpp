#include "app/window.h"

#include <epoxy/gl.h>

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "app/audio_output.h"
#include "app/front_end.h"
#include "app/mixer.h"
#include "app/renderer.h"
#include "app/screenshot.h"
#include "app/ui_draw.h"
#include "engine/log.h"
#include "sdk/services.h"

namespace app {

namespace {

constexpr double kMaxFrameSeconds = 0.1;

DriveKeys readKeys() {
    const Uint8* k = SDL_GetKeyboardState(nullptr);
    DriveKeys keys;
    keys.gas = k[SDL_SCANCODE_UP] || k[SDL_SCANCODE_W];
    keys.brake = k[SDL_SCANCODE_DOWN] || k[SDL_SCANCODE_S] || k[SDL_SCANCODE_SPACE];
    keys.left = k[SDL_SCANCODE_LEFT] || k[SDL_SCANCODE_A];
    keys.right = k[SDL_SCANCODE_RIGHT] || k[SDL_SCANCODE_D];
    keys.nitro = k[SDL_SCANCODE_LSHIFT] || k[SDL_SCANCODE_RSHIFT];
    return keys;
}

PadInput readPad(SDL_GameController* pad) {
    PadInput p;
    if (!pad)
        return p;
    auto axis = [pad](SDL_GameControllerAxis a) {
        return std::clamp(static_cast<float>(SDL_GameControllerGetAxis(pad, a)) / 32767.0f, -1.0f,
                          1.0f);
    };
    auto button = [pad](SDL_GameControllerButton b) {
        return SDL_GameControllerGetButton(pad, b) != 0;
    };
    p.stickX = axis(SDL_CONTROLLER_AXIS_LEFTX);
    p.gas = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    p.brake = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    p.left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    p.right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    p.nitro = button(SDL_CONTROLLER_BUTTON_A) || button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    return p;
}

// Everything the window owns, torn down in reverse on every way out.
struct Session {
    engine::Engine& engine;
    engine::Mixer* previousMixer = nullptr;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    SDL_GameController* pad = nullptr;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<UiRenderer> ui;
    std::unique_ptr<AudioOutput> audio;
    std::unique_ptr<EngineMixer> mixer;

    explicit Session(engine::Engine& e) : engine(e), previousMixer(e.audio().mixer()) {}
    ~Session() {
        if (mixer) {
            mixer->stopAll();
            engine.audio().setMixer(previousMixer);
        }
        mixer.reset();
        audio.reset();
        if (ui)
            ui->shutdown();
        ui.reset();
        renderer.reset();
        if (pad)
            SDL_GameControllerClose(pad);
        if (gl)
            SDL_GL_DeleteContext(gl);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

void openFirstPad(Session& s) {
    for (int i = 0; i < SDL_NumJoysticks() && !s.pad; ++i)
        if (SDL_IsGameController(i))
            s.pad = SDL_GameControllerOpen(i);
}

}  // namespace

int runWindowed(engine::Engine& engine, const WindowOptions& options) {
    // ---- video, window and context -----------------------------------------------------
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "stuntrun: no display available (%s)\n", SDL_GetError());
        SDL_Quit();
        return kExitNoDisplay;
    }
    Session s(engine);
    // Without a display SDL falls back to drawing off screen; that is no
    // window for a player unless it was asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        std::fprintf(stderr, "stuntrun: no display available (SDL found only its %s driver)\n",
                     driver.c_str());
        return kExitNoDisplay;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        engine::logger().warning(std::string("window: no gamepad support: ") + SDL_GetError());

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    s.window = SDL_CreateWindow("Stunt Run", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(options.width, 64), std::max(options.height, 64), flags);
    if (!s.window) {
        std::fprintf(stderr, "stuntrun: no display available (%s)\n", SDL_GetError());
        return kExitNoDisplay;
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
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);

    std::string error;
    s.renderer = std::make_unique<Renderer>();
    if (!s.renderer->init(&error)) {
        std::fprintf(stderr, "stuntrun: renderer: %s\n", error.c_str());
        return kExitNoOpenGL;
    }
    s.ui = std::make_unique<UiRenderer>();
    if (!s.ui->init(s.window, s.gl, &error)) {
        std::fprintf(stderr, "stuntrun: %s\n", error.c_str());
        return kExitNoOpenGL;
    }

    // ---- sound, services, device --------------------------------------------------------
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        s.audio = std::make_unique<AudioOutput>();
        if (s.audio->open(&error)) {
            AudioOutput* out = s.audio.get();
            s.mixer = std::make_unique<EngineMixer>(
                out->core(), [out] { out->lock(); }, [out] { out->unlock(); });
            engine.audio().setMixer(s.mixer.get());
        } else {
            engine::logger().warning("window: no sound: " + error);
            s.audio.reset();
        }
    } else {
        engine::logger().warning(std::string("window: no sound: ") + SDL_GetError());
    }
    sdk::Services& services = sdk::services();
    if (!options.adsOn)
        services.setAdsEnabled(false);
    engine.device().setUrlOpener(engine::spawnUrlOpener("xdg-open"));
    float ddpi = 0.0f;
    if (SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi > 0.0f)
        engine.device().dpi = ddpi;
    openFirstPad(s);

    FrontEnd front(services);
    const int frameTarget =
        options.frames > 0 ? options.frames : (options.screenshotPath.empty() ? 0 : 1);
    int framesDone = 0;
    double totalSeconds = 0.0, worstSeconds = 0.0;
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    int result = kExitOk;

    // ---- the loop -------------------------------------------------------------------------
    for (bool running = true; running;) {
        int winW = 0, winH = 0, drawW = 0, drawH = 0;
        SDL_GetWindowSize(s.window, &winW, &winH);
        front.setWindowSize(winW, winH);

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
                    break;
                case SDL_KEYDOWN:
                    if (ev.key.repeat)
                        break;
                    switch (ev.key.keysym.sym) {
                        case SDLK_F11: {
                            const bool full =
                                SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                            SDL_SetWindowFullscreen(s.window,
                                                    full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                            break;
                        }
                        case SDLK_c:
                            front.key(engine, HostKey::Camera);
                            break;
                        case SDLK_r:
                            front.key(engine, HostKey::Reset);
                            break;
                        case SDLK_p:
                            front.key(engine, HostKey::Pause);
                            break;
                        case SDLK_ESCAPE:
                        case SDLK_AC_BACK:
                            front.key(engine, HostKey::Back);
                            break;
                        default:
                            break;
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    // Touches arrive as finger events too; skip SDL's mouse copy of them.
                    if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
                        front.pointerDown(
                            engine, TouchTracker::kMouseKey,
                            {static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)});
                    break;
                case SDL_MOUSEMOTION:
                    if (ev.motion.which != SDL_TOUCH_MOUSEID)
                        front.pointerMove(
                            TouchTracker::kMouseKey,
                            {static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)});
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
                        front.pointerUp(
                            engine, TouchTracker::kMouseKey,
                            {static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)});
                    break;
                case SDL_FINGERDOWN:
                    front.pointerDown(engine, static_cast<std::int64_t>(ev.tfinger.fingerId),
                                      {ev.tfinger.x * winW, ev.tfinger.y * winH});
                    break;
                case SDL_FINGERMOTION:
                    front.pointerMove(static_cast<std::int64_t>(ev.tfinger.fingerId),
                                      {ev.tfinger.x * winW, ev.tfinger.y * winH});
                    break;
                case SDL_FINGERUP:
                    front.pointerUp(engine, static_cast<std::int64_t>(ev.tfinger.fingerId),
                                    {ev.tfinger.x * winW, ev.tfinger.y * winH});
                    break;
                case SDL_CONTROLLERDEVICEADDED:
                    if (!s.pad)
                        s.pad = SDL_GameControllerOpen(ev.cdevice.which);
                    break;
                case SDL_CONTROLLERDEVICEREMOVED:
                    if (s.pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(s.pad)) ==
                                     ev.cdevice.which) {
                        SDL_GameControllerClose(s.pad);
                        s.pad = nullptr;
                        openFirstPad(s);
                    }
                    break;
                case SDL_CONTROLLERBUTTONDOWN:
                    switch (ev.cbutton.button) {
                        case SDL_CONTROLLER_BUTTON_START:
                            front.padButton(engine, PadButton::Start);
                            break;
                        case SDL_CONTROLLER_BUTTON_B:
                            front.padButton(engine, PadButton::B);
                            break;
                        case SDL_CONTROLLER_BUTTON_Y:
                            front.padButton(engine, PadButton::Y);
                            break;
                        case SDL_CONTROLLER_BUTTON_BACK:
                            front.padButton(engine, PadButton::Back);
                            break;
                        default:
                            break;
                    }
                    break;
                default:
                    break;
            }
        }
        if (!running)
            break;

        const Uint64 now = SDL_GetPerformanceCounter();
        const double realDt = std::min(static_cast<double>(now - last) / freq, kMaxFrameSeconds);
        last = now;

        // ---- input → frame → sound ------------------------------------------------------------
        front.setKeys(readKeys());
        front.setPad(readPad(s.pad));
        front.beforeFrame(engine, static_cast<float>(realDt));
        engine.frame(realDt);
        if (s.mixer)
            s.mixer->sync(engine);
        if (front.afterFrame(engine) > 0 && s.pad)
            SDL_GameControllerRumble(s.pad, 0x9000, 0xC000, 180);

        // ---- draw -------------------------------------------------------------------------------
        SDL_GL_GetDrawableSize(s.window, &drawW, &drawH);
        // The screen the game lays banners out on: window units, which is
        // where the UI and the overlays are drawn.
        engine.device().screenWidth = winW;
        engine.device().screenHeight = winH;
        s.renderer->render(engine, drawW, drawH, engine.time().deltaTime);
        s.ui->begin(winW, winH);
        s.ui->drawWidgets(engine, front.widgetPointer());
        if (front.controlsShown())
            if (kit::MobileControls* mobile = activeMobileControls(engine))
                s.ui->drawDriveControls(front.driveControls(), *mobile);
        s.ui->drawOverlays(services, front.toasts(), engine.device().dpi, engine.time().realtime);
        s.ui->end();
        ++framesDone;

        if (frameTarget > 0 && framesDone >= frameTarget && !options.screenshotPath.empty()) {
            glFinish();
            if (!writeFramebufferPng(options.screenshotPath, drawW, drawH, &error)) {
                std::fprintf(stderr, "stuntrun: screenshot: %s\n", error.c_str());
                result = kExitFailed;
            }
        }
        SDL_GL_SwapWindow(s.window);

        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
        totalSeconds += spent;
        worstSeconds = std::max(worstSeconds, spent);
        if (engine.device().quitRequested())
            running = false;
        if (frameTarget > 0 && framesDone >= frameTarget)
            running = false;
    }

    if (frameTarget > 0 && framesDone > 0)
        std::fprintf(stderr, "stuntrun: %d frames, mean %.2f ms (%.1f fps), worst %.2f ms\n",
                     framesDone, 1000.0 * totalSeconds / framesDone,
                     totalSeconds > 0 ? framesDone / totalSeconds : 0.0, 1000.0 * worstSeconds);
    return result;
}

}  // namespace app
