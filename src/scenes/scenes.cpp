/*
 * Ties each scene index to the function that builds it, and builds the splash scene itself: coin
 * bank and sound manager first, then a full-screen panel carrying the title and the SplashVideo
 * component.
 */
#include "scenes/scenes.h"

#include <memory>
#include <utility>

#include "game/menus/splash_video.h"
#include "scenes/foundation.h"
#include "scenes/widgets.h"

namespace scenes {

void buildSplashScene(engine::Engine& e, const Assets& assets) {
    // The first copies of both live for the whole process.
    buildCoinBank(e, assets);
    buildSoundManager(e, assets);
    engine::GameObject& splash = panel(e, "SplashVideo", nullptr, {0, 0, 1920, 1080}, "splash");
    text(e, "SplashTitle", &splash, {560, 440, 800, 200}, "STUNT RUN", 120);
    splash.addComponent<SplashVideo>();
}

void registerScenes(engine::Engine& e, std::shared_ptr<const Assets> assets) {
    // Each lambda copies this pointer, so the assets stay alive while any builder is still
    // registered, even after the caller drops its own.
    const std::shared_ptr<const Assets> data = std::move(assets);
    e.setScene(kSplashScene, [data](engine::Engine& eng) { buildSplashScene(eng, *data); });
    e.setScene(kMenuScene, [data](engine::Engine& eng) { buildMenuScene(eng, *data); });
    e.setScene(kGameplayScene, [data](engine::Engine& eng) { buildGameplayScene(eng, *data); });
}

}  // namespace scenes
