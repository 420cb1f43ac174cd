#include "app/ui_input.h"

#include <algorithm>

namespace app {

namespace {
bool inside(const engine::RectLayout& r, glm::vec2 p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}
int sortingOrderOf(const engine::GameObject& root) {
    for (const auto& c : root.components())
        if (auto* canvas = dynamic_cast<const engine::Canvas*>(c.get()))
            return canvas->sortingOrder;
    return 0;
}
}  // namespace

std::vector<engine::GameObject*> uiRootsInDrawOrder(const engine::Engine& engine) {
    std::vector<engine::GameObject*> roots;
    for (engine::GameObject* o : engine.objects())
        if (!o->parent())
            roots.push_back(o);
    std::stable_sort(roots.begin(), roots.end(),
                     [](const engine::GameObject* a, const engine::GameObject* b) {
                         return sortingOrderOf(*a) < sortingOrderOf(*b);
                     });
    return roots;
}

WidgetTarget hitTestWidgets(const engine::Engine& engine, glm::vec2 p) {
    WidgetTarget t;
    forEachWidget(engine, [&](engine::Widget& w, int) {
        if (inside(w.rect, p))
            t.hit = &w;
    });
    if (!t.hit)
        return t;
    for (engine::GameObject* o = &t.hit->gameObject(); o; o = o->parent()) {
        for (const auto& c : o->components()) {
            if (!c->enabled())
                continue;
            if (auto* b = dynamic_cast<engine::Button*>(c.get())) {
                t.button = b;
                return t;
            }
            if (auto* s = dynamic_cast<engine::Slider*>(c.get())) {
                t.slider = s;
                return t;
            }
        }
    }
    return t;
}

float sliderValueAt(const engine::Slider& s, float x) {
    const float t = s.rect.width > 0 ? std::clamp((x - s.rect.x) / s.rect.width, 0.0f, 1.0f) : 0.0f;
    return s.minValue + (s.maxValue - s.minValue) * t;
}

bool WidgetPointer::press(const engine::Engine& engine, glm::vec2 p) {
    cancel();
    const WidgetTarget t = hitTestWidgets(engine, p);
    if (!t.hit)
        return false;
    active_ = true;
    if (t.button)
        button_ = t.button;
    if (t.slider) {
        slider_ = t.slider;
        t.slider->setValue(sliderValueAt(*t.slider, p.x));
    }
    return true;
}

void WidgetPointer::drag(glm::vec2 p) {
    if (engine::Slider* s = slider_.get())
        s->setValue(sliderValueAt(*s, p.x));
}

bool WidgetPointer::release(const engine::Engine& engine, glm::vec2 p) {
    engine::Button* pressed = button_.get();
    drag(p);
    cancel();
    if (!pressed)
        return false;
    if (hitTestWidgets(engine, p).button != pressed)
        return false;
    return pressed->click();
}

void WidgetPointer::cancel() {
    active_ = false;
    button_.reset();
    slider_.reset();
}

}  // namespace app
