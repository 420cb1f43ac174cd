#include "app/canvas.h"

#include <algorithm>

namespace app {

CanvasMapping CanvasMapping::fit(int width, int height) {
    CanvasMapping m;
    if (width <= 0 || height <= 0) {
        m.scale_ = 0.0f;
        return m;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    m.scale_ = std::min(w / kCanvasWidth, h / kCanvasHeight);
    m.offset_ = {(w - kCanvasWidth * m.scale_) * 0.5f, (h - kCanvasHeight * m.scale_) * 0.5f};
    return m;
}

glm::vec2 CanvasMapping::toCanvas(glm::vec2 window) const {
    if (scale_ <= 0.0f)
        return {0.0f, 0.0f};
    return (window - offset_) / scale_;
}

PixelRect CanvasMapping::toWindow(const engine::RectLayout& rect) const {
    const glm::vec2 p = toWindow(glm::vec2{rect.x, rect.y});
    return {p.x, p.y, rect.width * scale_, rect.height * scale_};
}

}  // namespace app
