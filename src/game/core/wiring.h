#pragma once
// Helpers for scene wiring that may be missing: a panel the scene left out
// is reported (naming the owner and the field) and skipped, so the rest of
// a flow still runs.

#include <string>
#include <string_view>

#include "engine/log.h"
#include "engine/object.h"

namespace wiring {

inline void setShown(const engine::Ref<engine::GameObject>& object, bool shown,
                     std::string_view owner, std::string_view field) {
    if (engine::GameObject* o = object.get()) {
        o->setActive(shown);
        return;
    }
    engine::logger().error(std::string(owner) + ": " + std::string(field) + " is not wired");
}

}  // namespace wiring
