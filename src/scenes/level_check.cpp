/*
 * Tests a level's geometry for mistakes that would spoil a run and reports each as a line of text
 * naming the level file and, where one is concerned, the track piece. `checkLevel` runs four
 * checks one after another, and all of them append to the same list. Most turn a point into a
 * distance along the track and ask the track for its frame (position and axes) and its sample
 * (width, road or gap, piece) there. Nothing in the level is changed, and an empty list means no
 * complaint was raised.
 */
#include "scenes/level_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "scenes/track_route.h"

namespace scenes {

namespace {

constexpr float kRideHeight = 0.7f;        // m, the vehicle's middle over the road
constexpr float kRouteHeight = 1.0f;       // m a waypoint may sit off the surface
constexpr float kEdgeMargin = 0.5f;        // m a waypoint keeps from the road's edge
constexpr float kFallCheckStep = 5.0f;     // m between points checked for a fall zone
constexpr float kFallZoneReach = 1000.0f;  // m below the road a fall zone may lie

// The index counts track pieces and is used on `level.trackPieces`, while callers take it from the
// built track. The two lists must therefore run in the same order, and i must be in range.
std::string pieceName(const LevelData& level, int i) {
    return "track.pieces[" + std::to_string(i) + "] (" +
           kTrackPieceNames[static_cast<int>(level.trackPieces[static_cast<std::size_t>(i)].kind)] +
           ")";
}

// One decimal is kept, so 0.034 m reads "3.4 cm".
std::string centimetres(float metres) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f cm", metres * 100.0f);
    return text;
}

// Distance along the ray to the nearest triangle it crosses, if any.
std::optional<float> hitTriangles(const std::vector<glm::vec3>& tris, const glm::vec3& from,
                                  const glm::vec3& dir, float reach) {
    // Möller-Trumbore test over a plain list of corners, three per triangle. Distances are
    // measured in lengths of `dir`, so it has to be a unit vector for `reach` and the result to be
    // metres.
    std::optional<float> best;
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
        const glm::vec3 e1 = tris[i + 1] - tris[i], e2 = tris[i + 2] - tris[i];
        const glm::vec3 p = glm::cross(dir, e2);
        const float det = glm::dot(e1, p);
        // The ray runs along the triangle's plane, or the triangle has no area; dividing by `det`
        // would give useless numbers. Taking the absolute value lets triangles count from either
        // side.
        if (std::abs(det) < 1e-9f)
            continue;
        const glm::vec3 t = from - tris[i];
        const float u = glm::dot(t, p) / det;
        if (u < 0.0f || u > 1.0f)
            continue;
        const glm::vec3 q = glm::cross(t, e1);
        const float v = glm::dot(dir, q) / det;
        if (v < 0.0f || u + v > 1.0f)
            continue;
        const float d = glm::dot(e2, q) / det;
        if (d >= 0.0f && d <= reach && (!best || d < *best))
            best = d;
    }
    return best;
}

// Turns the point into the box's own axes and compares it with half the size on each. `size` is
// the full extent, so 10 allows 5 either way, and a point exactly on a face counts as inside.
bool inside(const glm::vec3& p, const Placement& at, const glm::vec3& size) {
    const glm::vec3 local = glm::inverse(at.rotation) * (p - at.position);
    return std::abs(local.x) <= size.x * 0.5f && std::abs(local.y) <= size.y * 0.5f &&
           std::abs(local.z) <= size.z * 0.5f;
}

// The road surface either side of each join, probed straight down onto each
// piece's collider at the middle and near both edges.
void checkJoins(const LevelData& level, const std::string& file, std::vector<std::string>& out) {
    const TrackShape& t = *level.track;
    for (std::size_t i = 1; i < t.pieces.size(); ++i) {
        const TrackPieceShape& after = t.pieces[i];
        const TrackFrame at = after.start;
        const float width = t.sampleAt(after.startDistance).width;
        float worst = 0.0f;
        bool gap = false;
        for (float side : {-0.5f, 0.0f, 0.5f}) {
            // On a road 8 m wide this gives -3.5, 0 and 3.5, half a metre in from each edge.
            const float x = side * (width - 2.0f * kEdgeMargin);
            const glm::vec3 above = at.position + at.right() * x + at.up * 0.5f;
            // Both rays start 0.5 m above the join and reach 1 m, so they find a surface up to 0.5
            // m below the expected height. Moving 5 cm back or forward puts each over its own
            // piece; a miss on either side counts as a gap.
            const auto a = hitTriangles(t.pieceMeshes(i - 1).collider, above - at.forward * 0.05f,
                                        -at.up, 1.0f);
            const auto b =
                hitTriangles(t.pieceMeshes(i).collider, above + at.forward * 0.05f, -at.up, 1.0f);
            if (!a || !b) {
                gap = true;
                continue;
            }
            worst = std::max(worst, std::abs(*a - *b));
        }
        if (gap)
            out.push_back(file + ": " + pieceName(level, static_cast<int>(i)) +
                          ": a gap in the road where it meets " +
                          pieceName(level, static_cast<int>(i) - 1));
        else if (worst > kMaxJoinStep)
            out.push_back(file + ": " + pieceName(level, static_cast<int>(i)) + ": a " +
                          centimetres(worst) + " step where it meets " +
                          pieceName(level, static_cast<int>(i) - 1));
    }
}

void checkRoute(const LevelData& level, const std::string& file, std::vector<std::string>& out) {
    const TrackShape& t = *level.track;
    for (std::size_t i = 0; i < level.route.size(); ++i) {
        const glm::vec3 p = level.route[i].position;
        const float d = distanceAlong(t, p);
        // The sample says whether there is road at this distance and which piece it belongs to.
        const TrackSample& s = t.sampleAt(d);
        if (!s.road)
            continue;  // over a jump's gap the car flies
        const TrackFrame f = t.frameAt(d);
        const glm::vec3 off = p - f.position;
        const float aside = std::abs(glm::dot(off, f.right()));
        const float over = std::abs(glm::dot(off, f.up));
        // On a road 8 m wide a waypoint may lie up to 3.5 m from the middle. Both offsets are
        // measured in the road's own axes, so banked and sloping pieces are judged fairly.
        if (aside > s.width * 0.5f - kEdgeMargin || over > kRouteHeight)
            out.push_back(file + ": route[" + std::to_string(i) + "] lies off the road of " +
                          pieceName(level, s.piece));
        for (const VolumeData& v : level.volumes)
            if (v.tag == "LevelFail" && inside(p + f.up * kRideHeight, v.at, v.size))
                out.push_back(file + ": route[" + std::to_string(i) +
                              "] runs into a \"LevelFail\" volume on " + pieceName(level, s.piece));
    }
}

// Every point of the road has a fall zone somewhere below it, and no fall
// zone takes a car that is still on the road.
void checkFallZones(const LevelData& level, const std::string& file,
                    std::vector<std::string>& out) {
    const TrackShape& t = *level.track;
    // Number of the piece last reported for each complaint, so a long faulty piece gives one line
    // and not one every 5 m. -1 matches no piece.
    int lastUncovered = -1, lastCovered = -1;
    for (float d = 0.0f; d <= t.length; d += kFallCheckStep) {
        const TrackSample& s = t.sampleAt(d);
        const TrackFrame f = t.frameAt(d);
        for (const FallZoneData& z : level.fallZones)
            if (s.road && lastCovered != s.piece &&
                inside(f.position + f.up * kRideHeight, z.at, z.size)) {
                out.push_back(file + ": " + pieceName(level, s.piece) +
                              ": a fall zone covers the road " +
                              std::to_string(static_cast<int>(d)) + " m along");
                lastCovered = s.piece;
            }
        // Middle and both full edges are tested, over a jump's gap as well, since a car can fall
        // there too.
        for (float side : {-0.5f, 0.0f, 0.5f}) {
            const glm::vec3 p = f.position + f.right() * (side * s.width);
            bool below = false;
            // Looks straight down in world axes, not along the road's up, at 0.5 m, 1.5 m and so
            // on. A zone should be at least 1 m thick to be sure of meeting one of these points.
            for (const FallZoneData& z : level.fallZones)
                for (float drop = 0.5f; drop <= kFallZoneReach && !below; drop += 1.0f)
                    below = inside(p - glm::vec3(0.0f, drop, 0.0f), z.at, z.size);
            if (!below && lastUncovered != s.piece) {
                out.push_back(file + ": " + pieceName(level, s.piece) + ": no fall zone under it " +
                              std::to_string(static_cast<int>(d)) + " m along");
                lastUncovered = s.piece;
            }
        }
    }
}

void checkFinish(const LevelData& level, const std::string& file, std::vector<std::string>& out) {
    bool reached = false;
    for (const VolumeData& v : level.volumes) {
        if (v.tag != "Levelcomplete" && v.tag != "Gravity")
            continue;
        // Walks the route leg by leg until a point falls inside a finish volume. A route with
        // fewer than two waypoints has no leg and so counts as never arriving.
        for (std::size_t i = 1; i < level.route.size() && !reached; ++i) {
            const glm::vec3 a = level.route[i - 1].position, b = level.route[i].position;
            // A 10 m leg is cut into 20 steps of 0.5 m. The minimum of 1 keeps the division below
            // valid when two waypoints coincide.
            const int steps = std::max(1, static_cast<int>(glm::distance(a, b) / 0.5f));
            for (int k = 0; k <= steps && !reached; ++k) {
                const glm::vec3 p =
                    glm::mix(a, b, static_cast<float>(k) / static_cast<float>(steps));
                const TrackFrame f = level.track->frameAt(distanceAlong(*level.track, p));
                reached = inside(p + f.up * kRideHeight, v.at, v.size);
            }
        }
    }
    if (!reached)
        out.push_back(file + ": the route never reaches a \"Levelcomplete\" or \"Gravity\" volume");
    // The spawn point is held to the road's full half width, without the margin used for
    // waypoints, and to 2 m above or below the surface.
    const float start = distanceAlong(*level.track, level.spawn.position);
    const TrackFrame f = level.track->frameAt(start);
    const glm::vec3 off = level.spawn.position - f.position;
    if (std::abs(glm::dot(off, f.right())) > level.track->sampleAt(start).width * 0.5f ||
        std::abs(glm::dot(off, f.up)) > 2.0f)
        out.push_back(file + ": spawn: the vehicle does not start on the road");
}

}  // namespace

std::vector<std::string> checkLevel(const LevelData& level) {
    std::vector<std::string> out;
    // Without a track there is nothing to measure, so an empty result here does not mean that the
    // level was examined.
    if (!level.track)
        return out;
    const std::string file = level.file.filename().string();
    checkJoins(level, file, out);
    checkRoute(level, file, out);
    checkFallZones(level, file, out);
    checkFinish(level, file, out);
    return out;
}

}  // namespace scenes
