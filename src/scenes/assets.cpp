#include "scenes/assets.h"

#include <algorithm>

#include "scenes/data_file.h"

namespace scenes {

namespace {

std::vector<VehicleData> loadVehicles(const std::filesystem::path& file) {
    DataDocument doc = DataDocument::load(file);
    DataField list = doc.root()["vehicles"];
    std::vector<VehicleData> out;
    for (const DataField& v : list.items()) {
        VehicleData vehicle;
        vehicle.name = v["name"].asString();
        if (vehicle.name.empty())
            v["name"].fail("a non-empty name");
        vehicle.price = v["price"].asIntAtLeast(0);
        out.push_back(std::move(vehicle));
    }
    if (out.empty())
        list.fail("at least one vehicle");
    return out;
}

EconomyData loadEconomy(const std::filesystem::path& file) {
    DataDocument doc = DataDocument::load(file);
    DataField root = doc.root();
    EconomyData e;
    e.totalRewardsPerLevel = root["totalRewardsPerLevel"].asIntArray(0);
    e.costOfColors = root["costOfColors"].asIntArray(0);
    e.costOfDecles = root["costOfDecles"].asIntArray(0);
    e.videoReward = root["videoReward"].asIntAtLeast(0);
    return e;
}

std::map<std::string, engine::AudioClip, std::less<>> loadClips(const std::filesystem::path& file) {
    DataDocument doc = DataDocument::load(file);
    DataField clips = doc.root()["clips"];
    // A misspelt field would otherwise leave its clip silently missing.
    for (const std::string& key : clips.keys()) {
        if (std::find(kSoundClipFields.begin(), kSoundClipFields.end(), key) ==
            kSoundClipFields.end()) {
            std::string known;
            for (std::string_view f : kSoundClipFields)
                known += (known.empty() ? "" : ", ") + std::string(f);
            clips[key].fail("one of the sound manager's clip fields (" + known + ")");
        }
    }
    std::map<std::string, engine::AudioClip, std::less<>> out;
    for (std::string_view field : kSoundClipFields) {
        DataField clip = clips[field];
        engine::AudioClip c;
        c.name = clip["name"].asString();
        if (c.name.empty())
            clip["name"].fail("a non-empty clip name");
        c.length = clip["length"].asFloatAbove(0.0f);
        out.emplace(std::string(field), std::move(c));
    }
    return out;
}

ConsentData loadConsent(const std::filesystem::path& file) {
    DataDocument doc = DataDocument::load(file);
    DataField root = doc.root();
    ConsentData c;
    c.privacyPolicyLink = root["privacyPolicyLink"].asString();
    c.termConditionsLink = root["termConditionsLink"].asString();
    if (root.has("tempPrivacyPolicyLink"))
        c.tempPrivacyPolicyLink = root["tempPrivacyPolicyLink"].asString();
    return c;
}

}  // namespace

Assets loadAssets(const std::filesystem::path& dir) {
    Assets a;
    a.dir = dir;
    a.vehicles = loadVehicles(dir / "vehicles.json");
    a.economy = loadEconomy(dir / "economy.json");
    a.clips = loadClips(dir / "audio.json");
    a.consent = loadConsent(dir / "consent.json");
    return a;
}

}  // namespace scenes
