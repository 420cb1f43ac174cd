/*
 * Loads, clamps and stores the player's settings and holds the one live copy for the process.
 * Values pass through clamped on the way in from the store, on the way out to it and on the way
 * into the live slot by change, so readers can rely on the ranges. reload fills the slot from the
 * store, change writes both, and resetLive touches only the slot.
 */
#include "game/settings/game_settings.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace settings {

namespace {

// std::clamp would hand a NaN straight back, as its comparisons are false; non-finite values take
// the fallback instead.
float clampFloat(float v, float lo, float hi, float fallback) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// Out-of-range numbers go to the nearest bound: camera mode 7 becomes 4, a width of 100 becomes
// 640.
GameSettings clamped(GameSettings s) {
    const GameSettings d;
    s.cameraMode = std::clamp(s.cameraMode, 0, kCameraModes - 1);
    s.fovOffset = clampFloat(s.fovOffset, kMinFovOffset, kMaxFovOffset, d.fovOffset);
    s.picture.renderScale =
        clampFloat(s.picture.renderScale, kMinRenderScale, kMaxRenderScale, d.picture.renderScale);
    s.windowWidth = std::clamp(s.windowWidth, kMinWindowWidth, kMaxWindowSide);
    s.windowHeight = std::clamp(s.windowHeight, kMinWindowHeight, kMaxWindowSide);
    return s;
}

// The read falls back to v + 1, which can never equal v, so a value that cannot be read counts as
// different and is written. Callers pass clamped values or 0/1, so v + 1 does not overflow.
void putInt(engine::PreferencesStore& p, std::string_view key, int v) {
    if (!p.hasKey(key) || p.getInt(key, v + 1) != v)
        p.setInt(key, v);
}

void putFloat(engine::PreferencesStore& p, std::string_view key, float v) {
    if (!p.hasKey(key) || p.getFloat(key, v + 1.0f) != v)
        p.setFloat(key, v);
}

}  // namespace

Picture defaultPicture(const Machine& m) {
    Picture p;
    // Either limit is enough: 8192 MB with 2 cores still gives scale 0.75 and no shadows.
    const bool small = m.memoryMB <= 2048 || m.cores <= 2;
    p.renderScale = small ? 0.75f : 1.0f;
    p.shadows = !small;
    p.effects = true;
    return p;
}

GameSettings load(const engine::PreferencesStore& prefs, const Machine& machine) {
    GameSettings s;
    // Must come before the reads, since each passes the current field as the fallback for an
    // absent key.
    s.picture = defaultPicture(machine);
    s.cameraMode = prefs.getInt(kCameraModeKey, s.cameraMode);
    s.fovOffset = prefs.getFloat(kFovOffsetKey, s.fovOffset);
    s.picture.renderScale = prefs.getFloat(kRenderScaleKey, s.picture.renderScale);
    s.picture.shadows = prefs.getInt(kShadowsKey, s.picture.shadows ? 1 : 0) != 0;
    s.picture.effects = prefs.getInt(kEffectsKey, s.picture.effects ? 1 : 0) != 0;
    s.fullscreen = prefs.getInt(kFullscreenKey, s.fullscreen ? 1 : 0) != 0;
    s.windowWidth = prefs.getInt(kWindowWidthKey, s.windowWidth);
    s.windowHeight = prefs.getInt(kWindowHeightKey, s.windowHeight);
    s.ghost = prefs.getInt(kGhostKey, 1) != 0;
    return clamped(s);
}

void save(engine::PreferencesStore& prefs, const GameSettings& in) {
    const GameSettings s = clamped(in);
    putInt(prefs, kCameraModeKey, s.cameraMode);
    putFloat(prefs, kFovOffsetKey, s.fovOffset);
    putFloat(prefs, kRenderScaleKey, s.picture.renderScale);
    putInt(prefs, kShadowsKey, s.picture.shadows ? 1 : 0);
    putInt(prefs, kEffectsKey, s.picture.effects ? 1 : 0);
    putInt(prefs, kFullscreenKey, s.fullscreen ? 1 : 0);
    putInt(prefs, kWindowWidthKey, s.windowWidth);
    putInt(prefs, kWindowHeightKey, s.windowHeight);
    putInt(prefs, kGhostKey, s.ghost ? 1 : 0);
}

namespace {
// Built on first use, so live() gives plain defaults even before reload has run.
GameSettings& liveSlot() {
    static GameSettings s;
    return s;
}
}  // namespace

const GameSettings& live() {
    return liveSlot();
}

void reload(const engine::PreferencesStore& prefs, const Machine& machine) {
    liveSlot() = load(prefs, machine);
}

// Store and live slot get the same clamped values: an offset of 25 is kept as 20 in both.
void change(engine::PreferencesStore& prefs, const GameSettings& s) {
    save(prefs, s);
    liveSlot() = clamped(s);
}

void resetLive() {
    liveSlot() = GameSettings{};
}

}  // namespace settings
