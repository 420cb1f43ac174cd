/*
 * Turns level JSON into LevelData, refusing input that breaks a rule with an error naming the
 * field and what was expected. loadLevels collects the level numbers in a directory and has
 * several threads run loadLevel, each result going into its own slot. Within one level the order
 * of reading matters: the track comes first because placements may be distances along it, then
 * autopilot and spawn, from which readObjects derives a route, and last the medals, which may be
 * derived from that route. `level.track` being null or not is how the later steps tell a box-only
 * level from one with a road.
 */
#include "scenes/level_data.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <latch>
#include <set>

#include "engine/side_by_side.h"
#include "scenes/data_file.h"
#include "scenes/track_route.h"

namespace scenes {

namespace {

constexpr int kMaxReward = 1000000;  // coins for one level
// Stays below the largest 32-bit int (2147483647), so a number that passed levelNumberOf can have
// 1 added, as loadLevels does while counting, without overflowing.
constexpr int kMaxLevelNumber = 1000000000;

// glm builds the quaternion from pitch, yaw and roll in radians: the turn about x is applied
// first, then y, then z. Changing that order would turn objects with more than one non-zero angle
// differently.
glm::quat eulerRotation(const glm::vec3& degrees) {
    return glm::quat(glm::radians(degrees));
}

// An absolute placement: "position" and optional Euler "rotation".
Placement placement(const DataField& f) {
    // `along` keeps its default of -1 here, which marks the placement as absolute. readObjects
    // tests the spawn for exactly this when it looks for the route's starting distance.
    return {f["position"].asVec3(), eulerRotation(f["rotation"].vec3Or(glm::vec3(0.0f)))};
}

// Either an absolute placement or one by distance along the track:
// "along" metres, "offset" to the right, "height" over the road (default
// `height`), "rotation" turning it further from the road's own heading.
Placement placementOn(const DataField& f, const LevelData& level, float height) {
    // `height` is the caller's default lift over the road and counts only for placements by
    // distance; an absolute position is taken as written. Callers pass half the object's height to
    // stand it on the road, minus half to sink it below, or 0.
    if (!f.has("along")) {
        if (f.has("offset") || f.has("height"))
            f[f.has("offset") ? "offset" : "height"].fail(
                "no offset or height without \"along\" (a distance along the track)");
        return placement(f);
    }
    if (f.has("position"))
        f["position"].fail("either \"position\" or \"along\", not both");
    const DataField along = f["along"];
    // The track has to be in `level` by now, which is why loadLevel runs readTrack before it
    // places anything.
    if (!level.track)
        along.fail("a level with a \"track\" to be placed along");
    const float d = along.asFloatAtLeast(0.0f);
    if (d > level.track->length)
        along.fail("a distance along the track from 0 to " +
                   std::to_string(static_cast<int>(level.track->length)) +
                   " m (the end of the track)");
    const TrackFrame frame = level.track->frameAt(d);
    const float offset = f["offset"].missing() ? 0.0f : f["offset"].asFloat();
    const float up = f["height"].missing() ? height : f["height"].asFloat();
    Placement at;
    // Offset and height follow the road's own right and up, so on a banked or sloping piece the
    // object leans with the surface. With offset 2 and height 0.5 it sits 2 m to the road's right
    // and 0.5 m off the surface, measured square to it.
    at.position = frame.position + frame.right() * offset + frame.up * up;
    // The object's own rotation is the right-hand factor, so it acts in the road's frame: a yaw of
    // 90 sets the object across the road whatever the road's heading. Swapping the factors would
    // turn it about the level's axes instead.
    at.rotation = frame.rotation() * eulerRotation(f["rotation"].vec3Or(glm::vec3(0.0f)));
    at.along = d;
    return at;
}

// Both keys are optional, and a missing one leaves the Look default in place. readTrack therefore
// asks which key was present before copying a value out of the result.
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

// asOneOf limits the string to the four names, so the last branch stands for "box". A new kind
// needs both a name in the list and a branch, or it would come out as a box.
PieceKind pieceKind(const DataField& f) {
    const std::string k = f.asOneOf({"box", "ramp", "rail", "wall"});
    return k == "ramp"   ? PieceKind::Ramp
           : k == "rail" ? PieceKind::Rail
           : k == "wall" ? PieceKind::Wall
                         : PieceKind::Box;
}

std::string pieceNames() {
    std::string names;
    for (const char* n : kTrackPieceNames)
        names += (names.empty() ? "\"" : ", \"") + std::string(n) + "\"";
    return names;
}

// The position of the name in kTrackPieceNames is cast straight to the enum, so that table must
// list the names in the order of the TrackPieceKind values, starting from zero. The function can
// end on `fail` because that call does not return.
TrackPieceKind trackPieceKind(const DataField& f) {
    const std::string k = f.asString();
    for (std::size_t i = 0; i < std::size(kTrackPieceNames); ++i)
        if (k == kTrackPieceNames[i])
            return static_cast<TrackPieceKind>(i);
    f.fail("a track piece kind (" + pieceNames() + ")");
}

bool turnsRight(const DataField& f) {
    return f.asOneOf({"left", "right"}) == "right";
}

// "track": {"start": {"position", "heading"}, "width", "rails", "texture",
// "color", "railColor", "pieces": [...]}; the settings outside "pieces" are
// every piece's defaults.
void readTrack(const DataField& f, LevelData& level) {
    // Works in three steps: the start frame, a TrackPiece holding the track-wide defaults, then a
    // copy of those defaults for each entry of "pieces", overwritten by the entry's own keys. The
    // shape is built once at the end from the finished list.
    f.onlyKeys({"start", "width", "rails", "texture", "color", "railColor", "pieces"});
    TrackFrame start;
    if (f.has("start")) {
        const DataField s = f["start"];
        s.onlyKeys({"position", "heading"});
        start.position = s["position"].vec3Or(glm::vec3(0.0f));
        const float heading = glm::radians(s["heading"].missing() ? 0.0f : s["heading"].asFloat());
        // Heading 0 looks along +z and 90 along +x, so positive angles turn to the right. The y
        // part is 0: the road sets off level, and slopes come from the pieces.
        start.forward = {std::sin(heading), 0.0f, std::cos(heading)};
    }
    TrackPiece defaults;
    defaults.width = f["width"].missing() ? defaults.width : f["width"].asFloatAbove(2.0f);
    defaults.rails = f["rails"].boolOr(true);
    // `look` returns texture and colour together, so just the one that was given is copied.
    // Copying both would replace the TrackPiece default of the absent one with a Look default.
    if (f.has("texture") || f.has("color")) {
        const Look l = look(f);
        if (f.has("texture"))
            defaults.texture = l.texture;
        if (f.has("color"))
            defaults.color = l.color;
    }
    if (f.has("railColor"))
        defaults.railColor = f["railColor"].asColor();

    const DataField list = f["pieces"];
    for (const DataField& d : list.items()) {
        // This is the union of the keys of all kinds, not the keys of one. A key for a new kind
        // has to be added here as well as read in the switch below.
        d.onlyKeys({"kind", "length", "radius", "angle", "turn", "rise", "bank", "rampLength",
                    "rampHeight", "gap", "landingLength", "landingHeight", "wallHeight", "width",
                    "rails", "texture", "color", "railColor"});
        TrackPiece p = defaults;
        p.kind = trackPieceKind(d["kind"]);
        // Width has to be settled before the switch, because the smallest radius of a curve
        // depends on it.
        if (d.has("width"))
            p.width = d["width"].asFloatAbove(2.0f);
        p.rails = d["rails"].boolOr(p.rails);
        // Key by key again: a piece that gives just a "color" keeps the texture set for the whole
        // track.
        if (d.has("texture") || d.has("color")) {
            const Look l = look(d);
            if (d.has("texture"))
                p.texture = l.texture;
            if (d.has("color"))
                p.color = l.color;
        }
        if (d.has("railColor"))
            p.railColor = d["railColor"].asColor();
        switch (p.kind) {
            case TrackPieceKind::Straight:
            case TrackPieceKind::HalfPipe:
            case TrackPieceKind::Tube:
            case TrackPieceKind::Beam:
                p.length = d["length"].asFloatAbove(0.0f);
                break;
            case TrackPieceKind::Slope:
                p.length = d["length"].asFloatAbove(0.0f);
                p.rise = d["rise"].asFloat();
                // The limit holds uphill and downhill alike: a slope 20 m long may rise or drop by
                // up to 9 m.
                if (std::abs(p.rise) > p.length * 0.45f)
                    d["rise"].fail(
                        "a rise of at most 0.45 of the slope's length (steeper "
                        "than a car can climb)");
                break;
            case TrackPieceKind::Curve:
            case TrackPieceKind::Bank:
            case TrackPieceKind::WallRide:
                p.radius = d["radius"].asFloatAbove(0.0f);
                // A road 8 m wide needs a radius of at least 8 * 0.5 + 2 = 6 m, so a tight curve
                // may have to set a smaller "width" of its own.
                if (p.radius < p.width * 0.5f + 2.0f)
                    d["radius"].fail("a radius of at least half the road's width and 2 m");
                p.angle = d["angle"].asFloatAbove(0.0f);
                if (p.angle > 360.0f)
                    d["angle"].fail("an angle of at most 360 degrees");
                p.right = turnsRight(d["turn"]);
                // A plain curve takes no bank from the file. The two leaning kinds differ here in
                // the angle used when "bank" is missing: 60 degrees for a wall ride, 25 for a
                // bank.
                if (p.kind != TrackPieceKind::Curve) {
                    const float fallback = p.kind == TrackPieceKind::WallRide ? 60.0f : 25.0f;
                    p.bank = d["bank"].missing() ? fallback : d["bank"].asFloatAbove(0.0f);
                    if (p.bank > 80.0f)
                        d["bank"].fail("a bank of at most 80 degrees");
                }
                break;
            case TrackPieceKind::Loop:
                p.radius = d["radius"].asFloatAbove(0.0f);
                if (p.radius < kMinLoopRadius)
                    d["radius"].fail("a loop radius of at least " +
                                     std::to_string(static_cast<int>(kMinLoopRadius)) +
                                     " m (smaller is too tight for the vehicles)");
                p.right = d["turn"].missing() ? true : turnsRight(d["turn"]);
                break;
            case TrackPieceKind::Jump:
                p.rampLength = d["rampLength"].asFloatAbove(0.0f);
                p.rampHeight = d["rampHeight"].asFloatAbove(0.0f);
                p.gap = d["gap"].asFloatAbove(0.0f);
                p.landingLength = d["landingLength"].asFloatAbove(0.0f);
                // Without "landingHeight" the landing is as high as the ramp's lip.
                p.landingHeight = d["landingHeight"].missing()
                                      ? p.rampHeight
                                      : d["landingHeight"].asFloatAbove(0.0f);
                // jumpSpeed works from the jump's measurements in `p`, so the check has to follow
                // the last of them. A result of zero or less means that no speed carries the car
                // from ramp to landing.
                if (jumpSpeed(p) <= 0.0f)
                    d["landingHeight"].fail("a landing the car can reach from the ramp");
                break;
        }
        if (p.kind == TrackPieceKind::HalfPipe)
            p.wallHeight = d["wallHeight"].missing() ? 4.0f : d["wallHeight"].asFloatAbove(0.0f);
        // The default radius grows with the road: 8 m of width gives 8 * 0.5 + 3.5 = 7.5 m, while
        // a radius from the file has to exceed 5 m. Rails are switched off whatever the piece or
        // the track asks for.
        if (p.kind == TrackPieceKind::Tube) {
            p.radius = d["radius"].missing() ? p.width * 0.5f + 3.5f
                                             : d["radius"].asFloatAbove(p.width * 0.5f + 1.0f);
            p.rails = false;
        }
        // A beam listens to its own keys alone for width and rails. A track-wide "width" of 10
        // leaves it at 3.5 m, and track-wide rails do not reach it, since both were copied in with
        // the defaults and are replaced here.
        if (p.kind == TrackPieceKind::Beam && !d.has("width"))
            p.width = 3.5f;
        if (p.kind == TrackPieceKind::Beam && !d.has("rails"))
            p.rails = false;
        level.trackPieces.push_back(p);
    }
    if (level.trackPieces.empty())
        list.fail("at least one track piece");
    // From here on a non-null `track` means the level has a road. The shape is const because
    // copies of the LevelData share it and several threads may work on it in loadLevels.
    level.track = std::make_shared<const TrackShape>(buildTrack(start, level.trackPieces));
}

// Fields left out keep the values LevelData was created with, so a level without "scenery" gets
// hills by day with the ground 45 m below the track's lowest point.
void readScenery(const DataField& f, LevelData& level) {
    if (f.missing())
        return;
    f.onlyKeys({"style", "night", "train", "ground", "groundDepth"});
    SceneryData& s = level.scenery;
    if (f.has("style")) {
        const std::string style = f["style"].asOneOf({"hills", "city", "rocks", "desert"});
        s.style = style == "city"     ? SceneryStyle::City
                  : style == "rocks"  ? SceneryStyle::Rocks
                  : style == "desert" ? SceneryStyle::Desert
                                      : SceneryStyle::Hills;
    }
    s.night = f["night"].boolOr(false);
    s.train = f["train"].boolOr(false);
    if (f.has("ground"))
        s.ground = f["ground"].asColor();
    s.groundDepth = f["groundDepth"].floatAtLeastOr(5.0f, s.groundDepth);
}

// Has to run before readObjects, which hands this tuning to routeAlong when the route is derived
// from the track. A level without the key drives with the AutopilotTuning defaults.
void readAutopilot(const DataField& f, LevelData& level) {
    if (f.missing())
        return;
    f.onlyKeys({"topSpeed", "cornerGrip", "speeds"});
    AutopilotTuning& t = level.autopilot;
    t.topSpeed = f["topSpeed"].missing() ? t.topSpeed : f["topSpeed"].asFloatAbove(0.0f);
    t.cornerGrip = f["cornerGrip"].missing() ? t.cornerGrip : f["cornerGrip"].asFloatAbove(0.0f);
    for (const DataField& s : listOf(f["speeds"])) {
        s.onlyKeys({"from", "to", "speed"});
        SpeedSpan span{s["from"].asFloatAtLeast(0.0f), s["to"].asFloatAtLeast(0.0f),
                       s["speed"].asFloatAbove(0.0f)};
        // Equal ends pass; just a span running backwards is refused.
        if (span.to < span.from)
            s["to"].fail("a distance not before \"from\"");
        t.spans.push_back(span);
    }
}

// "delay" belongs to "singleShot", which reads it and returns early. With the other two kinds a
// delay is an error rather than being ignored, so a mistaken "kind" shows up.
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

// Expects `level` to hold the track, the autopilot tuning and the spawn already: placements need
// the first, and a derived route needs all three. It leaves the route filled, with a finishing
// volume present, which readMedals then builds on.
void readObjects(const DataField& root, LevelData& level) {
    for (const DataField& p : listOf(root["pieces"])) {
        p.onlyKeys({"kind", "position", "rotation", "along", "offset", "height", "size", "texture",
                    "color"});
        const glm::vec3 size = p["size"].asSize();
        // Half the height as default lift puts the box's underside on the road: a box 2 m high has
        // its centre 1 m up.
        level.pieces.push_back(
            {pieceKind(p["kind"]), placementOn(p, level, size.y * 0.5f), size, look(p)});
    }
    if (!level.track && level.pieces.empty())
        root["pieces"].fail("at least one piece, or a \"track\"");
    std::string tags;
    for (std::string_view t : kTrackTags)
        tags += (tags.empty() ? "\"" : ", \"") + std::string(t) + "\"";
    for (const DataField& v : root["volumes"].items()) {
        v.onlyKeys({"tag", "position", "rotation", "along", "offset", "height", "size"});
        const std::string tag = v["tag"].asString();
        if (std::find(kTrackTags.begin(), kTrackTags.end(), tag) == kTrackTags.end())
            v["tag"].fail("a track tag (" + tags + ")");
        const glm::vec3 size = v["size"].asSize();
        level.volumes.push_back({tag, placementOn(v, level, size.y * 0.5f), size});
    }
    for (const DataField& c : listOf(root["checkpoints"])) {
        c.onlyKeys({"position", "rotation", "along", "offset", "height", "size"});
        // The default height equals loadLevel's kRideHeight, since the vehicle is put back at this
        // very point and should stand on its wheels there. Change the two together.
        level.checkpoints.push_back({placementOn(c, level, 0.9f), c["size"].asSize()});
    }
    const DataField fallZones = root["fallZones"];
    // With a track the list may be left out, because a zone is added below. A level of boxes reads
    // the field directly and has to supply its own zones.
    for (const DataField& z : level.track ? listOf(fallZones) : fallZones.items()) {
        z.onlyKeys({"position", "rotation", "along", "offset", "height", "size"});
        const glm::vec3 size = z["size"].asSize();
        // The negative height sinks the zone so that its top is level with the road: a zone 4 m
        // deep has its centre 2 m down.
        level.fallZones.push_back({placementOn(z, level, -size.y * 0.5f), size});
    }
    if (level.track) {
        // Under the whole track, well below its lowest point and wider than
        // it on every side, so a car off the road anywhere drops into it.
        const TrackShape& t = *level.track;
        const float margin = 250.0f, depth = 20.0f, below = 15.0f;
        FallZoneData z;
        // Example: a track whose lowest point is y = 2 and which spans x from -10 to 90 gets a
        // zone with its top at -13, its centre at -23 and its bottom at -33, centred on x = 40 and
        // 600 m wide, which is 250 m beyond either edge.
        z.at.position = {(t.boundsMin.x + t.boundsMax.x) * 0.5f,
                         t.boundsMin.y - below - depth * 0.5f,
                         (t.boundsMin.z + t.boundsMax.z) * 0.5f};
        z.size = {t.boundsMax.x - t.boundsMin.x + 2.0f * margin, depth,
                  t.boundsMax.z - t.boundsMin.z + 2.0f * margin};
        // Taken before the push, so the size is the index the new zone is about to get: with two
        // zones from the file it is 2. Inserting or sorting zones afterwards would make the index
        // point at another one.
        level.automaticFallZone = static_cast<int>(level.fallZones.size());
        level.fallZones.push_back(z);
    }
    if (level.fallZones.empty())
        fallZones.fail("at least one fall zone (a vehicle off the track must come back)");
    for (const DataField& d : listOf(root["doors"])) {
        d.onlyKeys({"position", "rotation", "along", "offset", "height", "size", "openSeconds",
                    "texture", "color", "volume"});
        DoorData door;
        door.at = placementOn(d, level, 0.0f);
        door.size = d["size"].asSize();
        door.openSeconds = d["openSeconds"].floatAtLeastOr(0.01f, 1.0f);
        door.look = look(d);
        // The volume takes no "along": it is placed in the door's frame, not the level's, so it
        // moves with the door wherever that stands on the road.
        const DataField v = d["volume"];
        v.onlyKeys({"position", "rotation", "size"});
        door.volumeAt = placement(v);
        door.volumeSize = v["size"].asSize();
        level.doors.push_back(door);
    }
    for (const DataField& b : listOf(root["breakables"])) {
        b.onlyKeys({"position", "rotation", "along", "offset", "height", "count", "pieceSize",
                    "pieceMass", "triggerSize", "texture", "color"});
        BreakableData br;
        br.at = placementOn(b, level, 0.0f);
        // A stack of crates is a handful of pieces; a hundred thousand
        // would run for minutes.
        constexpr int kMaxPerSide = 20;
        // Needed besides the limit per side: 20 x 20 x 20 would be 8000 pieces. 10 x 10 x 10 just
        // passes, while 20 x 20 x 3 = 1200 is refused.
        constexpr int kMaxPieces = 1000;
        const std::string expected = "three whole numbers from 1 to " +
                                     std::to_string(kMaxPerSide) + " [x, y, z], at most " +
                                     std::to_string(kMaxPieces) + " pieces in all";
        const DataField countField = b["count"];
        // Testing the number of entries before asIntArray lets a list of the wrong length fail
        // with the full description of what is expected.
        if (!countField.missing() && countField.items().size() != 3)
            countField.fail(expected);
        const std::vector<int> count = countField.asIntArray(1, kMaxPerSide);
        // The size test comes first so that the three indices are valid when the product is taken.
        // With sides of at most 20 the product cannot overflow.
        if (count.size() != 3 || count[0] * count[1] * count[2] > kMaxPieces)
            countField.fail(expected);
        br.count = {count[0], count[1], count[2]};
        br.pieceSize = b["pieceSize"].asSize();
        br.pieceMass = b["pieceMass"].floatAtLeastOr(0.01f, 10.0f);
        br.triggerSize = b["triggerSize"].asSize();
        br.look = look(b);
        level.breakables.push_back(br);
    }
    for (const DataField& s : listOf(root["scrolling"])) {
        s.onlyKeys({"axis", "position", "rotation", "along", "offset", "height", "size", "solid",
                    "texture", "color"});
        ScrollingData sc;
        sc.axis = s["axis"].asOneOf({"horizontal", "vertical"}) == "vertical"
                      ? ScrollAxis::Vertical
                      : ScrollAxis::Horizontal;
        // Size and `solid` are read before the placement because the default height depends on
        // both. A solid belt 0.2 m thick gets its centre at 0.02 - 0.1 = -0.08 m, so its top lies
        // 2 cm above the road; one that is scenery stands on the road.
        sc.size = s["size"].asSize();
        sc.solid = s["solid"].boolOr(false);
        // A drivable belt lies in the road, its top a hair over the surface.
        sc.at = placementOn(s, level, sc.solid ? 0.02f - sc.size.y * 0.5f : sc.size.y * 0.5f);
        sc.look = look(s);
        level.scrolling.push_back(sc);
    }
    const DataField route = root["route"];
    // A written route wins even when there is a track. Otherwise the route follows the road from
    // the vehicle's spawn: the distance is known if the spawn was placed by one, else
    // distanceAlong finds it from the position.
    if (level.track && route.missing()) {
        const float from = level.spawn.along >= 0.0f
                               ? level.spawn.along
                               : distanceAlong(*level.track, level.spawn.position);
        level.route = routeAlong(*level.track, level.trackPieces, level.autopilot, from);
        level.routeFromTrack = true;
    } else {
        for (const DataField& w : route.items()) {
            w.onlyKeys({"position", "speed"});
            level.route.push_back({w["position"].asVec3(), w["speed"].asFloatAbove(0.0f)});
        }
        // Two points are the least that make a leg to drive, and derivedMedals sums over legs.
        if (level.route.size() < 2)
            route.fail("at least two waypoints");
    }

    const bool finishes = std::any_of(level.volumes.begin(), level.volumes.end(), [](auto& v) {
        return v.tag == "Levelcomplete" || v.tag == "Gravity";
    });
    if (!finishes)
        root["volumes"].fail("at least one \"Levelcomplete\" or \"Gravity\" volume to finish on");
}

// Runs after readObjects because the fallback needs the finished route. For given times, comparing
// the neighbours is enough to ensure gold ≤ silver ≤ bronze; equal times are accepted.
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

// N of "level_N.json" (N from 1, no leading zero, at most kMaxLevelNumber),
// else 0.
int levelNumberOf(std::string_view name) {
    constexpr std::string_view kPrefix = "level_", kSuffix = ".json";
    // `<=` leaves at least one character between prefix and suffix, so `digits.front()` below is
    // valid; "level_.json" ends here.
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix))
        return 0;
    const std::string_view digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    // One number must have just one spelling, since loadLevels rebuilds the file name from the
    // number: "level_07.json" would otherwise be looked up as "level_7.json".
    if (digits.front() == '0')
        return 0;
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Covers what from_chars lets through: "7b" stops before the end, a number too big for int
    // sets `ec`, and "-3" parses but is below 1.
    if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || n > kMaxLevelNumber)
        return 0;
    return n;
}

}  // namespace

// Adds up the time of each leg at the speed of the waypoint it leads to, then scales the sum. For
// 41 s, gold is 30.75 rounded up to 31, silver 37.2 rounded up to 37.5 and bronze 46.5. Silver and
// bronze build on the rounded gold, not on the raw time.
MedalTimes derivedMedals(const std::vector<Waypoint>& route) {
    double seconds = 0.0;
    for (std::size_t i = 1; i < route.size(); ++i) {
        const double metres = glm::length(route[i].position - route[i - 1].position);
        // Dividing by 3.6 turns km/h into m/s, and the floor of 1 km/h keeps a tiny speed from
        // producing an endless or infinite time.
        seconds += metres / (std::max(route[i].speed, 1.0f) / 3.6);
    }
    // The computer driver beats the waypoint speeds on the straights: the
    // shipped levels' drives take about three quarters of this.
    auto half = [](double s) { return static_cast<float>(std::ceil(s * 2.0) / 2.0); };
    MedalTimes t;
    // The minimum of 1 s keeps the targets above zero for a route without length; silver and
    // bronze are then both 1.5 s.
    t.gold = std::max(1.0f, half(seconds * 0.75));
    t.silver = half(t.gold * 1.2);
    t.bronze = half(t.gold * 1.5);
    return t;
}

// The sequence of the calls is part of the logic: track, scenery and autopilot, then spawn, then
// the start marker that may copy it, then the objects and the medals. Moving a step up can make it
// read fields still at their defaults.
LevelData loadLevel(const std::filesystem::path& file, int number) {
    DataDocument doc = DataDocument::load(file);
    const DataField root = doc.root();
    root.onlyKeys({"name",      "reward",  "cutScene",    "rain",      "timer",   "extraSeconds",
                   "spawn",     "start",   "sun",         "track",     "scenery", "autopilot",
                   "pieces",    "volumes", "checkpoints", "fallZones", "doors",   "breakables",
                   "scrolling", "route",   "medals"});
    LevelData level;
    level.number = number;
    level.file = file;
    level.name = root["name"].asString();
    if (level.name.empty())
        root["name"].fail("a non-empty name");
    level.reward = root["reward"].asIntBetween(0, kMaxReward);
    readCutScene(root["cutScene"], level);
    level.rain = root["rain"].asBool();

    const DataField timer = root["timer"];
    timer.onlyKeys({"start", "display"});
    level.timerStart = timer["start"].asFloatAbove(0.0f);
    level.timerMinutesSeconds = timer["display"].asOneOf({"mm_ss", "seconds"}) == "mm_ss";
    level.extraSeconds = root["extraSeconds"].floatAtLeastOr(0.01f, 30.0f);

    if (root.has("track"))
        readTrack(root["track"], level);
    readScenery(root["scenery"], level);
    readAutopilot(root["autopilot"], level);

    // The vehicle's origin rides this high over the road on its wheels.
    constexpr float kRideHeight = 0.9f;
    const DataField spawn = root["spawn"];
    if (level.track && spawn.missing()) {
        // Without "spawn" the vehicle stands 6 m into the road, raised along the road's up. The
        // distance is stored as `along`, so a derived route begins there without searching for the
        // nearest point.
        const TrackFrame f = level.track->frameAt(std::min(6.0f, level.track->length));
        level.spawn = {f.position + f.up * kRideHeight, f.rotation(), 6.0f};
    } else {
        spawn.onlyKeys({"position", "rotation", "along", "offset", "height"});
        level.spawn = placementOn(spawn, level, kRideHeight);
    }
    const DataField start = root["start"];
    if (start.missing()) {
        level.start = level.spawn;
    } else {
        start.onlyKeys({"position", "rotation", "along", "offset", "height"});
        level.start = placementOn(start, level, kRideHeight);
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

    readObjects(root, level);
    readMedals(root["medals"], level);
    return level;
}

// Works in three stages: list the numbers, read the unbroken run from 1 in parallel, then report
// problems in level order. Errors met by the threads are stored rather than thrown, so the outcome
// does not depend on which thread finished first.
std::vector<LevelData> loadLevels(const std::filesystem::path& dir, int sweptLevel) {
    namespace fs = std::filesystem;
    std::set<int> numbers;
    std::error_code ec;
    // With the error_code overloads a failing directory does not throw; the loop ends with `ec`
    // set, and the test after it reports the failure. Names that do not look like a level file are
    // skipped, while a "level_" JSON file with a bad number is an error.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("level_", 0) != 0 || it->path().extension() != ".json")
            continue;
        if (const int n = levelNumberOf(name); n > 0)
            numbers.insert(n);
        else
            throw DataError((dir / name).string() +
                            ": not a level file name; expected level_N.json, N from 1 to " +
                            std::to_string(kMaxLevelNumber));
    }
    if (ec)
        throw DataError(dir.string() + ": cannot be read (" + ec.message() + ")");
    if (numbers.empty())
        throw DataError((dir / "level_1.json").string() + ": cannot be read (no levels found)");

    // The levels before the first gap are read side by side (a few files at
    // a time), so that start-up waits for the longest tracks rather than for
    // every track in turn. What is reported is what reading them one by one
    // would have stopped at first: the lowest-numbered broken level, else the
    // first missing one.
    auto fileOf = [&dir](int n) { return dir / ("level_" + std::to_string(n) + ".json"); };
    // For files 1, 2 and 4 this gives 2. Without a level 1 it gives 0: nothing is read, and the
    // check at the end reports level_1.json as missing.
    int count = 0;
    while (numbers.count(count + 1))
        ++count;
    // Sized before the threads start and not resized after, so each reader can write its own
    // element without a lock.
    std::vector<LevelData> levels(static_cast<std::size_t>(count));
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
    constexpr int kMaxReaders = 8;
    // The level to be played first; then the last levels first: the game's
    // levels grow longer and richer in loops and tubes as it goes on, and
    // the longest taken last would keep one thread at work after the others
    // are done.
    std::vector<std::size_t> order;
    // A `sweptLevel` outside the run, including the default 0, simply turns sweeping off. With
    // five levels and level 3 to be swept, the order becomes 3, 5, 4, 2, 1, stored as indices one
    // lower.
    const bool swept = sweptLevel >= 1 && sweptLevel <= count;
    if (swept)
        order.push_back(static_cast<std::size_t>(sweptLevel - 1));
    for (int n = count; n >= 1; --n)
        if (!swept || n != sweptLevel)
            order.push_back(static_cast<std::size_t>(n - 1));
    // After the reading, one sweeping item per thread: each sweeps pieces of
    // the played level's road in turn, once that level is read (it was the
    // first item taken, so it is done or nearly), until none is left. A long
    // road is then swept by every thread rather than by its reader alone.
    const int helpers = engine::helperThreads(order.size(), 1, kMaxReaders - 1);
    const std::size_t sweepers = swept ? static_cast<std::size_t>(helpers) + 1 : 0;
    std::latch playedRead(1);
    std::atomic<std::size_t> nextPiece{0};
    engine::forEachSideBySide(order.size() + sweepers, helpers, [&](std::size_t k) {
        if (k >= order.size()) {
            // Relies on items being handed out in ascending order, so that item 0 is already with
            // a thread. If a sweeping item came first, a lone thread would wait here for work that
            // it has to do itself. The latch also makes the finished level visible to the waiting
            // threads.
            playedRead.wait();
            const TrackShape* track = levels[order.front()].track.get();
            if (!track)  // not read, or no road
                return;
            // The atomic counter gives each piece to one thread; a thread leaves once it draws a
            // number past the last piece.
            for (std::size_t p; (p = nextPiece++) < track->pieces.size();)
                track->pieceMeshes(p);
            return;
        }
        const std::size_t i = order[k];
        try {
            levels[i] = loadLevel(fileOf(static_cast<int>(i) + 1), static_cast<int>(i) + 1);
        } catch (...) {
            errors[i] = std::current_exception();
        }
        // Outside the try block so that it also runs after a failed read; otherwise the sweeping
        // items would wait forever. The failed level's slot still has a null track, on which they
        // return at once.
        if (swept && k == 0)
            playedRead.count_down();
    });
    // `errors` is in level order, not in reading order, so the lowest-numbered broken level is the
    // one reported. This comes before the test for a gap because the levels read all lie below it.
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
    // The set is sorted, so `rbegin` is the highest number found. If it exceeds the run there is a
    // gap: with 1, 2 and 4 the error names level_3.json.
    if (count < *numbers.rbegin())
        throw DataError(fileOf(count + 1).string() +
                        ": is missing; levels are numbered from 1 without gaps");
    return levels;
}

}  // namespace scenes
