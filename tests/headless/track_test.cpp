// The track: pieces that chain into one road, things placed along it, the
// autopilot's route read off it, and the checker that every shipped level
// passes and that names what is wrong with a broken one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>

#include "harness.h"
#include "scenes/assets.h"
#include "scenes/level_check.h"
#include "scenes/track.h"
#include "scenes/track_route.h"

namespace headlesstest {
namespace {

using scenes::TrackPiece;
using scenes::TrackPieceKind;
using ::testing::Contains;
using ::testing::HasSubstr;

TrackPiece straight(float length) {
    TrackPiece p;
    p.kind = TrackPieceKind::Straight;
    p.length = length;
    return p;
}

TrackPiece turn(TrackPieceKind kind, bool right, float radius, float angle, float bank = 0.0f) {
    TrackPiece p;
    p.kind = kind;
    p.right = right;
    p.radius = radius;
    p.angle = angle;
    p.bank = bank;
    return p;
}

// Where a ray straight down from `from` meets the triangles, if it does.
std::optional<float> heightUnder(const std::vector<glm::vec3>& tris, glm::vec3 from) {
    std::optional<float> best;
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
        const glm::vec3 a = tris[i], b = tris[i + 1], c = tris[i + 2];
        // Barycentric test in the ground plane, then the plane's height.
        const glm::vec2 p{from.x, from.z}, pa{a.x, a.z}, pb{b.x, b.z}, pc{c.x, c.z};
        const float det = (pb.y - pc.y) * (pa.x - pc.x) + (pc.x - pb.x) * (pa.y - pc.y);
        if (std::abs(det) < 1e-9f)
            continue;
        const float l1 = ((pb.y - pc.y) * (p.x - pc.x) + (pc.x - pb.x) * (p.y - pc.y)) / det;
        const float l2 = ((pc.y - pa.y) * (p.x - pc.x) + (pa.x - pc.x) * (p.y - pc.y)) / det;
        const float l3 = 1.0f - l1 - l2;
        if (l1 < 0 || l2 < 0 || l3 < 0)
            continue;
        const float y = l1 * a.y + l2 * b.y + l3 * c.y;
        if (y <= from.y && (!best || y > *best))
            best = y;
    }
    return best;
}

// ---- pieces ------------------------------------------------------------------------------

struct PieceCase {
    const char* name;
    TrackPiece piece;
    glm::vec3 endPosition;  // after a 20 m straight lead-in from the origin
    glm::vec3 endForward;
    friend void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }
};

class TrackPieces : public ::testing::TestWithParam<PieceCase> {};

// Each piece ends where its shape says, heading where it says, and the road
// runs on without a step into the straight after it: the mesh edges and
// the collider meet, and the texture's along-coordinate carries on.
TEST_P(TrackPieces, EndWhereTheirShapeSaysAndJoinTheNextWithoutAStep) {
    const PieceCase& c = GetParam();
    const scenes::TrackShape shape = scenes::buildTrack({}, {straight(20), c.piece, straight(20)});
    ASSERT_EQ(shape.pieces.size(), 3u);
    const scenes::TrackPieceShape& middle = shape.pieces[1];
    EXPECT_NEAR(glm::distance(middle.end.position, c.endPosition), 0.0f, 0.05f)
        << c.name << " ends at " << middle.end.position.x << ", " << middle.end.position.y << ", "
        << middle.end.position.z;
    EXPECT_GT(glm::dot(middle.end.forward, c.endForward), 0.9999f) << c.name;
    EXPECT_GT(middle.end.up.y, 0.9999f) << c.name << " ends level";

    const scenes::TrackPieceShape& next = shape.pieces[2];
    for (int e = 0; e < 2; ++e)
        EXPECT_LT(glm::distance(middle.endEdges[e], next.startEdges[e]), 0.001f) << c.name;
    // Texture coordinates: along in metres from the track's start, across
    // from the left edge to the right.
    const auto& b = shape.pieceMeshes(2).road->vertices;
    EXPECT_NEAR(b.front().uv.y, middle.endDistance, 0.001f) << c.name;
    EXPECT_NEAR(b.front().uv.x, -c.piece.width * 0.5f, 0.001f) << c.name;
    // A car's weight on the join finds the road either side at one height.
    const glm::vec3 join = middle.end.position + glm::vec3(0.0f, 1.0f, 0.0f);
    const auto before =
        heightUnder(shape.pieceMeshes(1).collider, join - middle.end.forward * 0.05f);
    const auto after =
        heightUnder(shape.pieceMeshes(2).collider, join + middle.end.forward * 0.05f);
    ASSERT_TRUE(before && after) << c.name;
    EXPECT_LT(std::abs(*before - *after), scenes::kMaxJoinStep) << c.name;
}

TrackPiece slope(float length, float rise) {
    TrackPiece p;
    p.kind = TrackPieceKind::Slope;
    p.length = length;
    p.rise = rise;
    return p;
}

TrackPiece loop(float radius) {
    TrackPiece p;
    p.kind = TrackPieceKind::Loop;
    p.radius = radius;
    p.right = true;
    return p;
}

TrackPiece jump() {
    TrackPiece p;
    p.kind = TrackPieceKind::Jump;
    p.rampLength = 16;
    p.rampHeight = 3;
    p.gap = 18;
    p.landingLength = 24;
    p.landingHeight = 3;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TrackPieces,
    ::testing::Values(
        PieceCase{"straight", straight(50), {0, 0, 70}, {0, 0, 1}},
        PieceCase{"curve right", turn(TrackPieceKind::Curve, true, 40, 90), {40, 0, 60}, {1, 0, 0}},
        PieceCase{
            "curve left", turn(TrackPieceKind::Curve, false, 30, 180), {-60, 0, 20}, {0, 0, -1}},
        PieceCase{"bank", turn(TrackPieceKind::Bank, true, 50, 90, 30), {50, 0, 70}, {1, 0, 0}},
        PieceCase{"wall ride",
                  turn(TrackPieceKind::WallRide, false, 45, 180, 60),
                  {-90, 0, 20},
                  {0, 0, -1}},
        PieceCase{"slope up", slope(60, 10), {0, 10, 80}, {0, 0, 1}},
        PieceCase{"slope down", slope(60, -12), {0, -12, 80}, {0, 0, 1}},
        PieceCase{"jump", jump(), {0, 0, 78}, {0, 0, 1}}));

// A loop's way out lies ahead of its way in by what its teardrop shape
// gives, beside it by a road's width and 8 m.
// The collider: where the road runs flat and straight it needs far fewer
// triangles than the drawn road, and it is the same surface everywhere,
// rails included; a bent road keeps every ring.
struct ColliderCase {
    const char* name;
    TrackPiece piece;
    float share;  // of the drawn triangles, at most (merged) or exactly
    bool exact;
    friend void PrintTo(const ColliderCase& c, std::ostream* os) { *os << c.name; }
};

class TrackCollider : public ::testing::TestWithParam<ColliderCase> {};

std::vector<glm::vec3> drawnTriangles(const engine::MeshGeometry& mesh) {
    std::vector<glm::vec3> out;
    for (std::uint32_t i : mesh.indices)
        out.push_back(mesh.vertices[i].position);
    return out;
}

TEST_P(TrackCollider, IsTheDrawnSurfaceWithFewerTrianglesWhereItRunsStraight) {
    const ColliderCase& c = GetParam();
    const scenes::TrackShape shape = scenes::buildTrack({}, {c.piece});
    const scenes::TrackPieceMeshes& m = shape.pieceMeshes(0);
    std::vector<glm::vec3> drawn = drawnTriangles(*m.road), collider = m.collider;
    if (m.rails) {
        const std::vector<glm::vec3> rails = drawnTriangles(*m.rails);
        drawn.insert(drawn.end(), rails.begin(), rails.end());
        collider.insert(collider.end(), m.railCollider.begin(), m.railCollider.end());
    }
    if (c.exact)
        EXPECT_EQ(m.collider.size(), static_cast<std::size_t>(m.road->indices.size() * c.share));
    else
        EXPECT_LE(collider.size(), drawn.size() * c.share);
    // Straight down from a metre over the road, across it and past its
    // edges: the collider's surface is where the drawn one is.
    int compared = 0;
    const float half = c.piece.width * 0.5f + 0.6f;
    for (float d = 0.3f; d < shape.length; d += 0.9f)
        for (float x = -half; x <= half; x += 0.45f) {
            const scenes::TrackFrame f = shape.frameAt(d);
            const glm::vec3 from = f.position + f.right() * x + f.up * 1.0f;
            const auto want = heightUnder(drawn, from), got = heightUnder(collider, from);
            ASSERT_EQ(want.has_value(), got.has_value()) << d << " " << x;
            if (want) {
                EXPECT_NEAR(*got, *want, 0.002f) << d << " " << x;
                ++compared;
            }
        }
    EXPECT_GT(compared, 200);
}

TrackPiece alongOnly(TrackPieceKind kind, float length, float radius = 0.0f) {
    TrackPiece p;
    p.kind = kind;
    p.length = length;
    p.radius = radius;
    p.wallHeight = 3.0f;
    return p;
}

// Merged, a straight road with its rails keeps an eighth of the drawn
// triangles (ring by ring it would keep seven tenths).
INSTANTIATE_TEST_SUITE_P(
    Kinds, TrackCollider,
    ::testing::Values(ColliderCase{"straight", straight(60), 0.15f, false},
                      ColliderCase{"tube", alongOnly(TrackPieceKind::Tube, 40, 9), 0.12f, false},
                      ColliderCase{"half-pipe", alongOnly(TrackPieceKind::HalfPipe, 40), 0.25f,
                                   false},
                      // Only the road's top collides: a quarter of its drawn strips.
                      ColliderCase{"curve", turn(TrackPieceKind::Curve, true, 40, 90), 0.25f, true},
                      // Bent up and over: straight enough to merge only about its middle.
                      ColliderCase{"slope", slope(60, 10), 0.7f, false}));

// Loops of two radii, one after the other: each climbs as high as its own
// radius says (the height grows with the radius), not as the last one built.
TEST(TrackShape, ALoopClimbsToItsTopUpsideDownAndStepsAside) {
    const float kTopPerMetre = scenes::loopTopHeight(10) / 10.0f;
    for (float radius : {10.0f, 14.0f}) {
        SCOPED_TRACE(radius);
        const scenes::TrackShape shape =
            scenes::buildTrack({}, {straight(20), loop(radius), straight(20)});
        const scenes::TrackPieceShape& l = shape.pieces[1];
        float top = 0.0f;
        glm::vec3 upAtTop{0.0f};
        for (const scenes::TrackSample& s : shape.samples)
            if (s.piece == 1 && s.frame.position.y > top) {
                top = s.frame.position.y;
                upAtTop = s.frame.up;
            }
        EXPECT_NEAR(scenes::loopTopHeight(radius), kTopPerMetre * radius, 0.01f);
        EXPECT_NEAR(top, scenes::loopTopHeight(radius), 0.3f);
        EXPECT_LT(upAtTop.y, -0.99f) << "upside down at the top";
        EXPECT_NEAR(l.end.position.y, 0.0f, 0.01f);
        EXPECT_NEAR(l.end.position.x, 12.0f + 8.0f, 0.01f);  // the default width and 8 m aside
        EXPECT_GT(l.end.position.z, 20.0f);
        EXPECT_GT(glm::dot(l.end.forward, glm::vec3(0, 0, 1)), 0.9999f);
        EXPECT_TRUE(
            heightUnder(shape.pieceMeshes(2).collider, l.end.position + glm::vec3(0, 1, 0.1f)));
    }
}

// A level's pieces are swept side by side when it is switched on: each gets
// the meshes it sweeps on its own, to the last bit.
TEST(TrackShape, PiecesSweptSideBySideAreTheOnesSweptOneByOne) {
    TrackPiece narrow = straight(30);
    narrow.width = 8.0f;
    TrackPiece tube = alongOnly(TrackPieceKind::Tube, 40, 9);
    tube.rails = false;
    const std::vector<TrackPiece> pieces = {straight(20),
                                            turn(TrackPieceKind::Curve, true, 40, 90),
                                            slope(60, 10),
                                            loop(10),
                                            jump(),
                                            turn(TrackPieceKind::Bank, false, 50, 120, 25),
                                            narrow,
                                            tube,
                                            alongOnly(TrackPieceKind::HalfPipe, 40),
                                            turn(TrackPieceKind::WallRide, true, 30, 90, 60),
                                            straight(20)};
    const scenes::TrackShape together = scenes::buildTrack({}, pieces);
    const scenes::TrackShape alone = scenes::buildTrack({}, pieces);
    together.sweepPieces();
    auto same = [](const engine::MeshGeometry& a, const engine::MeshGeometry& b) {
        if (a.indices != b.indices || a.vertices.size() != b.vertices.size())
            return false;
        for (std::size_t i = 0; i < a.vertices.size(); ++i)
            if (a.vertices[i].position != b.vertices[i].position ||
                a.vertices[i].normal != b.vertices[i].normal ||
                a.vertices[i].uv != b.vertices[i].uv)
                return false;
        return true;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        const scenes::TrackPieceMeshes& a = together.pieceMeshes(i);
        const scenes::TrackPieceMeshes& b = alone.pieceMeshes(i);
        ASSERT_TRUE(a.road && b.road);
        EXPECT_TRUE(same(*a.road, *b.road));
        EXPECT_EQ(a.collider, b.collider);
        EXPECT_EQ(a.railCollider, b.railCollider);
        ASSERT_EQ(a.rails == nullptr, b.rails == nullptr);
        if (a.rails) {
            EXPECT_TRUE(same(*a.rails, *b.rails));
        }
    }
}

// A piece is swept along its own samples only: from where it starts to
// where it ends, none of the next piece's, every one of its own in order.
TEST(TrackShape, EachPieceIsSweptAlongItsOwnSamplesFromItsStartToItsEnd) {
    TrackPiece narrow = straight(30);
    narrow.width = 8.0f;  // the widths taper over the piece's first metres
    const scenes::TrackShape shape =
        scenes::buildTrack({}, {straight(20), turn(TrackPieceKind::Curve, true, 40, 90), narrow,
                                loop(10), jump(), straight(20)});
    for (std::size_t i = 0; i < shape.pieces.size(); ++i) {
        SCOPED_TRACE(i);
        const scenes::TrackPieceShape& p = shape.pieces[i];
        const std::vector<scenes::TrackSample> along = shape.pieceSamples(i);
        ASSERT_GE(along.size(), 2u);
        EXPECT_EQ(along.size(), p.sampleCount);
        EXPECT_EQ(along.front().frame.position, p.start.position);
        EXPECT_EQ(along.back().frame.position, p.end.position);
        EXPECT_FLOAT_EQ(along.front().distance, p.startDistance);
        EXPECT_FLOAT_EQ(along.back().distance, p.endDistance);
        for (std::size_t k = 0; k < along.size(); ++k) {
            EXPECT_EQ(along[k].piece, static_cast<int>(i));
            if (k > 0) {
                EXPECT_GT(along[k].distance, along[k - 1].distance);
            }
        }
        EXPECT_FLOAT_EQ(along.back().width, p.piece.width);
    }
}

TEST(TrackShape, AJumpLeavesAnOpenGapBetweenItsRamps) {
    const scenes::TrackShape shape = scenes::buildTrack({}, {straight(20), jump(), straight(20)});
    const auto& collider = shape.pieceMeshes(1).collider;
    const float lip = 20 + 16, landing = lip + 18;
    EXPECT_NEAR(heightUnder(collider, {0, 10, lip - 0.5f}).value_or(-1), 3.0f, 0.3f);
    EXPECT_FALSE(heightUnder(collider, {0, 10, (lip + landing) / 2}).has_value());
    EXPECT_NEAR(heightUnder(collider, {0, 10, landing + 0.5f}).value_or(-1), 3.0f, 0.4f);
    // The centreline carries on over it for placements, flagged as no road.
    EXPECT_FALSE(shape.sampleAt((lip + landing) / 2).road);
}

TEST(TrackShape, ABankLeansIntoItsTurnAndComesOutFlat) {
    const scenes::TrackShape shape =
        scenes::buildTrack({}, {turn(TrackPieceKind::Bank, true, 50, 120, 30)});
    const scenes::TrackFrame middle = shape.frameAt(shape.length / 2);
    // Turning right, the road's up leans right, towards the turn's centre:
    // its outer (left) edge is the high one.
    EXPECT_NEAR(std::acos(glm::clamp(middle.up.y, -1.0f, 1.0f)), glm::radians(30.0f), 0.01f);
    const glm::vec3 inward = glm::normalize(glm::vec3(middle.right().x, 0, middle.right().z));
    EXPECT_NEAR(glm::dot(middle.up, inward), std::sin(glm::radians(30.0f)), 0.01f);
    EXPECT_GT(shape.frameAt(shape.length).up.y, 0.9999f);
}

// ---- placement and the route ---------------------------------------------------------------

class LevelFile : public ::testing::Test {
  protected:
    scenes::LevelData load(const std::string& json) {
        const std::filesystem::path file = dir_.path() / "level_1.json";
        std::ofstream(file) << json;
        return scenes::loadLevel(file, 1);
    }

    static std::string level(const std::string& pieces, const std::string& volumes) {
        return R"({"name": "T", "reward": 1, "cutScene": {"kind": "none"}, "rain": false,
            "timer": {"start": 60, "display": "mm_ss"},
            "sun": {"direction": [0, -1, 0.2], "color": [1, 1, 1]},
            "track": {"start": {"position": [0, 50, 0]}, "width": 12, "pieces": [)" +
               pieces + R"(]}, "volumes": [)" + volumes + "]}";
    }

  private:
    TempDir dir_;
};

TEST_F(LevelFile, PlacesAlongTheRoadWithItsHeadingAndPutsAFallZoneUnderAll) {
    const scenes::LevelData l =
        load(level(R"({"kind": "straight", "length": 50},
                      {"kind": "curve", "turn": "right", "radius": 40, "angle": 90},
                      {"kind": "straight", "length": 60})",
                   R"({"tag": "boost", "along": 140, "offset": 3, "size": [4, 2, 4]},
                      {"tag": "Levelcomplete", "along": 160, "size": [12, 4, 4]})"));
    // 140 m along: 50 m of straight, the curve, and the rest on the straight
    // after it, which heads along +x; 3 m to its right is -z, and the volume
    // stands on the road, half its height up.
    const scenes::VolumeData& boost = l.volumes[0];
    const float curve = 40.0f * glm::half_pi<float>();
    const float after = 140.0f - 50.0f - curve;
    EXPECT_NEAR(glm::distance(boost.at.position, glm::vec3(40 + after, 51, 90 - 3)), 0.0f, 0.1f);
    EXPECT_GT(glm::dot(boost.at.rotation * glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)), 0.999f);
    // The spawn stands on the road at its start, facing along it.
    EXPECT_NEAR(l.spawn.position.y, 50.9f, 0.01f);
    EXPECT_GT(l.spawn.position.z, 0.0f);
    // One fall zone, made for the track, wider than it and below it.
    ASSERT_EQ(l.fallZones.size(), 1u);
    const scenes::FallZoneData& z = l.fallZones[0];
    EXPECT_LT(z.at.position.y + z.size.y / 2, 50.0f - 10.0f);
    EXPECT_GT(z.size.x, l.track->boundsMax.x - l.track->boundsMin.x);
    EXPECT_TRUE(scenes::checkLevel(l).empty()) << scenes::checkLevel(l).front();
}

TEST_F(LevelFile, TheRouteSlowsForTightTurnsAndHoldsTheSpeedAJumpNeeds) {
    const scenes::LevelData l =
        load(level(R"({"kind": "straight", "length": 150},
                      {"kind": "curve", "turn": "left", "radius": 25, "angle": 180},
                      {"kind": "straight", "length": 150},
                      {"kind": "jump", "rampLength": 16, "rampHeight": 3, "gap": 18,
                       "landingLength": 24},
                      {"kind": "straight", "length": 80},
                      {"kind": "bank", "turn": "right", "radius": 50, "angle": 120, "bank": 30},
                      {"kind": "straight", "length": 80})",
                   R"({"tag": "Levelcomplete", "along": 400, "size": [12, 4, 4]})"));
    ASSERT_TRUE(l.routeFromTrack);
    auto speedAt = [&](float along) {
        float best = 1e9f, speed = 0.0f;
        for (const scenes::Waypoint& w : l.route) {
            const float d = std::abs(scenes::distanceAlong(*l.track, w.position) - along);
            if (d < best) {
                best = d;
                speed = w.speed;
            }
        }
        return speed;
    };
    const float curveMiddle = 150.0f + 25.0f * glm::half_pi<float>();
    const float straightSpeed = speedAt(60.0f);
    EXPECT_FLOAT_EQ(straightSpeed, l.autopilot.topSpeed);
    EXPECT_NEAR(speedAt(curveMiddle), std::sqrt(l.autopilot.cornerGrip * 25.0f) * 3.6f, 0.5f);
    const float lip = 150.0f + 25.0f * glm::pi<float>() + 150.0f + 16.0f;
    EXPECT_NEAR(speedAt(lip - 5.0f), scenes::jumpSpeed(l.trackPieces[3]) * 3.6f, 0.5f);
    // A bank lets the car turn faster where it leans, but not where it
    // leans in and out at its ends, turning just as tightly.
    const float bankStart = lip + 18.0f + 24.0f + 80.0f;
    const float bankLength = 50.0f * glm::radians(120.0f);
    EXPECT_NEAR(speedAt(bankStart + bankLength / 2),
                std::sqrt((l.autopilot.cornerGrip + 9.81f * 0.5f) * 50.0f) * 3.6f, 0.5f);
    for (const float end : {bankStart + 2.0f, bankStart + bankLength - 2.0f})
        EXPECT_NEAR(speedAt(end), std::sqrt(l.autopilot.cornerGrip * 50.0f) * 3.6f, 2.0f) << end;
    // Leaning out, the car is already as slow as the lean 10 m further on
    // allows: it needs that long to shed the speed the lean held.
    auto leanLimit = [&](float along) {
        const float up = l.track->frameAt(along).up.y;
        const float lean = std::sqrt(std::max(0.0f, 1.0f - up * up));
        return std::sqrt((l.autopilot.cornerGrip + 9.81f * lean) * 50.0f) * 3.6f;
    };
    const float out = bankStart + bankLength - 14.0f;
    const scenes::Waypoint* leaving = &l.route.front();
    for (const scenes::Waypoint& w : l.route)
        if (std::abs(scenes::distanceAlong(*l.track, w.position) - out) <
            std::abs(scenes::distanceAlong(*l.track, leaving->position) - out))
            leaving = &w;
    const float at = scenes::distanceAlong(*l.track, leaving->position);
    EXPECT_LT(leanLimit(at + 10.0f), leanLimit(at) - 1.0f) << "the road leans out there";
    EXPECT_NEAR(leaving->speed, leanLimit(at + 10.0f), 0.3f);
    // Ending before the end barrier, nearly stopped.
    EXPECT_LT(l.route.back().speed, 10.0f);
    EXPECT_LT(scenes::distanceAlong(*l.track, l.route.back().position), l.track->length - 5.0f);
}

// ---- the checker ----------------------------------------------------------------------------

TEST(LevelCheck, EveryShippedLevelPasses) {
    const scenes::Assets assets = scenes::loadAssets(sourceData());
    for (const scenes::LevelData& l : assets.levels) {
        ASSERT_TRUE(l.track) << l.file;
        for (const std::string& problem : scenes::checkLevel(l))
            ADD_FAILURE() << problem;
    }
}

struct Breakage {
    const char* name;
    std::function<void(scenes::LevelData&)> breakIt;
    const char* message;
    friend void PrintTo(const Breakage& b, std::ostream* os) { *os << b.name; }
};

class BrokenLevel : public ::testing::TestWithParam<Breakage> {};

TEST_P(BrokenLevel, IsReportedWithTheFileAndThePiece) {
    scenes::LevelData l = scenes::loadAssets(sourceData()).levels[6];  // level_7.json
    ASSERT_TRUE(scenes::checkLevel(l).empty());
    GetParam().breakIt(l);
    EXPECT_THAT(scenes::checkLevel(l), Contains(HasSubstr(GetParam().message)));
}

void raisePiece(scenes::LevelData& l, std::size_t piece, float by) {
    scenes::TrackShape shape = *l.track;
    scenes::TrackPieceMeshes meshes = shape.pieceMeshes(piece);
    for (glm::vec3& v : meshes.collider)
        v += shape.pieces[piece].start.up * by;
    shape.pieces[piece].setMeshes(std::move(meshes));
    l.track = std::make_shared<const scenes::TrackShape>(shape);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenLevel,
    ::testing::Values(
        Breakage{"step", [](scenes::LevelData& l) { raisePiece(l, 2, 0.05f); },
                 "level_7.json: track.pieces[2] (bank): a 5.0 cm step where it meets "
                 "track.pieces[1] (bank)"},
        Breakage{"gap",
                 [](scenes::LevelData& l) {
                     scenes::TrackShape shape = *l.track;
                     scenes::TrackPieceMeshes meshes = shape.pieceMeshes(3);
                     meshes.collider.clear();
                     shape.pieces[3].setMeshes(std::move(meshes));
                     l.track = std::make_shared<const scenes::TrackShape>(shape);
                 },
                 "level_7.json: track.pieces[3] (straight): a gap in the road where it meets "
                 "track.pieces[2] (bank)"},
        Breakage{"route off the road",
                 [](scenes::LevelData& l) {
                     l.routeFromTrack = false;
                     l.route[10].position += l.track->frameAt(50).right() * 9.0f;
                 },
                 "level_7.json: route[10] lies off the road of track.pieces[0] (straight)"},
        Breakage{"no fall zone",
                 [](scenes::LevelData& l) {
                     l.fallZones[static_cast<std::size_t>(l.automaticFallZone)].at.position.x +=
                         5000.0f;
                 },
                 "level_7.json: track.pieces[0] (straight): no fall zone under it"},
        Breakage{"fall zone over the road",
                 [](scenes::LevelData& l) {
                     scenes::FallZoneData z;
                     z.at.position = l.track->frameAt(30).position;
                     z.size = glm::vec3(20.0f);
                     l.fallZones.push_back(z);
                 },
                 "level_7.json: track.pieces[0] (straight): a fall zone covers the road"},
        Breakage{"finish off the route",
                 [](scenes::LevelData& l) {
                     for (scenes::VolumeData& v : l.volumes)
                         if (v.tag == "Levelcomplete")
                             v.at.position.y += 30.0f;
                 },
                 "level_7.json: the route never reaches a \"Levelcomplete\" or \"Gravity\" "
                 "volume"}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

}  // namespace
}  // namespace headlesstest
