/*
 * Works out one scale and offset in fit, which the conversions in both directions then apply.
 */
#include "app/canvas.h"

#include <algorithm>

namespace app {

CanvasMapping CanvasMapping::fit(int width, int height, float reservedBottom) {
    CanvasMapping m;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height) - std::max(0.0f, reservedBottom);
    if (w <= 0.0f || h <= 0.0f) {
        m.scale_ = 0.0f;
        return m;
    }
    // The tighter axis decides: 1920x1200 gives min(1, 1.11) = 1 and offset (0, 60).
    m.scale_ = std::min(w / kCanvasWidth, h / kCanvasHeight);
    m.offset_ = {(w - kCanvasWidth * m.scale_) * 0.5f, (h - kCanvasHeight * m.scale_) * 0.5f};
    return m;
}

glm::vec2 CanvasMapping::toCanvas(glm::vec2 window) const {
    // The zero scale fit leaves for an empty area has no inverse.
    if (scale_ <= 0.0f)
        return {0.0f, 0.0f};
    return (window - offset_) / scale_;
}

PixelRect CanvasMapping::toWindow(const engine::RectLayout& rect) const {
    const glm::vec2 p = toWindow(glm::vec2{rect.x, rect.y});
    return {p.x, p.y, rect.width * scale_, rect.height * scale_};
}

float bannerStripHeight(int width, int height) {
    // At 640x360 the scale is 1/3, so 84 shrinks to 28 and the 36 pixel minimum applies.
    return std::max(36.0f, 84.0f * CanvasMapping::fit(width, height).scale());
}

}  // namespace app
