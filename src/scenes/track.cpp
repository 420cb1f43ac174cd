#include "scenes/track.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

#include <glm/gtc/constants.hpp>
#include <glm/gtx/rotate_vector.hpp>

#include "engine/side_by_side.h"

namespace scenes {

namespace {

constexpr float kSlabThickness = 0.6f;  // m under the road surface
constexpr float kRailHeight = 0.9f;
constexpr float kRailWidth = 0.35f;
constexpr float kWidthTaper = 8.0f;  // m over which a piece blends from the last width
// The collider spans a flat, straight stretch with rings this far apart at
// most (its triangles no larger than a curve's), and leaves out a ring only
// where that moves its surface by no more than kFlatTolerance.
constexpr float kColliderSpan = 12.0f;    // m
constexpr float kFlatTolerance = 0.001f;  // m

float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A point of a piece: where the road is, whether there is road under it.
struct PiecePoint {
    TrackFrame frame;
    bool road = true;
};

TrackFrame orthonormal(glm::vec3 position, glm::vec3 forward, glm::vec3 up) {
    forward = glm::normalize(forward);
    up = glm::normalize(up - forward * glm::dot(up, forward));
    return {position, forward, up};
}

// How far into a bank the road leans at t: in over the first quarter, out
// over the last, so the piece starts and ends flat.
float bankRamp(float t) {
    if (t < 0.25f)
        return smooth(t / 0.25f);
    if (t > 0.75f)
        return smooth((1.0f - t) / 0.25f);
    return 1.0f;
}

// A loop is a teardrop: its curvature grows as sin²(πu) over its length
// u in [0, 1], from none where it leaves the road to 1/radius at the top, so
// the car meets no sudden bend and the load on its springs stays moderate.
float loopArc(float radius) {
    return 2.0f * glm::two_pi<float>() * radius;
}

// Heading angle (radians, up from forward) after u of the loop: the
// integral of its curvature.
float loopAngle(float u) {
    const float a = glm::two_pi<float>() * u;
    return a - std::sin(a);
}

// Point of the loop after u, in (forward, up) of its start: the integral of
// the heading, summed numerically.
glm::vec2 loopPoint(float radius, float u) {
    constexpr int kSteps = 160;
    const float arc = loopArc(radius);
    glm::vec2 q{0.0f};
    const int n = std::max(1, static_cast<int>(std::ceil(u * kSteps)));
    const float du = u / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float a = loopAngle((static_cast<float>(i) + 0.5f) * du);
        q += glm::vec2(std::cos(a), std::sin(a)) * (arc * du);
    }
    return q;
}

// The same, remembered: the shipped loops share a handful of radii and are
// sampled at the same u, and each point is a long sum. Shared by the level
// readers; bounded, since fuzzed levels bring radii without end.
glm::vec2 loopPointKnown(float radius, float u) {
    constexpr std::size_t kMaxKnown = 1 << 14;
    static std::mutex guard;
    static std::unordered_map<std::uint64_t, glm::vec2> known;
    const std::uint64_t key =
        std::uint64_t{std::bit_cast<std::uint32_t>(radius)} << 32 | std::bit_cast<std::uint32_t>(u);
    {
        const std::lock_guard lock(guard);
        if (auto it = known.find(key); it != known.end())
            return it->second;
    }
    const glm::vec2 q = loopPoint(radius, u);
    const std::lock_guard lock(guard);
    if (known.size() >= kMaxKnown)
        known.clear();
    known.emplace(key, q);
    return q;
}

float jumpLength(const TrackPiece& p) {
    return p.rampLength + p.gap + p.landingLength;
}

// Height of a jump's road over its start at x metres along.
float jumpHeight(const TrackPiece& p, float x, float* slope) {
    if (x <= p.rampLength) {
        *slope = 2.0f * p.rampHeight * x / (p.rampLength * p.rampLength);
        return p.rampHeight * (x / p.rampLength) * (x / p.rampLength);
    }
    if (x < p.rampLength + p.gap) {
        *slope = (p.landingHeight - p.rampHeight) / p.gap;
        return p.rampHeight + *slope * (x - p.rampLength);
    }
    const float k = 1.0f - (x - p.rampLength - p.gap) / p.landingLength;
    *slope = -2.0f * p.landingHeight * k / p.landingLength;
    return p.landingHeight * k * k;
}

// Where the middle of the road is at t: the position of evaluate's frame,
// worked out the same way, without the frame's axes.
glm::vec3 positionAt(const TrackPiece& p, const TrackFrame& s, float t) {
    const glm::vec3 f0 = s.forward, u0 = s.up;
    const float side = p.right ? 1.0f : -1.0f;
    switch (p.kind) {
        case TrackPieceKind::Curve:
        case TrackPieceKind::Bank:
        case TrackPieceKind::WallRide: {
            const float theta = glm::radians(p.angle) * t;
            return s.position + f0 * (p.radius * std::sin(theta)) +
                   s.right() * (side * p.radius * (1.0f - std::cos(theta)));
        }
        case TrackPieceKind::Slope:
            return s.position + f0 * (p.length * t) + u0 * (p.rise * smooth(t));
        case TrackPieceKind::Loop: {
            // A corkscrew step aside, in step with the turn, so the way down
            // passes clear beside the way up and the way in.
            const glm::vec2 q = loopPointKnown(p.radius, t);
            const float shift = (p.width + 8.0f) * loopAngle(t) / glm::two_pi<float>();
            return s.position + f0 * q.x + u0 * q.y + s.right() * (side * shift);
        }
        case TrackPieceKind::Jump: {
            const float x = jumpLength(p) * t;
            float slope = 0.0f;
            return s.position + f0 * x + u0 * jumpHeight(p, x, &slope);
        }
        case TrackPieceKind::Straight:
        case TrackPieceKind::HalfPipe:
        case TrackPieceKind::Tube:
        case TrackPieceKind::Beam:
            break;
    }
    return s.position + f0 * (p.length * t);
}

PiecePoint evaluate(const TrackPiece& p, const TrackFrame& s, float t) {
    const glm::vec3 f0 = s.forward, u0 = s.up, r0 = s.right();
    const float side = p.right ? 1.0f : -1.0f;
    const glm::vec3 pos = positionAt(p, s, t);
    switch (p.kind) {
        case TrackPieceKind::Curve:
        case TrackPieceKind::Bank:
        case TrackPieceKind::WallRide: {
            const float theta = glm::radians(p.angle) * t;
            const glm::vec3 fwd = f0 * std::cos(theta) + r0 * (side * std::sin(theta));
            glm::vec3 up = u0;
            if (p.kind != TrackPieceKind::Curve) {
                // Leaning into the turn: the road's outer edge rises.
                const float lean = -side * glm::radians(p.bank) * bankRamp(t);
                up = glm::rotate(u0, lean, fwd);
            }
            return {orthonormal(pos, fwd, up), true};
        }
        case TrackPieceKind::Slope: {
            const float dh = p.rise * 6.0f * t * (1.0f - t);  // per unit t
            const glm::vec3 fwd = f0 * p.length + u0 * dh;
            const glm::vec3 up = u0 * p.length - f0 * dh;
            return {orthonormal(pos, fwd, up), true};
        }
        case TrackPieceKind::Loop: {
            const float angle = loopAngle(t);
            const float aside = p.width + 8.0f;
            const float bend = std::sin(glm::pi<float>() * t);
            const glm::vec3 fwd = f0 * std::cos(angle) + u0 * std::sin(angle) +
                                  r0 * (side * aside * 2.0f * bend * bend / loopArc(p.radius));
            const glm::vec3 up = u0 * std::cos(angle) - f0 * std::sin(angle);
            return {orthonormal(pos, fwd, up), true};
        }
        case TrackPieceKind::Jump: {
            const float x = jumpLength(p) * t;
            float slope = 0.0f;
            jumpHeight(p, x, &slope);
            const bool inGap = x > p.rampLength + 1e-3f && x < p.rampLength + p.gap - 1e-3f;
            return {orthonormal(pos, f0 + u0 * slope, u0 - f0 * slope), !inGap};
        }
        case TrackPieceKind::Straight:
        case TrackPieceKind::HalfPipe:
        case TrackPieceKind::Tube:
        case TrackPieceKind::Beam:
            break;
    }
    return {{pos, f0, u0}, true};
}

// Parameters at which a piece is sampled: about every `step` metres of
// centreline, with a jump's lip and landing start hit exactly.
std::vector<float> sampleParams(const TrackPiece& p, const TrackFrame& start) {
    std::vector<float> ts;
    auto span = [&](float t0, float t1, int n) {
        for (int i = 0; i < n; ++i)
            ts.push_back(t0 + (t1 - t0) * static_cast<float>(i) / static_cast<float>(n));
    };
    float arc = 0.0f;
    glm::vec3 last = start.position;
    for (int i = 1; i <= 64; ++i) {
        const glm::vec3 q = positionAt(p, start, static_cast<float>(i) / 64.0f);
        arc += glm::distance(last, q);
        last = q;
    }
    float step = 2.0f;
    if (p.kind == TrackPieceKind::Loop)
        step = std::clamp(p.radius * 0.07f, 0.5f, 1.0f);
    else if (p.radius > 0.0f && p.kind != TrackPieceKind::Tube)
        step = std::clamp(p.radius * 0.06f, 0.5f, 2.0f);
    if (p.kind == TrackPieceKind::Jump) {
        const float total = jumpLength(p);
        const float a = p.rampLength / total, b = (p.rampLength + p.gap) / total;
        span(0.0f, a, std::max(4, static_cast<int>(std::ceil(p.rampLength / 1.0f))));
        span(a, b, std::max(2, static_cast<int>(std::ceil(p.gap / 2.0f))));
        span(b, 1.0f, std::max(4, static_cast<int>(std::ceil(p.landingLength / 1.0f))));
    } else {
        span(0.0f, 1.0f, std::max(2, static_cast<int>(std::ceil(arc / step))));
    }
    ts.push_back(1.0f);
    return ts;
}

// A cross-section: polylines in (across, up) of the road's frame, each
// drawn with normals smoothed along it; those marked drivable collide.
struct Strip {
    std::vector<glm::vec2> points;
    bool drivable = false;
};

std::vector<Strip> roadProfile(const TrackPiece& p, float w) {
    const float h = w * 0.5f;
    std::vector<Strip> strips;
    if (p.kind == TrackPieceKind::Tube) {
        // A flat floor as wide as the road, round sides and a roof with a
        // slot along its middle to let the daylight in.
        const float r = std::max(1.5f, p.radius - h);
        const float slot = w * 0.3f;
        Strip bore{{}, true};
        bore.points.push_back({-slot, 2.0f * r});
        for (int i = 0; i <= 12; ++i) {  // down the left side
            const float a = glm::pi<float>() * static_cast<float>(i) / 12.0f;
            bore.points.push_back({-h - r * std::sin(a), r + r * std::cos(a)});
        }
        for (int i = 0; i <= 12; ++i) {  // up the right side
            const float a = glm::pi<float>() * static_cast<float>(i) / 12.0f;
            bore.points.push_back({h + r * std::sin(a), r - r * std::cos(a)});
        }
        bore.points.push_back({slot, 2.0f * r});
        strips.push_back(bore);
        Strip shell;
        const float t = 0.4f;  // wall thickness
        shell.points.push_back({slot, 2.0f * r + t});
        for (int i = 0; i <= 12; ++i) {
            const float a = glm::pi<float>() * static_cast<float>(i) / 12.0f;
            shell.points.push_back({h + (r + t) * std::sin(a), r + (r + t) * std::cos(a)});
        }
        for (int i = 0; i <= 12; ++i) {
            const float a = glm::pi<float>() * static_cast<float>(i) / 12.0f;
            shell.points.push_back({-h - (r + t) * std::sin(a), r - (r + t) * std::cos(a)});
        }
        shell.points.push_back({-slot, 2.0f * r + t});
        strips.push_back(shell);
        return strips;
    }
    if (p.kind == TrackPieceKind::HalfPipe) {
        const float rw = p.wallHeight;
        Strip bowl{{}, true};
        for (int i = 0; i <= 8; ++i) {  // down the left wall
            const float a = glm::radians(90.0f * static_cast<float>(i) / 8.0f);
            bowl.points.push_back({-h - rw * std::cos(a), rw - rw * std::sin(a)});
        }
        for (int i = 0; i <= 8; ++i) {  // up the right wall
            const float a = glm::radians(90.0f * static_cast<float>(i) / 8.0f);
            bowl.points.push_back({h + rw * std::sin(a), rw - rw * std::cos(a)});
        }
        strips.push_back(bowl);
        strips.push_back({{{h + rw, rw}, {h + rw, -kSlabThickness}}});
        strips.push_back({{{h + rw, -kSlabThickness}, {-h - rw, -kSlabThickness}}});
        strips.push_back({{{-h - rw, -kSlabThickness}, {-h - rw, rw}}});
        return strips;
    }
    strips.push_back({{{-h, 0.0f}, {h, 0.0f}}, true});
    strips.push_back({{{h, 0.0f}, {h, -kSlabThickness}}});
    strips.push_back({{{h, -kSlabThickness}, {-h, -kSlabThickness}}});
    strips.push_back({{{-h, -kSlabThickness}, {-h, 0.0f}}});
    return strips;
}

std::vector<Strip> railProfile(float w) {
    const float h = w * 0.5f, o = h + kRailWidth;
    return {
        {{{-h, kRailHeight}, {-h, 0.0f}}, true},
        {{{-o, kRailHeight}, {-h, kRailHeight}}, true},
        {{{-o, -kSlabThickness}, {-o, kRailHeight}}, true},
        {{{h, 0.0f}, {h, kRailHeight}}, true},
        {{{h, kRailHeight}, {o, kRailHeight}}, true},
        {{{o, kRailHeight}, {o, -kSlabThickness}}, true},
    };
}

// Which rings of one strip the collider needs, `n` points to a ring from
// `ring0` on: where the strip runs flat and straight, the rings in between
// add nothing but triangles for the physics to sort and search.
std::vector<std::size_t> colliderRings(const std::vector<TrackSample>& samples, std::size_t first,
                                       std::size_t rings, const engine::MeshGeometry::Vertex* ring0,
                                       std::size_t n) {
    auto at = [&](std::size_t k, std::size_t j) { return ring0[k * n + j].position; };
    auto offLine = [](const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
        const glm::vec3 ab = b - a;
        const float t =
            std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-12f), 0.0f, 1.0f);
        return glm::distance(p, a + ab * t);
    };
    // Rings a and b can stand for all those between them.
    auto spans = [&](std::size_t a, std::size_t b) {
        if (samples[first + b].distance - samples[first + a].distance > kColliderSpan)
            return false;
        for (std::size_t k = a; k <= b; ++k)
            if (!samples[first + k].road)
                return false;
        for (std::size_t j = 0; j + 1 < n; ++j) {
            // Each quad flat, every ring between on its straight edges.
            const glm::vec3 p = at(a, j), q = at(a, j + 1), r = at(b, j), t = at(b, j + 1);
            const glm::vec3 normal = glm::cross(r - p, q - p);
            const float area = glm::length(normal);
            if (area < 1e-9f || std::abs(glm::dot(t - p, normal / area)) > kFlatTolerance)
                return false;
        }
        for (std::size_t k = a + 1; k < b; ++k)
            for (std::size_t j = 0; j < n; ++j)
                if (offLine(at(k, j), at(a, j), at(b, j)) > kFlatTolerance)
                    return false;
        return true;
    };
    std::vector<std::size_t> kept{0};
    for (std::size_t k = 1; k < rings; ++k) {
        // Ring k goes when the last ring kept can reach the one after it.
        if (k + 1 < rings && spans(kept.back(), k + 1))
            continue;
        kept.push_back(k);
    }
    return kept;
}

// Sweeps the strips of `profile(width)` along the samples [first, last],
// leaving out stretches without road (a jump's gap). The drivable strips
// go into `collider` too, as coarse along the road as keeps its shape.
void sweep(const std::vector<TrackSample>& samples, std::size_t first, std::size_t last,
           const std::function<std::vector<Strip>(float)>& profile, engine::MeshGeometry& mesh,
           std::vector<glm::vec3>& collider) {
    const std::size_t rings = last - first + 1;
    // One cross-section per ring; rings of the same width (all but a
    // taper's) share theirs.
    std::vector<std::vector<Strip>> sections;
    std::vector<std::size_t> sectionOf(rings);
    for (std::size_t k = first; k <= last; ++k) {
        if (sections.empty() || samples[k].width != samples[k - 1].width)
            sections.push_back(profile(samples[k].width));
        sectionOf[k - first] = sections.size() - 1;
    }
    const std::vector<Strip>& shape0 = sections.front();
    std::size_t vertices = 0, triangles = 0;
    for (const Strip& strip : shape0) {
        vertices += strip.points.size() * rings;
        triangles += (strip.points.size() - 1) * (rings - 1) * 2;
    }
    mesh.vertices.reserve(mesh.vertices.size() + vertices);
    mesh.indices.reserve(mesh.indices.size() + triangles * 3);
    std::vector<float> across;
    for (std::size_t si = 0; si < shape0.size(); ++si) {
        const std::size_t n = shape0[si].points.size();
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        across.assign(n, 0.0f);
        for (std::size_t k = first; k <= last; ++k) {
            const TrackSample& s = samples[k];
            const Strip& strip = sections[sectionOf[k - first]][si];
            const glm::vec3 right = s.frame.right();
            // Across: metres along the strip, centred on its middle.
            for (std::size_t j = 1; j < n; ++j)
                across[j] = across[j - 1] + glm::distance(strip.points[j - 1], strip.points[j]);
            for (std::size_t j = 0; j < n; ++j) {
                const glm::vec2 a = strip.points[j > 0 ? j - 1 : j];
                const glm::vec2 b = strip.points[j + 1 < n ? j + 1 : j];
                const glm::vec2 d = glm::normalize(b - a);
                const glm::vec2 n2{-d.y, d.x};
                const glm::vec2 q = strip.points[j];
                mesh.vertices.push_back({s.frame.position + right * q.x + s.frame.up * q.y,
                                         glm::normalize(right * n2.x + s.frame.up * n2.y),
                                         {across[j] - across[n - 1] * 0.5f, s.distance}});
            }
        }
        for (std::size_t k = 0; k + 1 < rings; ++k) {
            if (!samples[first + k].road || !samples[first + k + 1].road)
                continue;
            for (std::size_t j = 0; j + 1 < n; ++j) {
                const auto a = static_cast<std::uint32_t>(base + k * n + j);
                const auto c = static_cast<std::uint32_t>(a + n);
                for (std::uint32_t i : {a, c, a + 1, a + 1, c, c + 1})
                    mesh.indices.push_back(i);
            }
        }
        if (!shape0[si].drivable)
            continue;
        const std::vector<std::size_t> kept =
            colliderRings(samples, first, rings, &mesh.vertices[base], n);
        for (std::size_t r = 0; r + 1 < kept.size(); ++r) {
            const std::size_t k0 = kept[r], k1 = kept[r + 1];
            if (!samples[first + k0].road || !samples[first + k1].road)
                continue;
            for (std::size_t j = 0; j + 1 < n; ++j) {
                const std::size_t a = base + k0 * n + j, c = base + k1 * n + j;
                for (std::size_t i : {a, c, a + 1, a + 1, c, c + 1})
                    collider.push_back(mesh.vertices[i].position);
            }
        }
    }
}

// The colliders' triangles for the physics, made with the meshes.
void makeTrees(TrackPieceMeshes& m) {
    m.colliderTree = std::make_shared<const engine::MeshTree>(m.collider);
    m.railColliderTree = std::make_shared<const engine::MeshTree>(m.railCollider);
}

}  // namespace

void TrackPieceShape::setMeshes(TrackPieceMeshes meshes) {
    makeTrees(meshes);
    meshes_ = std::make_shared<const TrackPieceMeshes>(std::move(meshes));
}

std::vector<TrackSample> TrackShape::pieceSamples(std::size_t i) const {
    const TrackPieceShape& p = pieces[i];
    std::vector<TrackSample> out;
    out.reserve(p.sampleCount);
    const auto first = samples.begin() + static_cast<std::ptrdiff_t>(p.firstSample);
    out.assign(first, first + static_cast<std::ptrdiff_t>(p.sampleCount - 1));
    out.push_back(p.lastSample);
    return out;
}

const TrackPieceMeshes& TrackShape::pieceMeshes(std::size_t i) const {
    const TrackPieceShape& p = pieces[i];
    if (p.meshes_)
        return *p.meshes_;
    const std::vector<TrackSample> along = pieceSamples(i);
    auto out = std::make_shared<TrackPieceMeshes>();
    const std::size_t last = along.size() - 1;
    auto road = std::make_shared<engine::MeshGeometry>();
    road->doubleSided = p.piece.kind == TrackPieceKind::Tube;
    sweep(
        along, 0, last, [&p](float w) { return roadProfile(p.piece, w); }, *road, out->collider);
    out->road = road;
    const bool rails = p.piece.rails && p.piece.kind != TrackPieceKind::Tube &&
                       p.piece.kind != TrackPieceKind::HalfPipe;
    if (rails) {
        auto mesh = std::make_shared<engine::MeshGeometry>();
        sweep(along, 0, last, railProfile, *mesh, out->railCollider);
        out->rails = mesh;
    }
    makeTrees(*out);
    p.meshes_ = out;
    return *p.meshes_;
}

void TrackShape::sweepPieces() const {
    // A thread pays for itself on a few pieces; a level has a few dozen.
    engine::forEachSideBySide(pieces.size(), engine::helperThreads(pieces.size(), 3, 7),
                              [this](std::size_t i) { pieceMeshes(i); });
}

void TrackShape::buildTrees() const {
    engine::forEachSideBySide(pieces.size(), engine::helperThreads(pieces.size(), 3, 7),
                              [this](std::size_t i) {
                                  const TrackPieceMeshes& m = pieceMeshes(i);
                                  m.colliderTree->build();
                                  m.railColliderTree->build();
                              });
}

float loopTopHeight(float radius) {
    return loopPointKnown(radius, 0.5f).y;
}

glm::quat TrackFrame::rotation() const {
    return glm::quat_cast(glm::mat3(right(), up, forward));
}

const TrackSample& TrackShape::sampleAt(float distance) const {
    auto it = std::upper_bound(samples.begin(), samples.end(), distance,
                               [](float d, const TrackSample& s) { return d < s.distance; });
    if (it == samples.begin())
        return samples.front();
    return *(it - 1);
}

TrackFrame TrackShape::frameAt(float distance) const {
    if (samples.empty())
        return {};
    distance = std::clamp(distance, 0.0f, length);
    const TrackSample& a = sampleAt(distance);
    const std::size_t i = static_cast<std::size_t>(&a - samples.data());
    if (i + 1 >= samples.size())
        return a.frame;
    const TrackSample& b = samples[i + 1];
    const float span = b.distance - a.distance;
    const float t = span > 1e-5f ? (distance - a.distance) / span : 0.0f;
    return orthonormal(glm::mix(a.frame.position, b.frame.position, t),
                       glm::mix(a.frame.forward, b.frame.forward, t),
                       glm::mix(a.frame.up, b.frame.up, t));
}

TrackShape buildTrack(const TrackFrame& start, const std::vector<TrackPiece>& pieces) {
    TrackShape shape;
    TrackFrame at = start;
    float distance = 0.0f;
    float lastWidth = pieces.empty() ? 12.0f : pieces.front().width;
    for (std::size_t pi = 0; pi < pieces.size(); ++pi) {
        const TrackPiece& p = pieces[pi];
        const std::size_t first = shape.samples.size();
        const std::vector<float> ts = sampleParams(p, at);
        glm::vec3 prev = at.position;
        float along = 0.0f;
        for (std::size_t k = 0; k < ts.size(); ++k) {
            const PiecePoint q = evaluate(p, at, ts[k]);
            along += glm::distance(prev, q.frame.position);
            prev = q.frame.position;
            TrackSample s;
            s.distance = distance + along;
            s.frame = q.frame;
            s.road = q.road;
            s.piece = static_cast<int>(pi);
            // Widths blend from the piece before so the edges meet.
            s.width = glm::mix(lastWidth, p.width, smooth(along / kWidthTaper));
            shape.samples.push_back(s);
        }
        const std::size_t last = shape.samples.size() - 1;

        TrackPieceShape out;
        out.startDistance = distance;
        out.endDistance = shape.samples[last].distance;
        out.start = shape.samples[first].frame;
        out.end = shape.samples[last].frame;
        for (int e = 0; e < 2; ++e) {
            const float sideSign = e == 0 ? -0.5f : 0.5f;
            const TrackSample& a = shape.samples[first];
            const TrackSample& b = shape.samples[last];
            out.startEdges[e] = a.frame.position + a.frame.right() * (sideSign * a.width);
            out.endEdges[e] = b.frame.position + b.frame.right() * (sideSign * b.width);
        }
        out.piece = p;
        out.firstSample = first;
        out.sampleCount = last - first + 1;
        out.lastSample = shape.samples[last];
        shape.pieces.push_back(std::move(out));

        at = shape.samples[last].frame;
        distance = shape.samples[last].distance;
        lastWidth = p.width;
        // The next piece's first sample repeats this one's last.
        shape.samples.pop_back();
    }
    if (!pieces.empty()) {
        TrackSample end;
        end.distance = distance;
        end.frame = at;
        end.width = lastWidth;
        end.piece = static_cast<int>(pieces.size()) - 1;
        shape.samples.push_back(end);
    }
    shape.length = distance;
    // Kept for as long as the game runs, for every level.
    shape.samples.shrink_to_fit();

    // Curvature from the turn of the forward axis between neighbours.
    for (std::size_t i = 0; i < shape.samples.size(); ++i) {
        const TrackSample& a = shape.samples[i > 0 ? i - 1 : i];
        const TrackSample& b = shape.samples[i + 1 < shape.samples.size() ? i + 1 : i];
        const float ds = b.distance - a.distance;
        const float turn =
            std::acos(std::clamp(glm::dot(a.frame.forward, b.frame.forward), -1.0f, 1.0f));
        shape.samples[i].curvature = ds > 1e-4f ? turn / ds : 0.0f;
    }
    if (!shape.samples.empty()) {
        shape.boundsMin = shape.boundsMax = shape.samples.front().frame.position;
        for (const TrackSample& s : shape.samples)
            for (float e : {-0.5f, 0.5f}) {
                const glm::vec3 q = s.frame.position + s.frame.right() * (e * s.width);
                shape.boundsMin = glm::min(shape.boundsMin, q);
                shape.boundsMax = glm::max(shape.boundsMax, q);
            }
    }
    return shape;
}

}  // namespace scenes
