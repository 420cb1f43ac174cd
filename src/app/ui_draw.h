#pragma once
// Draws the engine's UI widgets, the on-screen driving controls and the
// service overlays with Dear ImGui, scaled from the 1920x1080 reference
// canvas to the window. Fonts are rebuilt for the window's scale so text
// stays sharp from 1280x720 to 4K.

#include <memory>
#include <string>
#include <vector>

#include "app/canvas.h"

struct SDL_Window;

namespace engine {
class Engine;
}
namespace sdk {
struct Services;
}
namespace kit {
class MobileControls;
}

namespace app {

class DriveControls;
class ToastQueue;
class WidgetPointer;

class UiRenderer {
  public:
    UiRenderer();
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Needs the window's current GL 3.3 context. Writes no settings file.
    bool init(SDL_Window* window, void* glContext, std::string* error);
    void shutdown();

    // One frame: begin, draw layers bottom to top, end (renders to GL).
    // The canvas fits above `reservedBottom` pixels (the banner's strip).
    void begin(int width, int height, float reservedBottom = 0.0f);
    void drawWidgets(const engine::Engine& engine, const WidgetPointer& pointer);
    void drawDriveControls(const DriveControls& controls, const kit::MobileControls& mobile);
    void drawOverlays(const sdk::Services& services, const ToastQueue& toasts, float dpi,
                      double now);
    void end();

    const CanvasMapping& mapping() const { return mapping_; }
    // Every text drawn since begin(), in drawing order.
    const std::vector<std::string>& drawnTexts() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    CanvasMapping mapping_;
    int width_ = 0, height_ = 0;
};

}  // namespace app
