#pragma once
// Helpers shared by the gameplay controller's source files.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "game/audio/sound_manager_script.h"
#include "game/core/game_constant.h"

namespace gameplay {

inline void setActive(const engine::Ref<engine::GameObject>& object, bool on) {
    if (engine::GameObject* o = object.get())
        o->setActive(on);
}

inline SoundManager_Script* soundManager() {
    return SoundManager_Script::_instance.get();
}

// The entry of a table indexed by a stored number, by the game's one rule
// for numbers with no entry (GameConstant::nearestNumber). Empty when the
// table has no entries. `first` is the lowest usable index.
inline std::optional<std::size_t> nearestEntry(std::size_t size, int wanted, int first,
                                               const std::string& what) {
    const auto index = GameConstant::nearestNumber(wanted, first, static_cast<int>(size) - 1,
                                                   "GamePlayScript_Handler: " + what);
    if (!index)
        return std::nullopt;
    return static_cast<std::size_t>(*index);
}

// Level tables count from 1; entry 0 is then an empty placeholder.
inline int firstLevelIndex(const std::vector<engine::Ref<engine::GameObject>>& table) {
    return table.size() > 1 && !table[0] ? 1 : 0;
}

template <class T>
const T* modeEntry(const std::vector<T>& table, int modeNo, const char* what) {
    auto index = nearestEntry(table.size(), modeNo - 1, 0, what);
    return index ? &table[*index] : nullptr;
}

}  // namespace gameplay
