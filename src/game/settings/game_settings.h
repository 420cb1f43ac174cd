#pragma once
// The player's settings beyond the two volumes: camera and view, picture
// quality, the window, the ghost. Kept under keys of their own ("cfg_…"),
// read when they are needed and written the moment they change.

#include <string_view>

#include "engine/prefs/preferences.h"

namespace settings {

inline constexpr std::string_view kCameraModeKey = "cfg_camera_mode";    // int 0..4
inline constexpr std::string_view kFovOffsetKey = "cfg_fov_offset";      // float degrees
inline constexpr std::string_view kRenderScaleKey = "cfg_render_scale";  // float 0.5..1
inline constexpr std::string_view kShadowsKey = "cfg_shadows";           // int 0/1
inline constexpr std::string_view kEffectsKey = "cfg_effects";           // int 0/1
inline constexpr std::string_view kFullscreenKey = "cfg_fullscreen";     // int 0/1
inline constexpr std::string_view kWindowWidthKey = "cfg_window_width";  // int pixels
inline constexpr std::string_view kWindowHeightKey = "cfg_window_height";
inline constexpr std::string_view kGhostKey = "cfg_ghost";  // int 0/1

inline constexpr int kCameraModes = 5;  // the kit rig's modes 0..4
inline constexpr float kMinFovOffset = -15.0f, kMaxFovOffset = 20.0f;
inline constexpr float kMinRenderScale = 0.5f, kMaxRenderScale = 1.0f;
inline constexpr int kMinWindowWidth = 640, kMinWindowHeight = 360;
inline constexpr int kMaxWindowSide = 16384;

// What the machine offers, for the picture defaults.
struct Machine {
    int memoryMB = 4096;
    int cores = 4;
};

struct Picture {
    float renderScale = 1.0f;  // fraction of the window's pixels the 3D view draws
    bool shadows = true;
    bool effects = true;  // particles: dust, sparks, rain, snow
};

// A small machine draws fewer pixels and no shadows; effects stay on.
Picture defaultPicture(const Machine& machine);

struct GameSettings {
    int cameraMode = 0;  // the camera a level starts with
    float fovOffset = 0.0f;
    Picture picture;
    bool fullscreen = false;
    int windowWidth = 1280, windowHeight = 720;
    bool ghost = true;
};

// Stored values, clamped into range; absent ones take the defaults (the
// picture's from `machine`).
GameSettings load(const engine::PreferencesStore& prefs, const Machine& machine);
// Writes every value (clamped) whose stored value differs.
void save(engine::PreferencesStore& prefs, const GameSettings& s);

// The settings of this process: loaded by the host when the store opens,
// changed through change() by the settings dialog, read by the scenes and
// the front end every frame without touching the store.
const GameSettings& live();
void reload(const engine::PreferencesStore& prefs, const Machine& machine);
// Saves `s` and makes it the live settings.
void change(engine::PreferencesStore& prefs, const GameSettings& s);
// Back to the defaults of a fresh process (no store read).
void resetLive();

}  // namespace settings
