/*
 * Finds what a pointer or key acts on among the engine's widgets and carries a press through to a
 * click or a slider value. The queries start from a per-thread cache of the root objects that hold
 * UI, read again when the engine's structure epoch moves and sorted again when a sorting order
 * changes. Open dialogs are gathered from those roots, and the last of them decides which layer a
 * hit test searches. WidgetPointer keeps the button or slider a press found until release or
 * cancel.
 */
#include "app/ui_input.h"

#include <algorithm>
#include <cstdint>

namespace app {

namespace {
// The right and bottom edges are outside, so touching rectangles never share a point: x = 10 with
// width 20 takes 10 up to just under 30.
bool inside(const engine::RectLayout& r, glm::vec2 p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

// Looks at inactive objects too. A hidden root stays in the cache, and the walks test for activity
// themselves.
bool holdsUi(const engine::GameObject& o) {
    for (const auto& c : o.components())
        if (dynamic_cast<const engine::Widget*>(c.get()) ||
            dynamic_cast<const engine::Dialog*>(c.get()))
            return true;
    for (const engine::GameObject* child : o.children())
        if (holdsUi(*child))
            return true;
    return false;
}

void collectDialogs(engine::GameObject& o, std::vector<engine::GameObject*>& out);

// What the walks read from the object tree alone, kept while the engine's
// structure stays as it was: every frame asks for the draw order and the
// open dialogs several times, and a level holds thousands of objects
// without a widget. Only the roots with a widget or a dialog at or below
// them are kept; the others add nothing to any walk. Sorting orders can
// change at any time, so they are read again on every call.
struct UiTree {
    std::uint64_t epoch = 0;  // the engine's structure epoch it was read at
    struct Root {
        engine::GameObject* object = nullptr;
        const engine::Canvas* canvas = nullptr;
    };
    std::vector<Root> roots;                  // in creation order
    std::vector<int> orders;                  // their sorting orders as `sorted` has them
    std::vector<engine::GameObject*> sorted;  // in draw order
    bool dialogsKnown = false;
    std::vector<engine::GameObject*> dialogs;

    void read(const engine::Engine& engine) {
        epoch = engine.structureEpoch();
        roots.clear();
        orders.clear();
        sorted.clear();
        dialogsKnown = false;
        for (engine::GameObject* o : engine.objects())
            if (!o->parent() && holdsUi(*o))
                roots.push_back({o, o->getComponent<engine::Canvas>()});
    }
    // Sorts again when a sorting order has changed since the last call.
    void sort() {
        bool same = orders.size() == roots.size();
        for (std::size_t i = 0; same && i < roots.size(); ++i)
            same = orders[i] == (roots[i].canvas ? roots[i].canvas->sortingOrder : 0);
        // After read() the orders are empty, so this returns early only if there are no roots at
        // all.
        if (same && sorted.size() == roots.size())
            return;
        orders.clear();
        for (const Root& r : roots)
            orders.push_back(r.canvas ? r.canvas->sortingOrder : 0);
        // Sorts indices and leaves `roots` in creation order, which the comparison above relies
        // on. Orders 5, 0, 5 give the indices 1, 0, 2: the stable sort keeps equal orders in
        // creation order.
        std::vector<std::size_t> index(roots.size());
        for (std::size_t i = 0; i < index.size(); ++i)
            index[i] = i;
        std::stable_sort(index.begin(), index.end(),
                         [&](std::size_t a, std::size_t b) { return orders[a] < orders[b]; });
        sorted.clear();
        for (std::size_t i : index)
            sorted.push_back(roots[i].object);
        // The dialogs are listed root by root, so a new root order makes the old list stale.
        dialogsKnown = false;
    }
};

// The reference is to one tree a thread, which the next call may rebuild; the public functions
// hand out copies.
UiTree& uiTree(const engine::Engine& engine) {
    thread_local UiTree tree;
    if (tree.epoch != engine.structureEpoch())
        tree.read(engine);
    tree.sort();
    return tree;
}
}  // namespace

std::vector<engine::GameObject*> uiRootsInDrawOrder(const engine::Engine& engine) {
    return uiTree(engine).sorted;
}

namespace detail {
bool isDialog(const engine::GameObject& o) {
    return o.getComponent<engine::Dialog>() != nullptr;
}
// Counts the parents, 0 for a root, so that a walk starting at a dialog reports the same depths as
// one from its root.
int depthOf(const engine::GameObject& o) {
    int d = 0;
    for (const engine::GameObject* p = o.parent(); p; p = p->parent())
        ++d;
    return d;
}
}  // namespace detail

namespace {
// An inactive object hides everything below it. A parent is added before its children, so a dialog
// inside another comes later and lies on top.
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
    UiTree& tree = uiTree(engine);
    // The kept list depends on which objects are active or about to be destroyed, so it holds only
    // as long as the structure epoch moves with those changes.
    if (!tree.dialogsKnown) {
        tree.dialogs.clear();
        for (engine::GameObject* o : tree.sorted)
            collectDialogs(*o, tree.dialogs);
        tree.dialogsKnown = true;
    }
    return tree.dialogs;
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
        // `key` is tested as a bit mask. A later match replaces an earlier one, so the button
        // drawn on top answers.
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
    // Climbs from the widget to its root and stops at the first enabled Button or Slider. A button
    // that is not interactable still ends the climb.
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
    // For a slider at x = 100, 200 wide, with values 0 to 10, a pointer at 150 gives t = 0.25 and
    // the value 2.5. A slider without width gives its minimum.
    const float t = s.rect.width > 0 ? std::clamp((x - s.rect.x) / s.rect.width, 0.0f, 1.0f) : 0.0f;
    return s.minValue + (s.maxValue - s.minValue) * t;
}

bool WidgetPointer::press(const engine::Engine& engine, glm::vec2 p) {
    cancel();
    const WidgetTarget t = hitTestWidgets(engine, p);
    // A miss still counts as taken while a dialog is open, but the pointer does not become active.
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
    // The slider takes its last value from the release point. Both this and reading the pressed
    // button must come before cancel(), which forgets them.
    drag(p);
    cancel();
    if (!pressed)
        return false;
    // Tests again at the release point, so a scene button does not click if a dialog has opened
    // since the press.
    if (hitTestWidgets(engine, p).button != pressed)
        return false;
    return pressed->click();
}

// Drops the press without a click; a slider keeps the value it has reached.
void WidgetPointer::cancel() {
    active_ = false;
    button_.reset();
    slider_.reset();
}

}  // namespace app
