/*
 * Turns slider changes and button presses into calls on behaviours found by name. Each widget
 * walks a copy of its bindings and passes them to invokeBinding(), which looks up the target, then
 * the operation, then offers it the argument. A binding that fails is logged and the ones after it
 * still run.
 */
#include "engine/ui.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

void Slider::setValue(float v) {
    float clamped = std::clamp(v, minValue, maxValue);
    if (clamped == value_)
        return;
    value_ = clamped;
    for (const Binding& b : std::vector<Binding>(onValueChanged)) {
        Binding withValue = b;
        // A binding without an argument receives the new slider value; one with a preset argument
        // keeps it.
        if (std::holds_alternative<std::monostate>(withValue.arg))
            withValue.arg = value_;
        invokeBinding(engine(), withValue);
    }
}

void Slider::setValueWithoutNotify(float v) {
    value_ = std::clamp(v, minValue, maxValue);
}

bool Button::click() {
    if (!interactable || !enabled() || !gameObject().activeInHierarchy())
        return false;
    // Copy: a binding may rebuild this button's bindings or destroy the scene.
    Engine& e = engine();
    for (const Binding& b : std::vector<Binding>(onClick))
        invokeBinding(e, b);
    return true;
}

bool invokeBinding(Engine& engine, const Binding& binding) {
    Behaviour* target = nullptr;
    if (GameObject* obj = binding.target.get()) {
        // A live target lacking the class ends in the error below; only an empty target leads to
        // the engine-wide search.
        target = obj->behaviourNamed(binding.className);
    } else {
        target = engine.findBehaviourNamed(binding.className);
    }
    std::string where = binding.className + "." + binding.op;
    if (!target) {
        logger().error("Binding " + where + ": no live " + binding.className);
        return false;
    }
    const OperationInfo* op = target->classInfo().operation(binding.op);
    if (!op) {
        logger().error("Binding " + where + ": no such operation");
        return false;
    }
    if (!op->call(*target, binding.arg)) {
        logger().error("Binding " + where + ": argument " + valueToString(binding.arg) +
                       " does not fit");
        return false;
    }
    return true;
}

}  // namespace engine
