#include "scenes/level_data.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "scenes/data_file.h"

namespace scenes {

namespace {

Placement placement(const DataField& f) {
    return {f["position"].asVec3(), f["rotation"].vec3Or(glm::vec3(0.0f))};
}

Look look(const DataField& f) {
    Look l;
    const DataField texture = f["texture"];
    if (!texture.missing()) {
        std::string known;
        for (std::string_view t : kTextureNames)
            known += (known.empty() ? "\"" : ", \"") + std::string(t) + "\"";
        const std::string name = texture.asString();
        if (std::find(kTextureNames.begin(), kTextureNames.end(), name) == kTextureNames.end())
            texture.fail("a texture name (" + known + ")");
        l.texture = name;
    }
    if (f.has("color"))
        l.color = f["color"].asColor();
    return l;
}

// Optional arrays read as empty.
std::vector<DataField> listOf(const DataField& f) {
    return f.missing() ? std::vector<DataField>{} : f.items();
}

PieceKind pieceKind(const DataField& f) {
    const std::string k = f.asOneOf({"box", "ramp", "rail", "wall"});
    return k == "ramp"   ? PieceKind::Ramp
           : k == "rail" ? PieceKind::Rail
           : k == "wall" ? PieceKind::Wall
                         : PieceKind::Box;
}

void readCutScene(const DataField& f, LevelData& level) {
    f.onlyKeys({"kind", "delay"});
    const std::string kind = f["kind"].asOneOf({"none", "fourShot", "singleShot"});
    if (kind == "singleShot") {
        level.cutScene = CutScene::SingleShot;
        level.cutSceneDelay = f["delay"].asFloatAtLeast(0.0f);
        return;
    }
    if (f.has("delay"))
        f["delay"].fail("no delay: only a \"singleShot\" cut-scene has one");
    level.cutScene = kind == "fourShot" ? CutScene::FourShot : CutScene::None;
}

void readTrack(const DataField& root, LevelData& level) {
    for (const DataField& p : root["pieces"].items()) {
        p.onlyKeys({"kind", "position", "rotation", "size", "texture", "color"});
        level.pieces.push_back({pieceKind(p["kind"]), placement(p), p["size"].asSize(), look(p)});
    }
    std::string tags;
    for (std::string_view t : kTrackTags)
        tags += (tags.empty() ? "\"" : ", \"") + std::string(t) + "\"";
    for (const DataField& v : root["volumes"].items()) {
        v.onlyKeys({"tag", "position", "rotation", "size"});
        const std::string tag = v["tag"].asString();
        if (std::find(kTrackTags.begin(), kTrackTags.end(), tag) == kTrackTags.end())
            v["tag"].fail("a track tag (" + tags + ")");
        level.volumes.push_back({tag, placement(v), v["size"].asSize()});
    }
    for (const DataField& c : listOf(root["checkpoints"])) {
        c.onlyKeys({"position", "rotation", "size"});
        level.checkpoints.push_back({placement(c), c["size"].asSize()});
    }
    const DataField fallZones = root["fallZones"];
    for (const DataField& z : fallZones.items()) {
        z.onlyKeys({"position", "rotation", "size"});
        level.fallZones.push_back({placement(z), z["size"].asSize()});
    }
    if (level.fallZones.empty())
        fallZones.fail("at least one fall zone (a vehicle off the track must come back)");
    for (const DataField& d : listOf(root["doors"])) {
        d.onlyKeys({"position", "rotation", "size", "openSeconds", "texture", "color", "volume"});
        DoorData door;
        door.at = placement(d);
        door.size = d["size"].asSize();
        door.openSeconds = d["openSeconds"].floatAtLeastOr(0.01f, 1.0f);
        door.look = look(d);
        const DataField v = d["volume"];
        v.onlyKeys({"position", "rotation", "size"});
        door.volumeAt = placement(v);
        door.volumeSize = v["size"].asSize();
        level.doors.push_back(door);
    }
    for (const DataField& b : listOf(root["breakables"])) {
        b.onlyKeys({"position", "rotation", "count", "pieceSize", "pieceMass", "triggerSize",
                    "texture", "color"});
        BreakableData br;
        br.at = placement(b);
        const std::vector<int> count = b["count"].asIntArray(1);
        if (count.size() != 3)
            b["count"].fail("three whole numbers of at least 1 [x, y, z]");
        br.count = {count[0], count[1], count[2]};
        br.pieceSize = b["pieceSize"].asSize();
        br.pieceMass = b["pieceMass"].floatAtLeastOr(0.01f, 10.0f);
        br.triggerSize = b["triggerSize"].asSize();
        br.look = look(b);
        level.breakables.push_back(br);
    }
    for (const DataField& s : listOf(root["scrolling"])) {
        s.onlyKeys({"axis", "position", "rotation", "size", "solid", "texture", "color"});
        ScrollingData sc;
        sc.axis = s["axis"].asOneOf({"horizontal", "vertical"}) == "vertical"
                      ? ScrollAxis::Vertical
                      : ScrollAxis::Horizontal;
        sc.at = placement(s);
        sc.size = s["size"].asSize();
        sc.solid = s["solid"].boolOr(false);
        sc.look = look(s);
        level.scrolling.push_back(sc);
    }
    const DataField route = root["route"];
    for (const DataField& w : route.items()) {
        w.onlyKeys({"position", "speed"});
        level.route.push_back({w["position"].asVec3(), w["speed"].asFloatAbove(0.0f)});
    }
    if (level.route.size() < 2)
        route.fail("at least two waypoints");

    const bool finishes = std::any_of(level.volumes.begin(), level.volumes.end(), [](auto& v) {
        return v.tag == "Levelcomplete" || v.tag == "Gravity";
    });
    if (!finishes)
        root["volumes"].fail("at least one \"Levelcomplete\" or \"Gravity\" volume to finish on");
}

void readMedals(const DataField& m, LevelData& level) {
    if (m.missing()) {
        level.medals = derivedMedals(level.route);
        return;
    }
    m.onlyKeys({"gold", "silver", "bronze"});
    level.medals.gold = m["gold"].asFloatAbove(0.0f);
    level.medals.silver = m["silver"].asFloatAbove(0.0f);
    level.medals.bronze = m["bronze"].asFloatAbove(0.0f);
    if (level.medals.silver < level.medals.gold)
        m["silver"].fail("a time no shorter than gold's");
    if (level.medals.bronze < level.medals.silver)
        m["bronze"].fail("a time no shorter than silver's");
}

}  // namespace

MedalTimes derivedMedals(const std::vector<Waypoint>& route) {
    double seconds = 0.0;
    for (std::size_t i = 1; i < route.size(); ++i) {
        const double metres = glm::length(route[i].position - route[i - 1].position);
        seconds += metres / (std::max(route[i].speed, 1.0f) / 3.6);
    }
    // The computer driver beats the waypoint speeds on the straights: the
    // shipped levels' drives take about three quarters of this.
    auto half = [](double s) { return static_cast<float>(std::ceil(s * 2.0) / 2.0); };
    MedalTimes t;
    t.gold = std::max(1.0f, half(seconds * 0.75));
    t.silver = half(t.gold * 1.2);
    t.bronze = half(t.gold * 1.5);
    return t;
}

LevelData loadLevel(const std::filesystem::path& file, int number) {
    DataDocument doc = DataDocument::load(file);
    const DataField root = doc.root();
    root.onlyKeys({"name", "reward", "cutScene", "rain", "timer", "extraSeconds", "spawn", "start",
                   "sun", "pieces", "volumes", "checkpoints", "fallZones", "doors", "breakables",
                   "scrolling", "route", "medals"});
    LevelData level;
    level.number = number;
    level.file = file;
    level.name = root["name"].asString();
    if (level.name.empty())
        root["name"].fail("a non-empty name");
    level.reward = root["reward"].asIntAtLeast(0);
    readCutScene(root["cutScene"], level);
    level.rain = root["rain"].asBool();

    const DataField timer = root["timer"];
    timer.onlyKeys({"start", "display"});
    level.timerStart = timer["start"].asFloatAbove(0.0f);
    level.timerMinutesSeconds = timer["display"].asOneOf({"mm_ss", "seconds"}) == "mm_ss";
    level.extraSeconds = root["extraSeconds"].floatAtLeastOr(0.01f, 30.0f);

    const DataField spawn = root["spawn"];
    spawn.onlyKeys({"position", "rotation"});
    level.spawn = placement(spawn);
    const DataField start = root["start"];
    if (start.missing()) {
        level.start = level.spawn;
    } else {
        start.onlyKeys({"position", "rotation"});
        level.start = placement(start);
    }

    const DataField sun = root["sun"];
    sun.onlyKeys({"direction", "color"});
    level.sunDirection = sun["direction"].asVec3();
    // The light shines from above: the front end takes the way back up as
    // the direction of the sun.
    if (glm::length(level.sunDirection) < 1e-3f || glm::normalize(level.sunDirection).y > -0.1f)
        sun["direction"].fail("a direction pointing downwards (y below 0)");
    level.sunDirection = glm::normalize(level.sunDirection);
    level.sunColor = sun["color"].asColor();

    readTrack(root, level);
    readMedals(root["medals"], level);
    return level;
}

std::vector<LevelData> loadLevels(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    const std::regex pattern("level_([1-9][0-9]*)\\.json");
    std::set<int> numbers;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::smatch m;
        if (std::regex_match(name, m, pattern))
            numbers.insert(std::stoi(m[1].str()));
        else if (name.rfind("level_", 0) == 0 && it->path().extension() == ".json")
            throw DataError((dir / name).string() +
                            ": not a level file name; expected level_N.json, N from 1");
    }
    if (ec)
        throw DataError(dir.string() + ": cannot be read (" + ec.message() + ")");
    if (numbers.empty())
        throw DataError((dir / "level_1.json").string() + ": cannot be read (no levels found)");

    std::vector<LevelData> levels;
    for (int n = 1; n <= *numbers.rbegin(); ++n) {
        const fs::path file = dir / ("level_" + std::to_string(n) + ".json");
        if (!numbers.count(n))
            throw DataError(file.string() +
                            ": is missing; levels are numbered from 1 without gaps");
        levels.push_back(loadLevel(file, n));
    }
    return levels;
}

}  // namespace scenes
