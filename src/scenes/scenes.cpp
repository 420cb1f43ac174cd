#include "scenes/scenes.h"

#include "scenes/foundation.h"

namespace scenes {

void buildStartScene(engine::Engine& e, const Assets& assets) {
    // Bank and sound manager first: every later scene relies on both.
    buildCoinBank(e, assets);
    buildSoundManager(e, assets);
    buildConsentGate(e, assets);
}

void registerScenes(engine::Engine& e, const Assets& assets) {
    auto data = std::make_shared<const Assets>(assets);
    e.setScene(kStartScene, [data](engine::Engine& eng) { buildStartScene(eng, *data); });
}

}  // namespace scenes
