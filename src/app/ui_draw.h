#pragma once
// Draws the engine's UI widgets, the on-screen driving controls and the
// service overlays with Dear ImGui, scaled from the 1920x1080 reference
// canvas to the window. Fonts are rebuilt for the window's scale so text
// stays sharp from 1280x720 to 4K.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas.h"

struct SDL_Window;

namespace engine {
class Engine;
class Button;
}  // namespace engine
namespace sdk {
struct Services;
}
namespace kit {
class MobileControls;
}

namespace app {

class DriveControls;
class ProgramCache;
class ToastQueue;
class WidgetPointer;

// Texts drawn smaller than this would not be read; a label that needs less
// must be made shorter (or an icon).
inline constexpr float kMinTextPixels = 9.0f;

// One text as drawn: its lines (only ever broken between words), each
// line's width and the box it was fitted to, in window pixels.
struct DrawnText {
    std::string text;
    std::vector<std::string> lines;
    std::vector<float> lineWidths;
    float boxWidth = 0.0f;
    float pixels = 0.0f;  // the font size it was drawn at
};

// One button as drawn, in drawing order: widget buttons by object name,
// the driving controls as "drive:GAS" and so on. `layer` 0 is the scene,
// each open dialog one more.
struct DrawnButton {
    std::string name;
    std::string label;
    PixelRect rect;
    int layer = 0;
};

// How the widgets are drawn this frame.
struct WidgetLook {
    const engine::Button* focused = nullptr;  // ringed: what Enter/Space press
    bool keyboardDriving = false;             // texts show their keyboard wording
};

class UiRenderer {
  public:
    UiRenderer();
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Needs the window's current GL 3.3 context; its program comes through
    // `programs`. Writes no settings file.
    bool init(SDL_Window* window, void* glContext, ProgramCache& programs, std::string* error);
    void shutdown();

    // One frame: begin, draw layers bottom to top, end (renders to GL).
    // The canvas fits above `reservedBottom` pixels (the banner's strip).
    void begin(int width, int height, float reservedBottom = 0.0f);
    // The scene's widgets, then `underDialogs` (the driving controls), then
    // each open dialog over a dimming veil.
    void drawWidgets(const engine::Engine& engine, const WidgetPointer& pointer,
                     const WidgetLook& look = {}, const std::function<void()>& underDialogs = {});
    void drawDriveControls(const DriveControls& controls, const kit::MobileControls& mobile);
    void drawOverlays(const sdk::Services& services, const ToastQueue& toasts, float dpi,
                      double now);
    // Renders the frame's UI to GL. `plainBelow` is 0 when a 3D view lies
    // under it; otherwise it names the plain colour the frame was cleared
    // to, and a frame whose UI is just as the last one was is copied from
    // the last instead of drawn again (a menu standing still costs a copy).
    void end(std::uint64_t plainBelow = 0);
    // Lets go of the still-menu copy (end makes it again when it is of use).
    void releaseFrameCopy();

    const CanvasMapping& mapping() const { return mapping_; }
    // Every text drawn since begin(), in drawing order.
    const std::vector<std::string>& drawnTexts() const;
    const std::vector<DrawnText>& drawnLines() const;
    const std::vector<DrawnButton>& drawnButtons() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    CanvasMapping mapping_;
    int width_ = 0, height_ = 0;
};

}  // namespace app
