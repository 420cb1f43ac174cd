#include "scenes/track_route.h"

#include <algorithm>
#include <cmath>

namespace scenes {

namespace {

constexpr float kKmh = 3.6f;
constexpr float kSpacing = 4.0f;      // m between waypoints
constexpr float kRunUp = 60.0f;       // m before a jump or loop held at its speed
constexpr float kEndSpeed = 5.0f;     // km/h at the last waypoint
constexpr float kStopShort = 12.0f;   // m before the end of the road
constexpr float kBeamSpeed = 70.0f;   // km/h on a narrow beam
constexpr float kLoopMargin = 1.25f;  // over the least speed at the top
// Share of the energy at a loop's bottom that the tyres and springs take on
// the way up, besides the climb (measured: 5 to 7 %).
constexpr float kLoopLoss = 0.08f;
constexpr float kCrestGrip = 0.7f;   // share of g a crest may take off the wheels
constexpr float kLeanAhead = 10.0f;  // m ahead whose lean also limits a turn's speed

// m/s round a turn of `radius` where the road's frame is `frame`: the
// tyres' share of the pull and what the road's lean adds.
float turnSpeed(float radius, const TrackFrame& frame, const AutopilotTuning& tuning) {
    const float lean = std::sqrt(std::max(0.0f, 1.0f - frame.up.y * frame.up.y));
    return std::sqrt((tuning.cornerGrip + kGravity * lean) * radius);
}

}  // namespace

float jumpSpeed(const TrackPiece& p) {
    const float alpha = std::atan(2.0f * p.rampHeight / p.rampLength);
    const float x = p.gap + p.landingLength / 3.0f;
    // The landing's surface a third of the way down, over the lip.
    const float k = 1.0f - (p.landingLength / 3.0f) / p.landingLength;
    const float y = p.landingHeight * k * k - p.rampHeight;
    const float c = std::cos(alpha);
    const float lift = x * std::tan(alpha) - y;
    if (lift <= 0.0f)
        return 0.0f;
    return std::sqrt(kGravity * x * x / (2.0f * c * c * lift));
}

float loopSpeed(const TrackPiece& p) {
    // Pressed to the road at the top (v² / r above g, with a margin), and
    // the climb to get there paid from the speed at the bottom.
    const float top2 = kLoopMargin * kLoopMargin * kGravity * p.radius;
    return std::sqrt((top2 + 2.0f * kGravity * loopTopHeight(p.radius)) / (1.0f - kLoopLoss));
}

float distanceAlong(const TrackShape& shape, const glm::vec3& p) {
    float best = 0.0f, bestD2 = 1e30f;
    for (const TrackSample& s : shape.samples) {
        const glm::vec3 d = p - s.frame.position;
        const float d2 = glm::dot(d, d);
        if (d2 < bestD2) {
            bestD2 = d2;
            best = s.distance + glm::dot(d, s.frame.forward);
        }
    }
    return std::clamp(best, 0.0f, shape.length);
}

std::vector<Waypoint> routeAlong(const TrackShape& shape, const std::vector<TrackPiece>& pieces,
                                 const AutopilotTuning& tuning, float from) {
    std::vector<Waypoint> route;
    if (shape.samples.empty())
        return route;
    // The speed each piece asks for, and where a run-up starts.
    struct Need {
        float from, to, speed;
        bool exact;           // held, not just a limit
        float radius = 0.0f;  // > 0: a turn, whose limit follows the road's lean
    };
    std::vector<Need> needs;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const TrackPiece& p = pieces[i];
        const TrackPieceShape& s = shape.pieces[i];
        switch (p.kind) {
            case TrackPieceKind::Curve:
            case TrackPieceKind::Bank:
            case TrackPieceKind::WallRide:
                // A bank leans in and out over its ends, where it turns as
                // tightly as in its middle: the limit follows the lean.
                needs.push_back({s.startDistance, s.endDistance, 0.0f, false, p.radius});
                break;
            case TrackPieceKind::Jump: {
                const float lip = s.startDistance + p.rampLength;
                needs.push_back(
                    {std::max(0.0f, lip - kRunUp), s.endDistance, jumpSpeed(p) * kKmh, true});
                break;
            }
            case TrackPieceKind::Loop: {
                // Up to the top at the speed it needs; over the top only as
                // fast as keeps the car on the road, so coming down the
                // springs are not pressed flat.
                const float top = (s.startDistance + s.endDistance) * 0.5f;
                needs.push_back(
                    {std::max(0.0f, s.startDistance - kRunUp), top, loopSpeed(p) * kKmh, true});
                needs.push_back({top, s.endDistance,
                                 kLoopMargin * std::sqrt(kGravity * p.radius) * kKmh, true});
                break;
            }
            case TrackPieceKind::Slope: {
                // Over a crest the road falls away at v² times its bend: keep
                // that below most of g so the wheels stay down.
                const float bend = 6.0f * std::abs(p.rise) / (p.length * p.length);
                needs.push_back({s.startDistance, s.endDistance,
                                 std::sqrt(kCrestGrip * kGravity / bend) * kKmh, false});
                break;
            }
            case TrackPieceKind::Beam:
                needs.push_back({s.startDistance, s.endDistance, kBeamSpeed, false});
                break;
            default:
                break;
        }
    }
    // The first waypoint a little ahead of the car, so it sets off forwards.
    // It stops short of the end of the road, where the barrier stands.
    const float stop = std::max(0.0f, shape.length - kStopShort);
    const float begin = std::min(from + 6.0f, stop);
    const float span = stop - begin;
    const int count = std::max(2, static_cast<int>(std::ceil(span / kSpacing)) + 1);
    for (int i = 0; i < count; ++i) {
        const float d = begin + span * static_cast<float>(i) / static_cast<float>(count - 1);
        float speed = tuning.topSpeed;
        float held = 0.0f;
        const TrackFrame frame = shape.frameAt(d);
        // Where a bank leans out the car slows for the road a little ahead
        // as well: it needs that long to shed the speed the lean held.
        const TrackFrame ahead = shape.frameAt(std::min(d + kLeanAhead, shape.length));
        const TrackFrame& leaner = ahead.up.y > frame.up.y ? ahead : frame;
        for (const Need& n : needs) {
            if (d < n.from || d > n.to)
                continue;
            if (n.radius > 0.0f)
                speed = std::min(speed, turnSpeed(n.radius, leaner, tuning) * kKmh);
            else if (n.exact)
                held = std::max(held, n.speed);
            else
                speed = std::min(speed, n.speed);
        }
        if (held > 0.0f)
            speed = held;
        for (const SpeedSpan& span : tuning.spans)
            if (d >= span.from && d <= span.to)
                speed = span.speed;
        if (i == count - 1)
            speed = kEndSpeed;
        route.push_back({frame.position, std::max(speed, 5.0f)});
    }
    return route;
}

}  // namespace scenes
