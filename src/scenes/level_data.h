#pragma once
// One level of the gameplay scene as data/levels/level_N.json describes it:
// the settings its LevelArchitechture carries and the track. Positions are
// metres in the level's frame (x right, y up, z forward along the track);
// rotations are Euler angles in degrees. The format is described in
// data/levels/README.md.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/ui.h"
#include "scenes/track.h"

namespace scenes {

// Every tag the vehicle's trigger handler reacts to.
inline constexpr std::array<std::string_view, 10> kTrackTags = {
    "Levelcomplete", "LevelFail",     "NosPickUp", "boost",       "Stunt",
    "Gravity",       "FinishTrigger", "door",      "ColorChange", "tutorial"};

// Material texture names the front end knows; "" is plain colour.
inline constexpr std::array<std::string_view, 9> kTextureNames = {
    "", "checker", "stripes", "arrows", "asphalt", "grass", "crate", "facade", "metal"};

enum class CutScene { None, FourShot, SingleShot };
enum class PieceKind { Box, Ramp, Rail, Wall };
enum class ScrollAxis { Horizontal, Vertical };  // TextureOffSet, SciFiOffSet

// Where an object stands in the level: given in the file as a position with
// Euler angles, or as a distance along the track (with a side offset and a
// height over the road), which takes the road's heading, slope and bank.
struct Placement {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float along = -1.0f;  // m along the track when placed so, else -1
};

struct Look {
    std::string texture;  // one of kTextureNames
    engine::Color color;
};

struct PieceData {
    PieceKind kind = PieceKind::Box;
    Placement at;
    glm::vec3 size{1.0f};  // a ramp rises along its local +z over size.z
    Look look;
};

// A tagged trigger box. Nitro pick-ups get a visible pick-up inside.
struct VolumeData {
    std::string tag;
    Placement at;
    glm::vec3 size{1.0f};
};

// A checkpoint's or the start marker's placement is where the vehicle is
// put back; the checkpoint's box is centred there.
struct CheckpointData {
    Placement at;
    glm::vec3 size{1.0f};
};

struct FallZoneData {
    Placement at;
    glm::vec3 size{1.0f};
};

// A door: a panel that slides up by its own height once the vehicle reaches
// the "door" volume in front of it. The volume is placed in the door's frame.
struct DoorData {
    Placement at;
    glm::vec3 size{1.0f};      // the panel
    float openSeconds = 1.0f;  // length of the "DoorOpen" clip, game time
    Look look;
    Placement volumeAt;
    glm::vec3 volumeSize{1.0f};
};

// A stack of crates held in place until a vehicle enters the trigger box
// around it; the crates sit in a grid `count` big, centred above `at`.
struct BreakableData {
    Placement at;
    std::array<int, 3> count{1, 1, 1};
    glm::vec3 pieceSize{1.0f};
    float pieceMass = 10.0f;  // kg
    glm::vec3 triggerSize{1.0f};
    Look look;
};

struct ScrollingData {
    ScrollAxis axis = ScrollAxis::Horizontal;
    Placement at;
    glm::vec3 size{1.0f};
    bool solid = false;  // drivable surface (with a collider) or scenery
    Look look;
};

struct Waypoint {
    glm::vec3 position{0.0f};
    float speed = 50.0f;  // km/h the computer driver aims for on the way here
};

// Target driving times, seconds from the engine start to the finish:
// gold ≤ silver ≤ bronze.
struct MedalTimes {
    float gold = 0.0f, silver = 0.0f, bronze = 0.0f;
};

// Targets for a level without "medals", from the route at its waypoint
// speeds; silver 1.2 and bronze 1.5 times gold, in half seconds.
MedalTimes derivedMedals(const std::vector<Waypoint>& route);

// What the world around the track looks like.
enum class SceneryStyle { Hills, City, Rocks, Desert };

struct SceneryData {
    SceneryStyle style = SceneryStyle::Hills;
    bool night = false;  // lamps along the road
    bool train = false;  // a freight train passing below
    engine::Color ground{0.32f, 0.5f, 0.26f, 1.0f};
    float groundDepth = 45.0f;  // m from the track's lowest point down to the ground
};

// The computer driver's pace where the level file asks for one: between two
// distances along the track it holds `speed` km/h at most.
struct SpeedSpan {
    float from = 0.0f, to = 0.0f, speed = 0.0f;
};

struct AutopilotTuning {
    float topSpeed = 115.0f;       // km/h on straights
    float cornerGrip = 6.5f;       // m/s² of sideways pull it allows in a turn
    std::vector<SpeedSpan> spans;  // overrides by distance
};

struct LevelData {
    int number = 0;
    std::filesystem::path file;
    std::string name;
    int reward = 0;
    CutScene cutScene = CutScene::None;
    float cutSceneDelay = 0.0f;  // single-shot length, seconds of game time
    bool rain = false;
    float timerStart = 0.0f;  // seconds
    bool timerMinutesSeconds = false;
    float extraSeconds = 30.0f;
    Placement spawn;
    Placement start;                            // the "Start" marker; the spawn unless given
    glm::vec3 sunDirection{0.0f, -1.0f, 0.0f};  // the way the light shines
    engine::Color sunColor;

    std::vector<PieceData> pieces;
    std::vector<VolumeData> volumes;
    std::vector<CheckpointData> checkpoints;
    std::vector<FallZoneData> fallZones;
    std::vector<DoorData> doors;
    std::vector<BreakableData> breakables;
    std::vector<ScrollingData> scrolling;
    std::vector<Waypoint> route;
    MedalTimes medals;            // "medals", else derivedMedals(route)
    bool routeFromTrack = false;  // derived from the centreline, not written out

    // The road made of track pieces; null for a level built of boxes only.
    std::vector<TrackPiece> trackPieces;
    std::shared_ptr<const TrackShape> track;
    AutopilotTuning autopilot;
    SceneryData scenery;
    int automaticFallZone = -1;  // index into fallZones of the one under the track
};

// Reads and checks one level file; `number` is the N of level_N.json.
// Throws DataError naming the file, the field and what was expected.
LevelData loadLevel(const std::filesystem::path& file, int number);

// Reads level_1.json, level_2.json … from `dir` until the next number has no
// file; at least one level. A later file after a gap is an error, as is a
// file named level_*.json that is not part of the run. Level `sweptLevel`
// is read first and its road swept at once (0: none).
std::vector<LevelData> loadLevels(const std::filesystem::path& dir, int sweptLevel = 0);

}  // namespace scenes
