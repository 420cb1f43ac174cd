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

namespace detail {
bool isDialog(const engine::GameObject& o) {
    return o.getComponent<engine::Dialog>() != nullptr;
}
int depthOf(const engine::GameObject& o) {
    int d = 0;
    for (const engine::GameObject* p = o.parent(); p; p = p->parent())
        ++d;
    return d;
}
}  // namespace detail

namespace {
void collectDialogs(engine::GameObject& o, std::vector<engine::GameObject*>& out) {
    if (!o.activeSelf() || o.pendingDestroy())
        return;
    if (detail::isDialog(o))
        out.push_back(&o);
    for (engine::GameObject* child : o.children())
        collectDialogs(*child, out);
}

bool pressable(const engine::Button& b) {
    return b.enabled() && b.interactable && b.gameObject().activeInHierarchy();
}
}  // namespace

std::vector<engine::GameObject*> openDialogs(const engine::Engine& engine) {
    std::vector<engine::GameObject*> out;
    for (engine::GameObject* o : uiRootsInDrawOrder(engine))
        collectDialogs(*o, out);
    return out;
}

std::vector<engine::Button*> dialogButtons(const engine::Engine& engine) {
    std::vector<engine::Button*> out;
    const std::vector<engine::GameObject*> open = openDialogs(engine);
    if (open.empty())
        return out;
    forEachWidgetInLayer(engine, open.back(), [&](engine::Widget& w, int) {
        if (auto* b = dynamic_cast<engine::Button*>(&w); b && pressable(*b))
            out.push_back(b);
    });
    return out;
}

engine::Button* sceneButtonForKey(const engine::Engine& engine, unsigned key) {
    if (!openDialogs(engine).empty())
        return nullptr;
    engine::Button* found = nullptr;
    forEachWidgetInLayer(engine, nullptr, [&](engine::Widget& w, int) {
        if (auto* b = dynamic_cast<engine::Button*>(&w); b && (b->keys & key) && pressable(*b))
            found = b;
    });
    return found;
}

WidgetTarget hitTestWidgets(const engine::Engine& engine, glm::vec2 p) {
    WidgetTarget t;
    const std::vector<engine::GameObject*> open = openDialogs(engine);
    t.heldByDialog = !open.empty();
    forEachWidgetInLayer(engine, open.empty() ? nullptr : open.back(), [&](engine::Widget& w, int) {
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
        return t.heldByDialog;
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
