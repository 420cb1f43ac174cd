#pragma once
// A level's road as a chain of pieces: each piece starts where the one
// before ends (position, heading, pitch and bank) and is swept into a smooth
// mesh and a triangle collider, so the wheels roll from piece to piece
// without a step. Everything else on the track is placed by distance along
// its centreline.
//
//   TrackShape shape = buildTrack(start, pieces);
//   TrackFrame f = shape.frameAt(120.0f);  // 120 m along, on the road
//
// Frames: x right, y up, z forward, as the engine's transforms.

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/colliders.h"
#include "engine/render.h"
#include "engine/ui.h"

namespace scenes {

enum class TrackPieceKind {
    Straight,
    Curve,
    Slope,
    Bank,
    Loop,
    Jump,
    HalfPipe,
    WallRide,
    Tube,
    Beam
};

// The name used in level files for each kind, in enum order.
inline constexpr const char* kTrackPieceNames[] = {
    "straight", "curve", "slope", "bank", "loop", "jump", "halfPipe", "wallRide", "tube", "beam"};

// Smallest loop the vehicles can drive round: below this the car's own
// length spans too much of the circle for its wheels to follow.
inline constexpr float kMinLoopRadius = 7.0f;

struct TrackPiece {
    TrackPieceKind kind = TrackPieceKind::Straight;
    float length = 0.0f;  // m: straight, slope, halfPipe, tube, beam
    float radius = 0.0f;  // m: curve, bank, wallRide (of the turn), loop, tube (of the bore)
    float angle = 0.0f;   // degrees turned: curve, bank, wallRide
    bool right = false;   // turns (and a loop steps aside) to the right
    float rise = 0.0f;    // m, slope: up when positive
    float bank = 0.0f;    // degrees the road leans into a bank or wall ride
    float rampLength = 0.0f, rampHeight = 0.0f;        // jump: the take-off
    float gap = 0.0f;                                  // jump: open air
    float landingLength = 0.0f, landingHeight = 0.0f;  // jump: the landing ramp
    float wallHeight = 0.0f;                           // halfPipe: the curved sides
    float width = 12.0f;                               // m of road
    bool rails = true;                                 // kerb walls at both edges
    std::string texture = "asphalt";
    engine::Color color{0.5f, 0.5f, 0.53f, 1.0f};
    engine::Color railColor{0.9f, 0.2f, 0.2f, 1.0f};
};

struct TrackFrame {
    glm::vec3 position{0.0f};  // the middle of the road surface
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    glm::vec3 right() const { return glm::cross(up, forward); }
    glm::quat rotation() const;
};

// One point of the centreline, every metre or so.
struct TrackSample {
    float distance = 0.0f;  // m from the track's start
    TrackFrame frame;
    float width = 12.0f;
    int piece = 0;
    bool road = true;        // false over a jump's gap
    float curvature = 0.0f;  // 1/m, how sharply the road turns here
};

// One piece's drawing and collision, in track (level) coordinates.
struct TrackPieceMeshes {
    std::shared_ptr<const engine::MeshGeometry> road;   // surface, sides and underside
    std::shared_ptr<const engine::MeshGeometry> rails;  // null without rails
    std::vector<glm::vec3> collider;                    // drivable triangles, three vertices each
    std::vector<glm::vec3> railCollider;                // the rails' triangles
    // The same triangles for the physics, their search trees built by
    // TrackShape::buildTrees or else by the physics step that first meets
    // them.
    std::shared_ptr<const engine::MeshTree> colliderTree, railColliderTree;
};

struct TrackPieceShape {
    TrackPiece piece;
    // The piece's samples, first to last, are the track's `sampleCount`
    // from `firstSample` on but for the last, which the piece keeps itself:
    // the track's sample there is the next piece's first.
    std::size_t firstSample = 0, sampleCount = 0;
    TrackSample lastSample;
    float startDistance = 0.0f, endDistance = 0.0f;
    TrackFrame start, end;
    // The road's two surface edges where the piece begins and ends, for
    // the checker's gap test.
    glm::vec3 startEdges[2], endEdges[2];

    // Replaces the meshes the track would sweep for this piece; the
    // colliders' trees are made anew from the triangles given.
    void setMeshes(TrackPieceMeshes meshes);

  private:
    friend struct TrackShape;
    mutable std::shared_ptr<const TrackPieceMeshes> meshes_;
};

struct TrackShape {
    std::vector<TrackSample> samples;
    std::vector<TrackPieceShape> pieces;
    float length = 0.0f;
    glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};  // every sample's road edges

    // Piece `i`'s meshes, swept from its samples on first use, so that a
    // level never played costs only its centreline. Copies of the shape
    // share them.
    const TrackPieceMeshes& pieceMeshes(std::size_t i) const;
    // The samples piece `i` is swept along, first to last.
    std::vector<TrackSample> pieceSamples(std::size_t i) const;
    // Sweeps every piece's meshes not swept yet, a few pieces at a time side
    // by side; the same meshes as each pieceMeshes() would make.
    void sweepPieces() const;
    // Builds the search trees of every piece's colliders not built yet, a
    // few pieces at a time side by side, sweeping the pieces not swept.
    void buildTrees() const;

    // The frame `distance` metres along (clamped to the track).
    TrackFrame frameAt(float distance) const;
    const TrackSample& sampleAt(float distance) const;  // the nearest sample before
};

// How high a loop of this (top) radius climbs over its entry.
float loopTopHeight(float radius);

TrackShape buildTrack(const TrackFrame& start, const std::vector<TrackPiece>& pieces);

}  // namespace scenes
