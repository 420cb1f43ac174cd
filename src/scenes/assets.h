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

namespace scenes {

// vehicles.json: one entry per vehicle, in vehicle-number order from 0.
struct VehicleData {
    std::string name;
    int price = 0;  // coins charged to unlock it
};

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
    ConsentData consent;
};

// Reads vehicles.json, economy.json, audio.json and consent.json from `dir`.
// Throws DataError naming the file, the field and what was expected.
Assets loadAssets(const std::filesystem::path& dir);

}  // namespace scenes
