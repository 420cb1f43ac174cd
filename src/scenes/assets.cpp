/*
 * Turns the JSON files of the data folder into plain structs for the scene builders, throwing a
 * DataError at the first value that does not fit. Each loader keeps its DataDocument alive while
 * it reads, because the DataFields point into it, and returns only values of its own. loadAssets
 * runs the small loaders one after another while a second thread reads the levels, then joins the
 * two. statsOf stands apart and derives the showroom bars from a loaded vehicle.
 */
#include "scenes/assets.h"

#include <algorithm>
#include <future>

#include "scenes/data_file.h"

namespace scenes {

namespace {

// Far above any price or reward of the game, far below the int limit.
constexpr int kMaxPrice = 100000000;
// Bounds each level reward and the video reward. At this size 2147 of them still add up to less
// than the int limit.
constexpr int kMaxReward = 1000000;

}  // namespace

std::vector<VehicleData> loadVehicles(const std::filesystem::path& file) {
    DataDocument doc = DataDocument::load(file);
    DataField list = doc.root()["vehicles"];
    std::vector<VehicleData> out;
    for (const DataField& v : list.items()) {
        // Only "color" and "body" may be left out. A misspelling such as "colour" stops here;
        // otherwise the vehicle would quietly keep its default paint.
        v.onlyKeys({"name", "price", "mass", "power", "grip", "topSpeed", "color", "body"});
        VehicleData vehicle;
        vehicle.name = v["name"].asString();
        if (vehicle.name.empty())
            v["name"].fail("a non-empty name");
        vehicle.price = v["price"].asIntBetween(0, kMaxPrice);
        // statsOf divides by the mass, so 0 must not get through.
        vehicle.mass = v["mass"].asFloatAbove(0.0f);
        vehicle.power = v["power"].asFloatAbove(0.0f);
        vehicle.grip = v["grip"].asFloatAbove(0.0f);
        vehicle.topSpeed = v["topSpeed"].asFloatAbove(0.0f);
        if (v.has("color"))
            vehicle.color = v["color"].asColor();
        if (v.has("body"))
            vehicle.body = v["body"].asOneOf(
                {"hatch", "buggy", "offroad", "muscle", "monster", "sports", "hyper"});
        out.push_back(std::move(vehicle));
    }
    // A missing "vehicles" has already thrown in items(); this catches the empty array.
    if (out.empty())
        list.fail("at least one vehicle");
    return out;
}

namespace {

// All four fields must be present, but an empty array passes, as asIntArray sets no minimum
// length.
EconomyData loadEconomy(const std::filesystem::path& file) {
    DataDocument doc = DataDocument::load(file);
    DataField root = doc.root();
    EconomyData e;
    e.totalRewardsPerLevel = root["totalRewardsPerLevel"].asIntArray(0, kMaxReward);
    e.costOfColors = root["costOfColors"].asIntArray(0, kMaxPrice);
    e.costOfDecles = root["costOfDecles"].asIntArray(0, kMaxPrice);
    e.videoReward = root["videoReward"].asIntBetween(0, kMaxReward);
    return e;
}

// Works for an absent clip too: the lookup of "name" then yields a missing field, and the error
// reads, for example, field "clips.coins.name" is missing.
engine::AudioClip clipAt(const DataField& clip) {
    engine::AudioClip c;
    c.name = clip["name"].asString();
    if (c.name.empty())
        clip["name"].fail("a non-empty clip name");
    c.length = clip["length"].asFloatAbove(0.0f);
    return c;
}

// The first pass refuses unknown keys and the second demands each known one, so the map ends up
// with exactly the names in kSoundClipFields. buildSoundManager relies on that.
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
    // Walking the list of fields rather than the keys of the file is what makes each clip
    // compulsory.
    for (std::string_view field : kSoundClipFields) {
        DataField clip = clips[field];
        out.emplace(std::string(field), clipAt(clip));
    }
    return out;
}

// Parses audio.json a second time, for its "gameplay" part. A fault in the list is reported with
// its index, as in "gameplay.blowOff[1].length".
GameplayClips loadGameplayClips(const std::filesystem::path& file) {
    DataDocument doc = DataDocument::load(file);
    const DataField g = doc.root()["gameplay"];
    g.onlyKeys({"trainEngine", "haydrolic_lifting", "ambulance", "nitro", "blowOff"});
    GameplayClips out;
    out.trainEngine = clipAt(g["trainEngine"]);
    out.haydrolic_lifting = clipAt(g["haydrolic_lifting"]);
    out.ambulance = clipAt(g["ambulance"]);
    out.nitro = clipAt(g["nitro"]);
    for (const DataField& c : g["blowOff"].items())
        out.blowOff.push_back(clipAt(c));
    if (out.blowOff.empty())
        g["blowOff"].fail("at least one clip");
    return out;
}

}  // namespace

std::vector<ModeData> loadModes(const std::filesystem::path& file) {
    DataDocument doc = DataDocument::load(file);
    const DataField list = doc.root()["modes"];
    std::vector<ModeData> out;
    for (const DataField& m : list.items()) {
        m.onlyKeys({"name", "skybox", "ambient"});
        ModeData mode;
        mode.name = m["name"].asString();
        if (mode.name.empty())
            m["name"].fail("a non-empty name");
        mode.skybox = m["skybox"].asString();
        const DataField ambient = m["ambient"];
        // This also demands that "ambient" is an object, so a missing one is reported as a whole
        // rather than as a missing "sky".
        ambient.onlyKeys({"sky", "equator", "ground"});
        mode.ambientSky = ambient["sky"].asColor();
        mode.ambientEquator = ambient["equator"].asColor();
        mode.ambientGround = ambient["ground"].asColor();
        out.push_back(std::move(mode));
    }
    // Mode numbers start at 1, so mode 5 sits at index 4 and the list needs five entries; four are
    // refused.
    if (out.size() < static_cast<std::size_t>(kSnowMode))
        list.fail("at least " + std::to_string(kSnowMode) + " modes (mode " +
                  std::to_string(kSnowMode) + " is the snowy one)");
    return out;
}

namespace {

ConsentData loadConsent(const std::filesystem::path& file) {
    DataDocument doc = DataDocument::load(file);
    DataField root = doc.root();
    ConsentData c;
    c.privacyPolicyLink = root["privacyPolicyLink"].asString();
    c.termConditionsLink = root["termConditionsLink"].asString();
    // Left out, the link stays empty and buildConsentGate does not touch the behaviour's default.
    if (root.has("tempPrivacyPolicyLink"))
        c.tempPrivacyPolicyLink = root["tempPrivacyPolicyLink"].asString();
    return c;
}

}  // namespace

Assets loadAssets(const std::filesystem::path& dir, int sweptLevel) {
    // The levels take longest: they are read while the small files are. A
    // fault in a small file is still the one reported, as when read in turn.
    std::future<std::vector<LevelData>> levels = std::async(
        std::launch::async, [&dir, sweptLevel] { return loadLevels(dir / "levels", sweptLevel); });
    Assets a;
    a.dir = dir;
    a.vehicles = loadVehicles(dir / "vehicles.json");
    a.economy = loadEconomy(dir / "economy.json");
    a.clips = loadClips(dir / "audio.json");
    a.gameplayClips = loadGameplayClips(dir / "audio.json");
    a.consent = loadConsent(dir / "consent.json");
    a.modes = loadModes(dir / "modes.json");
    // Waits for the levels and rethrows here whatever loadLevels threw on its thread.
    a.levels = levels.get();
    return a;
}

// With the default specs, 170 km/h gives 170 / 260 = 0.65, 120 kW on 1.2 tonnes gives 100 / 250 =
// 0.4, and a grip of 1.8 gives 0.72. A bar never falls below 0.05 or rises above 1.
VehicleStats statsOf(const VehicleData& v) {
    // Full bars at 260 km/h, 250 kW per tonne and a grip of 2.5.
    auto bar = [](float value, float full) { return std::clamp(value / full, 0.05f, 1.0f); };
    return {bar(v.topSpeed, 260.0f), bar(v.power / (v.mass / 1000.0f), 250.0f), bar(v.grip, 2.5f)};
}

}  // namespace scenes
