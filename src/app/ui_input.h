#pragma once
// Pointer input for the engine's UI widgets, in reference-canvas
// coordinates. Widgets are visited in draw order: root objects by their
// Canvas sorting order, then creation order, each object before its
// children, components in their order; the
// last widget under the pointer is on top and takes the press. A press on a
// Text or Image belongs to the nearest Button or Slider on its object or
// above it (a button's label is part of the button); with none, the widget
// only blocks what lies beneath.

#include <vector>

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/ui.h"

namespace app {

// The root objects in draw order: by the sorting order of a Canvas on the
// root (0 without one), equal orders in creation order.
std::vector<engine::GameObject*> uiRootsInDrawOrder(const engine::Engine& engine);

// Calls f(widget, depth) for every enabled widget on an active object, in
// draw order.
template <class F>
void forEachWidget(const engine::Engine& engine, F&& f);

struct WidgetTarget {
    engine::Widget* hit = nullptr;     // the widget on top, null when none
    engine::Button* button = nullptr;  // what the press acts on
    engine::Slider* slider = nullptr;
};

WidgetTarget hitTestWidgets(const engine::Engine& engine, glm::vec2 canvasPoint);

// The slider value under a pointer at canvas x (left = min, right = max).
float sliderValueAt(const engine::Slider& slider, float canvasX);

// One pointer's press, drag and release on the widgets. A button clicks
// when the pointer is released over the same button it went down on; a
// slider follows the pointer from the press on.
class WidgetPointer {
  public:
    // True when the press landed on a widget (so it is not the driving
    // controls' or the game's).
    bool press(const engine::Engine& engine, glm::vec2 canvasPoint);
    void drag(glm::vec2 canvasPoint);
    // True when a button's click ran.
    bool release(const engine::Engine& engine, glm::vec2 canvasPoint);
    void cancel();

    bool active() const { return active_; }
    const engine::Button* pressedButton() const { return button_.get(); }
    const engine::Slider* draggedSlider() const { return slider_.get(); }

  private:
    bool active_ = false;
    engine::Ref<engine::Button> button_;
    engine::Ref<engine::Slider> slider_;
};

// ---- implementation of the walk -----------------------------------------------------

namespace detail {
template <class F>
void visitWidgets(engine::GameObject& o, int depth, F& f) {
    if (!o.activeSelf() || o.pendingDestroy())
        return;
    for (const auto& c : o.components())
        if (auto* w = dynamic_cast<engine::Widget*>(c.get()); w && w->enabled())
            f(*w, depth);
    for (engine::GameObject* child : o.children())
        visitWidgets(*child, depth + 1, f);
}
}  // namespace detail

template <class F>
void forEachWidget(const engine::Engine& engine, F&& f) {
    for (engine::GameObject* o : uiRootsInDrawOrder(engine))
        detail::visitWidgets(*o, 0, f);
}

}  // namespace app
