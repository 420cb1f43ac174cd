#pragma once
// Maps the UI's 1920x1080 reference canvas onto a window of any size: the
// canvas is scaled uniformly to fit and centred, leaving bars on the long
// side (letterbox or pillarbox). While a banner ad shows, the canvas fits
// above its strip, so the banner never covers a button.

#include <glm/glm.hpp>

#include "engine/ui.h"

namespace app {

inline constexpr float kCanvasWidth = 1920.0f;
inline constexpr float kCanvasHeight = 1080.0f;

// A rectangle in window pixels, origin top-left.
struct PixelRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(glm::vec2 p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    glm::vec2 min() const { return {x, y}; }
    glm::vec2 max() const { return {x + width, y + height}; }
    glm::vec2 centre() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

class CanvasMapping {
  public:
    CanvasMapping() = default;
    // Fits the canvas into a window of `width` x `height` pixels, above a
    // strip of `reservedBottom` pixels; a window without area left maps
    // everything onto its origin.
    static CanvasMapping fit(int width, int height, float reservedBottom = 0.0f);

    float scale() const { return scale_; }        // window pixels per canvas pixel
    glm::vec2 offset() const { return offset_; }  // window position of canvas (0,0)

    glm::vec2 toWindow(glm::vec2 canvas) const { return canvas * scale_ + offset_; }
    glm::vec2 toCanvas(glm::vec2 window) const;
    PixelRect toWindow(const engine::RectLayout& rect) const;
    // The canvas's own area in the window (inside the bars).
    PixelRect canvasArea() const {
        return toWindow(engine::RectLayout{0, 0, kCanvasWidth, kCanvasHeight});
    }
    // A font size given in canvas pixels, in window pixels.
    float fontPixels(float canvasSize) const { return canvasSize * scale_; }

  private:
    float scale_ = 1.0f;
    glm::vec2 offset_{0.0f};
};

// The height in pixels of the banner strip along the bottom of a window:
// about the share of the screen a phone banner takes.
float bannerStripHeight(int width, int height);

}  // namespace app
