#pragma once
// Everything the scene builders read from the data folder, loaded and checked
// in one go before any scene is built, so bad data never leaves a scene half
// made.

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio.h"
#include "engine/ui.h"
#include "scenes/level_data.h"

namespace scenes {

// vehicles.json: one entry per vehicle, in vehicle-number order from 0.
struct VehicleData {
    std::string name;
    int price = 0;            // coins charged to unlock it
    float mass = 1200.0f;     // kg
    float power = 120.0f;     // kW at the wheels
    float grip = 1.8f;        // tyre friction coefficient
    float topSpeed = 170.0f;  // km/h
    engine::Color color;      // body paint
    std::string body;         // body style: "hatch", "buggy", "offroad", "muscle", …
};

// The showroom's three bars, 0..1, from the specs on fixed scales (so a new
// vehicle does not change the bars of the others): speed from topSpeed,
// acceleration from power per tonne, handling from grip.
struct VehicleStats {
    float speed = 0, acceleration = 0, handling = 0;
};
VehicleStats statsOf(const VehicleData& vehicle);

// modes.json: the visual theme of the gameplay scene per mode number (from 1).
struct ModeData {
    std::string name;  // also part of analytics event names
    std::string skybox;
    engine::Color ambientSky, ambientEquator, ambientGround;
};
// The gameplay controller switches snowfall on in mode 5.
inline constexpr int kSnowMode = 5;

// economy.json: the coin bank's tables.
struct EconomyData {
    std::vector<int> totalRewardsPerLevel;  // indexed by level number
    std::vector<int> costOfColors;
    std::vector<int> costOfDecles;
    int videoReward = 0;  // coins for one rewarded video in the menu
};

// audio.json: one clip per clip field of the sound manager.
inline constexpr std::array<std::string_view, 11> kSoundClipFields = {
    "mmSound", "gpSound",   "buttonClick", "levelFail", "levelComplete", "transitionSound",
    "crowd",   "countdown", "coins",       "carUnlock", "carStart"};

// audio.json "gameplay": the gameplay scene's own sounds.
struct GameplayClips {
    engine::AudioClip trainEngine, haydrolic_lifting, ambulance;  // by controller field
    engine::AudioClip nitro;                                      // while the nitro burns
    std::vector<engine::AudioClip> blowOff;                       // one picked after a burn
};

// consent.json: the consent dialog's links. An empty privacy link falls back
// to the behaviour's default address when the dialog is shown.
struct ConsentData {
    std::string privacyPolicyLink;
    std::string termConditionsLink;
    std::string tempPrivacyPolicyLink;  // "" = keep the behaviour's default
};

struct Assets {
    std::filesystem::path dir;
    std::vector<VehicleData> vehicles;
    EconomyData economy;
    std::map<std::string, engine::AudioClip, std::less<>> clips;  // by clip field
    GameplayClips gameplayClips;
    ConsentData consent;
    std::vector<ModeData> modes;    // index = mode number - 1
    std::vector<LevelData> levels;  // index = level number - 1
};

// Reads vehicles.json, economy.json, audio.json, consent.json, modes.json
// and levels/level_N.json from `dir`, checking every field, so that no scene
// is built from half-valid data. Throws DataError naming the file, the
// field and what was expected. The road of level `sweptLevel` (the one about
// to be played; 0 for none) is swept as soon as it is read, beside the
// reading of the others, rather than when its scene is built.
Assets loadAssets(const std::filesystem::path& dir, int sweptLevel = 0);
// One file of the set, as loadAssets reads it (also for the fuzz targets).
std::vector<VehicleData> loadVehicles(const std::filesystem::path& file);
std::vector<ModeData> loadModes(const std::filesystem::path& file);

}  // namespace scenes
