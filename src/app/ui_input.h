#pragma once
// Pointer input for the engine's UI widgets, in reference-canvas
// coordinates. Widgets are visited in draw order: root objects by their
// Canvas sorting order, then creation order, each object before its
// children, components in their order; the
// last widget under the pointer is on top and takes the press. A press on a
// Text or Image belongs to the nearest Button or Slider on its object or
// above it (a button's label is part of the button); with none, the widget
// only blocks what lies beneath.
//
// An open dialog (an active object with an engine::Dialog) lifts its
// widgets into a layer of their own above the rest of the scene; while one
// is open only the top dialog's widgets take presses, and a press anywhere
// else is held by the dialog.

#include <vector>

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/ui.h"

namespace app {

// The root objects in draw order: by the sorting order of a Canvas on the
// root (0 without one), equal orders in creation order.
std::vector<engine::GameObject*> uiRootsInDrawOrder(const engine::Engine& engine);

// Calls f(widget, depth) for every enabled widget on an active object, in
// draw order, open dialogs included.
template <class F>
void forEachWidget(const engine::Engine& engine, F&& f);

// The open dialogs in draw order: the last one is on top.
std::vector<engine::GameObject*> openDialogs(const engine::Engine& engine);
// Calls f(widget, depth) for the widgets of one layer in draw order: with
// `dialog` null, the scene outside every open dialog; else that dialog
// without the dialogs open inside it.
template <class F>
void forEachWidgetInLayer(const engine::Engine& engine, const engine::GameObject* dialog, F&& f);

struct WidgetTarget {
    engine::Widget* hit = nullptr;     // the widget on top, null when none
    engine::Button* button = nullptr;  // what the press acts on
    engine::Slider* slider = nullptr;
    bool heldByDialog = false;  // a dialog is open: the press is its, whatever it hit
};

WidgetTarget hitTestWidgets(const engine::Engine& engine, glm::vec2 canvasPoint);

// The buttons of the top dialog that can be pressed now, in draw order.
std::vector<engine::Button*> dialogButtons(const engine::Engine& engine);
// The shown, pressable button outside any dialog that answers `key`
// (engine::Button::kConfirmKey …), or null; null too while a dialog is open.
engine::Button* sceneButtonForKey(const engine::Engine& engine, unsigned key);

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
bool isDialog(const engine::GameObject& o);

// `skipDialogs`: stop at open dialogs below `o` (they are layers of their own).
template <class F>
void visitWidgets(engine::GameObject& o, int depth, F& f, bool skipDialogs) {
    if (!o.activeSelf() || o.pendingDestroy())
        return;
    for (const auto& c : o.components())
        if (auto* w = dynamic_cast<engine::Widget*>(c.get()); w && w->enabled())
            f(*w, depth);
    for (engine::GameObject* child : o.children())
        if (!skipDialogs || !isDialog(*child))
            visitWidgets(*child, depth + 1, f, skipDialogs);
}
int depthOf(const engine::GameObject& o);
}  // namespace detail

template <class F>
void forEachWidget(const engine::Engine& engine, F&& f) {
    for (engine::GameObject* o : uiRootsInDrawOrder(engine))
        detail::visitWidgets(*o, 0, f, false);
}

template <class F>
void forEachWidgetInLayer(const engine::Engine& engine, const engine::GameObject* dialog, F&& f) {
    if (dialog) {
        detail::visitWidgets(const_cast<engine::GameObject&>(*dialog), detail::depthOf(*dialog), f,
                             true);
        return;
    }
    for (engine::GameObject* o : uiRootsInDrawOrder(engine))
        if (!detail::isDialog(*o))
            detail::visitWidgets(*o, 0, f, true);
}

}  // namespace app
