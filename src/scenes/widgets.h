#pragma once
// Small helpers the scene builders share: UI objects in the 1920x1080
// reference canvas and button bindings by class and operation name.

#include <initializer_list>
#include <string>

#include "engine/engine.h"
#include "engine/ui.h"

namespace scenes {

// A binding to `op` of the `className` behaviour on `target`; with no target,
// of the first live behaviour of that class (the persistent singletons).
engine::Binding binding(engine::GameObject* target, std::string className, std::string op,
                        engine::Value arg = {});
// The sound manager's click, for buttons whose operation plays none itself.
engine::Binding clickSound();

// An object under `parent` (a root when null), active or not.
engine::GameObject& node(engine::Engine& e, std::string name, engine::GameObject* parent,
                         bool active = true);
// An object with a full-rect Image: dialogs, panels, overlays.
engine::GameObject& panel(engine::Engine& e, std::string name, engine::GameObject* parent,
                          engine::RectLayout rect, std::string sprite, bool active = true);
// A dialog: a centred panel with "<name>_Title", inactive until shown;
// while shown it sits above the rest of the scene and takes the presses.
engine::GameObject& dialog(engine::Engine& e, const std::string& name, engine::GameObject* parent,
                           std::string title);
engine::Image& image(engine::Engine& e, std::string name, engine::GameObject* parent,
                     engine::RectLayout rect, std::string sprite,
                     engine::Color color = engine::Color{});
engine::Text& text(engine::Engine& e, std::string name, engine::GameObject* parent,
                   engine::RectLayout rect, std::string words, int fontSize = 40);
// A button with a label and its bindings, run in the order given.
engine::Button& button(engine::Engine& e, std::string name, engine::GameObject* parent,
                       engine::RectLayout rect, std::string label,
                       std::initializer_list<engine::Binding> onClick);

}  // namespace scenes
