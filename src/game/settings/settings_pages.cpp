/*
 * Switches between the settings dialog's pages and steps the picture page's choices. Each choice
 * op edits a copy of the live settings through the local change helper, which clicks, saves and
 * makes the copy live, and then calls refresh. Labels are read back from the live settings rather
 * than from the value asked for, so they show the result after clamping. The only state kept here
 * is the index of the open page.
 */
#include "game/settings/settings_pages.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "game/audio/sound_manager_script.h"
#include "game/settings/game_settings.h"

namespace {

// Indexed by cameraMode. The array takes its size from kCameraModes, so a mode added without a
// name compiles but leaves a null pointer for refresh to read.
constexpr std::array<const char*, settings::kCameraModes> kCameraNames = {
    "Chase", "Bonnet", "Far chase", "Top down", "Cinematic"};
// Must stay in ascending order; nextRenderScale looks for the last entry not above the current
// scale.
constexpr std::array<float, 3> kRenderScales = {0.5f, 0.75f, 1.0f};
constexpr std::array<std::pair<int, int>, 4> kWindowSizes = {
    {{1280, 720}, {1600, 900}, {1920, 1080}, {1024, 576}}};
// From -15 to 20 this gives eight stops, 0 among them.
constexpr float kFovStep = 5.0f;

void setLabel(const engine::Ref<engine::Button>& b, std::string text) {
    if (engine::Button* button = b.get())
        button->label = std::move(text);
}

std::string onOff(bool on) {
    return on ? "ON" : "OFF";
}

// Changes a copy of the live settings and keeps it.
template <class F>
void change(engine::Engine& e, F&& f) {
    SoundManager_Script::clickIfPresent();
    // live() is read-only, so edits go through a copy. settings::change clamps it, which lets f
    // step past a limit without checking.
    settings::GameSettings s = settings::live();
    f(s);
    settings::change(e.prefs(), s);
}

}  // namespace

void SettingsPages::describe(engine::ClassBuilder<SettingsPages>& c) {
    c.op("showPage", &SettingsPages::showPage);
    c.op("nextCameraMode", &SettingsPages::nextCameraMode);
    c.op("fovDown", &SettingsPages::fovDown);
    c.op("fovUp", &SettingsPages::fovUp);
    c.op("nextRenderScale", &SettingsPages::nextRenderScale);
    c.op("toggleShadows", &SettingsPages::toggleShadows);
    c.op("toggleEffects", &SettingsPages::toggleEffects);
    c.op("toggleFullscreen", &SettingsPages::toggleFullscreen);
    c.op("nextWindowSize", &SettingsPages::nextWindowSize);
    c.op("toggleGhost", &SettingsPages::toggleGhost);
    c.op("refresh", &SettingsPages::refresh);
}

void SettingsPages::onEnable() {
    refresh();
}

// An index outside pages is ignored before the click sounds, and the open page stays.
void SettingsPages::showPage(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= pages.size())
        return;
    SoundManager_Script::clickIfPresent();
    shown_ = index;
    // Every page is set, not just the old and new one, so the scene may start with any of them
    // active.
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (engine::GameObject* p = pages[i].get())
            p->setActive(static_cast<int>(i) == index);
    refresh();
}

void SettingsPages::refresh() {
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (engine::Button* t = tabs[i].get())
            t->interactable = static_cast<int>(i) != shown_;  // the open page's tab is lit
    const settings::GameSettings& s = settings::live();
    // The index stays within the names because the mode is clamped before it becomes live.
    setLabel(cameraButton,
             std::string("Camera: ") + kCameraNames[static_cast<std::size_t>(s.cameraMode)]);
    char fov[32];
    // The + flag prints the sign for positive offsets too: 5 reads "View angle +5". Zero drops the
    // number altogether.
    std::snprintf(fov, sizeof fov, "View angle %+.0f", static_cast<double>(s.fovOffset));
    setLabel(fovButton, s.fovOffset == 0.0f ? std::string("View angle") : fov);
    // Rounded rather than cut, so a product just under a whole percent does not show one too low.
    setLabel(scaleButton,
             "Detail: " +
                 std::to_string(static_cast<int>(std::lround(s.picture.renderScale * 100))) + "%");
    setLabel(shadowsButton, "Shadows: " + onOff(s.picture.shadows));
    setLabel(effectsButton, "Effects: " + onOff(s.picture.effects));
    setLabel(fullscreenButton, s.fullscreen ? "Display: fullscreen" : "Display: window");
    setLabel(sizeButton,
             "Window: " + std::to_string(s.windowWidth) + "x" + std::to_string(s.windowHeight));
    setLabel(ghostButton, "Ghost car: " + onOff(s.ghost));
}

void SettingsPages::nextCameraMode() {
    change(engine(), [](settings::GameSettings& s) {
        // Wraps round: 4 is followed by 0.
        s.cameraMode = (s.cameraMode + 1) % settings::kCameraModes;
    });
    refresh();
}

// Stops at the end instead of wrapping: from -15 the step asks for -20 and clamping brings it back
// to -15.
void SettingsPages::fovDown() {
    change(engine(), [](settings::GameSettings& s) { s.fovOffset -= kFovStep; });
    refresh();
}

void SettingsPages::fovUp() {
    change(engine(), [](settings::GameSettings& s) { s.fovOffset += kFovStep; });
    refresh();
}

// Scales between the listed ones move up to the next: 0.6 passes only 0.5, so it goes to 0.75. At
// 1.0 the index wraps to 0 and gives 0.5. The small tolerance lets a stored scale that is a hair
// low still match its entry.
void SettingsPages::nextRenderScale() {
    change(engine(), [](settings::GameSettings& s) {
        std::size_t next = 0;
        for (std::size_t i = 0; i < kRenderScales.size(); ++i)
            if (kRenderScales[i] <= s.picture.renderScale + 1e-3f)
                next = (i + 1) % kRenderScales.size();
        s.picture.renderScale = kRenderScales[next];
    });
    refresh();
}

void SettingsPages::toggleShadows() {
    change(engine(), [](settings::GameSettings& s) { s.picture.shadows = !s.picture.shadows; });
    refresh();
}

void SettingsPages::toggleEffects() {
    change(engine(), [](settings::GameSettings& s) { s.picture.effects = !s.picture.effects; });
    refresh();
}

// Only the setting flips; the stored window size is kept for the return to a window.
void SettingsPages::toggleFullscreen() {
    change(engine(), [](settings::GameSettings& s) { s.fullscreen = !s.fullscreen; });
    refresh();
}

// Needs an exact match of both sides. A size not in the list, say 1000x700, leaves next at 0 and
// so goes to 1280x720, as does the last entry.
void SettingsPages::nextWindowSize() {
    change(engine(), [](settings::GameSettings& s) {
        std::size_t next = 0;
        for (std::size_t i = 0; i < kWindowSizes.size(); ++i)
            if (kWindowSizes[i].first == s.windowWidth && kWindowSizes[i].second == s.windowHeight)
                next = (i + 1) % kWindowSizes.size();
        s.windowWidth = kWindowSizes[next].first;
        s.windowHeight = kWindowSizes[next].second;
    });
    refresh();
}

void SettingsPages::toggleGhost() {
    change(engine(), [](settings::GameSettings& s) { s.ghost = !s.ghost; });
    refresh();
}
