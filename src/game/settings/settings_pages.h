#pragma once
// The settings dialog's pages (sound, controls, picture) and the picture
// page's choices: the camera a level starts with, the field-of-view offset,
// render scale, shadows, effects, fullscreen or window and its size, and the
// ghost. Each press changes the live settings and keeps them at once.

#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/reflect.h"
#include "engine/ui.h"

class SettingsPages : public engine::Behaviour {
    STUNT_BEHAVIOUR(SettingsPages)

    // Scene: the pages and their tab buttons, in the same order.
    std::vector<engine::Ref<engine::GameObject>> pages;
    std::vector<engine::Ref<engine::Button>> tabs;
    // Scene: the picture page's buttons, each showing its current choice.
    engine::Ref<engine::Button> cameraButton, fovButton, scaleButton, shadowsButton, effectsButton,
        fullscreenButton, sizeButton, ghostButton;

    void onEnable() override;

    void showPage(int index);
    void nextCameraMode();
    void fovDown();
    void fovUp();
    void nextRenderScale();
    void toggleShadows();
    void toggleEffects();
    void toggleFullscreen();
    void nextWindowSize();
    void toggleGhost();
    void refresh();

    int shownPage() const { return shown_; }

  private:
    int shown_ = 0;
};
