/*
 * Builds UI objects for the scene code. The object helpers create a game object through the
 * engine, and all but node() attach a component, fill in its fields and return a reference the
 * caller can adjust further. node() is the base of panel(), and panel() of dialog(), which adds a
 * title as a child. binding() just packs a target, names and an argument into a value for a button
 * to carry; nothing here checks that the class or operation exists.
 */
#include "scenes/widgets.h"

#include <utility>

namespace scenes {

engine::Binding binding(engine::GameObject* target, std::string className, std::string op,
                        engine::Value arg) {
    return {engine::Ref<engine::GameObject>(target), std::move(className), std::move(op),
            std::move(arg)};
}

engine::Binding clickSound() {
    return binding(nullptr, "SoundManager_Script", "buttonClickSound");
}

engine::GameObject& node(engine::Engine& e, std::string name, engine::GameObject* parent,
                         bool active) {
    engine::GameObject& o = e.createObject(std::move(name), parent);
    if (!active)
        o.setActive(false);
    return o;
}

engine::GameObject& panel(engine::Engine& e, std::string name, engine::GameObject* parent,
                          engine::RectLayout rect, std::string sprite, bool active) {
    engine::GameObject& o = node(e, std::move(name), parent, active);
    auto& img = o.addComponent<engine::Image>();
    img.rect = rect;
    img.sprite = std::move(sprite);
    return o;
}

engine::GameObject& dialog(engine::Engine& e, const std::string& name, engine::GameObject* parent,
                           std::string title) {
    // Centred on the canvas: 460 + 1000 + 460 = 1920 across and 190 + 700 + 190 = 1080 down.
    engine::GameObject& d = panel(e, name, parent, {460, 190, 1000, 700}, "dialog_panel", false);
    d.addComponent<engine::Dialog>();
    // The title rect is in canvas coordinates, not relative to the panel: 510 is the panel's 460
    // plus a margin of 50. Moving the panel means changing both rects.
    text(e, name + "_Title", &d, {510, 230, 900, 90}, std::move(title), 64);
    return d;
}

engine::Image& image(engine::Engine& e, std::string name, engine::GameObject* parent,
                     engine::RectLayout rect, std::string sprite, engine::Color color) {
    auto& img = e.createObject(std::move(name), parent).addComponent<engine::Image>();
    img.rect = rect;
    img.sprite = std::move(sprite);
    img.color = color;
    return img;
}

engine::Text& text(engine::Engine& e, std::string name, engine::GameObject* parent,
                   engine::RectLayout rect, std::string words, int fontSize) {
    auto& t = e.createObject(std::move(name), parent).addComponent<engine::Text>();
    t.rect = rect;
    t.text = std::move(words);
    t.fontSize = fontSize;
    return t;
}

engine::Button& button(engine::Engine& e, std::string name, engine::GameObject* parent,
                       engine::RectLayout rect, std::string label,
                       std::initializer_list<engine::Binding> onClick) {
    auto& b = e.createObject(std::move(name), parent).addComponent<engine::Button>();
    b.rect = rect;
    b.label = std::move(label);
    // Copied, since the elements of an initializer_list are const and cannot be moved from.
    b.onClick.assign(onClick.begin(), onClick.end());
    return b;
}

}  // namespace scenes
