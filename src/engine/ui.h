#pragma once
// UI widgets are data on objects; the front end draws whatever is active and
// the game never draws. Layout is a rectangle in a 1920x1080 reference canvas.

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/object.h"

namespace engine {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

// Position and size in the reference canvas (origin top-left, pixels).
struct RectLayout {
    float x = 0, y = 0, width = 0, height = 0;
};

// A call made by a widget: the operation `op` of the behaviour of class
// `className` on `target`, or, when target is empty, of the first live
// behaviour of that class (the way persistent singletons are reached).
struct Binding {
    Ref<GameObject> target;
    std::string className;
    std::string op;
    Value arg;
};

// Orders whole UI trees: the widgets under a root object with a higher
// sorting order are drawn above, and take presses before, those of roots
// with a lower one. Roots without a Canvas count as 0; equal orders keep
// creation order.
class Canvas : public Component {
  public:
    int sortingOrder = 0;
};

// Marks an object as a dialog: while it is active, the widgets below it are
// drawn above every other widget of the scene, what lies beneath is dimmed,
// and presses go to it alone. A dialog inside another sits above it.
class Dialog : public Component {};

class Widget : public Component {
  public:
    RectLayout rect;
};

class Text : public Widget {
  public:
    std::string text;
    // Shown instead of `text` by a front end whose player drives with the
    // keyboard (it names keys where `text` names the on-screen controls).
    std::string keyboardText;
    Color color;
    int fontSize = 40;
};

class Image : public Widget {
  public:
    std::string sprite;
    Color color;
    float fillAmount = 1.0f;
};

class Slider : public Widget {
  public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    std::vector<Binding> onValueChanged;

    float value() const { return value_; }
    // Clamps, stores and, when the value changed, runs the bindings.
    void setValue(float v);
    // Moves the handle without raising the change notification.
    void setValueWithoutNotify(float v);

  private:
    float value_ = 0.0f;
};

class Button : public Widget {
  public:
    // Keys of a front end with a keyboard or pad that press the button too,
    // while it is shown and nothing covers it: Enter/Space (in a dialog, the
    // button they press; else the first one), the first throttle press, and
    // the pause key.
    static constexpr unsigned kConfirmKey = 1u, kThrottleKey = 2u, kPauseKey = 4u;

    bool interactable = true;
    std::string label;
    std::vector<Binding> onClick;
    unsigned keys = 0;  // kConfirmKey | kThrottleKey | kPauseKey

    // Runs the bindings in order. Answers false (and runs nothing) when the
    // button cannot be pressed: inactive object, switched off, or not
    // interactable.
    bool click();
};

// Runs one binding; writes an error line when its target cannot be found.
bool invokeBinding(Engine& engine, const Binding& binding);

}  // namespace engine
