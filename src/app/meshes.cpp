/*
 * Builds the unit meshes for boxes, ramps, cylinders, spheres and planes, and picks how finely the
 * round ones are divided for their size on screen. makeUnitMesh turns a detail level into a
 * segment count and calls the matching builder; the results are centred on the origin and reach at
 * most 0.5 along each axis. Triangles are wound counter-clockwise as seen from the side their
 * normal points to. meshDetailFor measures those same meshes once and compares their error with a
 * pixel tolerance, so a change to a builder or to the segment table carries over to its choice.
 */
#include "app/meshes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace app {

namespace {

constexpr float kPi = 3.14159265358979f;

// Adds four vertices of its own, so neighbouring faces share none and the edges between them stay
// hard. Swapping `b` and `d` walks the outline the other way round; swapping `b` and `c` would
// make it cross itself. Indices are 16-bit, so a mesh may hold at most 65536 vertices.
void addQuad(MeshData& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n) {
    // a b c d in order around the face; flipped when that order runs
    // clockwise about the normal.
    if (glm::dot(glm::cross(b - a, c - a), n) < 0)
        std::swap(b, d);
    const auto base = static_cast<std::uint16_t>(m.vertices.size());
    for (glm::vec3 p : {a, b, c, d})
        m.vertices.push_back({p, n});
    for (int i : {0, 1, 2, 0, 2, 3})
        m.indices.push_back(static_cast<std::uint16_t>(base + i));
}

// As addQuad does, checks the winding against `n`, so callers may pass the corners in either
// order.
void addTriangle(MeshData& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 n) {
    if (glm::dot(glm::cross(b - a, c - a), n) < 0)
        std::swap(b, c);
    const auto base = static_cast<std::uint16_t>(m.vertices.size());
    for (glm::vec3 p : {a, b, c})
        m.vertices.push_back({p, n});
    for (int i : {0, 1, 2})
        m.indices.push_back(static_cast<std::uint16_t>(base + i));
}

MeshData box() {
    MeshData m;
    const float h = 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            // The face lies across `axis`, with `u` and `v` the other two in cyclic order. That
            // order already runs counter-clockwise for the positive side; addQuad flips it for the
            // negative one.
            glm::vec3 n(0.0f);
            n[axis] = sign;
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            glm::vec3 p[4];
            const float us[4] = {-h, h, h, -h}, vs[4] = {-h, -h, h, h};
            for (int i = 0; i < 4; ++i) {
                p[i][axis] = sign * h;
                p[i][u] = us[i];
                p[i][v] = vs[i];
            }
            addQuad(m, p[0], p[1], p[2], p[3], n);
        }
    return m;
}

MeshData ramp() {
    MeshData m;
    const float h = 0.5f;
    // The slope climbs from the edge at z = -0.5, y = -0.5 to the edge at z = 0.5, y = 0.5, hence
    // its normal halfway between up and -z.
    const glm::vec3 fl{-h, -h, -h}, fr{h, -h, -h};                    // front bottom edge
    const glm::vec3 bl{-h, -h, h}, br{h, -h, h};                      // back bottom edge
    const glm::vec3 tl{-h, h, h}, tr{h, h, h};                        // back top edge
    addQuad(m, fl, fr, br, bl, {0, -1, 0});                           // bottom
    addQuad(m, bl, br, tr, tl, {0, 0, 1});                            // back
    addQuad(m, fl, fr, tr, tl, glm::normalize(glm::vec3(0, 1, -1)));  // slope
    addTriangle(m, fl, bl, tl, {-1, 0, 0});
    addTriangle(m, fr, br, tr, {1, 0, 0});
    return m;
}

// Needs at least 3 segments: with 2, `d0` and `d1` point in opposite directions and `mid` has no
// direction. Each segment adds its side quad and one triangle for each cap, 10 vertices in all, so
// 24 segments take 240.
MeshData cylinder(int segments) {
    MeshData m;
    const float r = 0.5f, h = 0.5f;
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
        const glm::vec3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
        // Side: smooth normals, so one quad per segment with per-vertex normals.
        const auto base = static_cast<std::uint16_t>(m.vertices.size());
        // Neighbouring segments repeat the vertices on their shared edge with the same normal, so
        // the shading runs smoothly across it. The caps need vertices of their own because their
        // normals point straight up or down.
        m.vertices.push_back({d0 * r + glm::vec3(0, -h, 0), d0});
        m.vertices.push_back({d1 * r + glm::vec3(0, -h, 0), d1});
        m.vertices.push_back({d1 * r + glm::vec3(0, h, 0), d1});
        m.vertices.push_back({d0 * r + glm::vec3(0, h, 0), d0});
        // The quad has two different normals, so its winding is checked against the outward
        // direction at its middle. With the angle growing from x towards z, 0 1 2 runs clockwise
        // from outside and the reversed list is used.
        const glm::vec3 mid = glm::normalize(d0 + d1);
        const bool ccw =
            glm::dot(glm::cross(m.vertices[base + 1].position - m.vertices[base].position,
                                m.vertices[base + 2].position - m.vertices[base].position),
                     mid) > 0;
        const int order[6] = {0, 1, 2, 0, 2, 3};
        const int reversed[6] = {0, 2, 1, 0, 3, 2};
        for (int k = 0; k < 6; ++k)
            m.indices.push_back(static_cast<std::uint16_t>(base + (ccw ? order[k] : reversed[k])));
        addTriangle(m, {0, h, 0}, d0 * r + glm::vec3(0, h, 0), d1 * r + glm::vec3(0, h, 0),
                    {0, 1, 0});
        addTriangle(m, {0, -h, 0}, d0 * r + glm::vec3(0, -h, 0), d1 * r + glm::vec3(0, -h, 0),
                    {0, -1, 0});
    }
    return m;
}

// Lays out a grid of rings + 1 rows from the top pole down, each of segments + 1 vertices; the
// last column repeats the first so that the strip closes. The finest level, 12 by 24, has 13 * 25
// = 325 vertices.
MeshData sphere(int rings, int segments) {
    MeshData m;
    for (int y = 0; y <= rings; ++y)
        for (int x = 0; x <= segments; ++x) {
            const float theta = kPi * y / rings, phi = 2 * kPi * x / segments;
            const glm::vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta),
                              std::sin(theta) * std::sin(phi)};
            m.vertices.push_back({n * 0.5f, n});
        }
    const int row = segments + 1;
    for (int y = 0; y < rings; ++y)
        for (int x = 0; x < segments; ++x) {
            // The corners of one grid cell: `a` and `b` on the upper row, `c` and `d` below them.
            const int a = y * row + x, b = a + 1, c = a + row, d = c + 1;
            for (auto tri : {std::array<int, 3>{a, b, d}, std::array<int, 3>{a, d, c}}) {
                const glm::vec3 pa = m.vertices[tri[0]].position, pb = m.vertices[tri[1]].position,
                                pc = m.vertices[tri[2]].position;
                // The sphere is centred on the origin, so the sum of the corners points outward
                // and can stand in for a face normal.
                const glm::vec3 n = pa + pb + pc;
                const glm::vec3 cr = glm::cross(pb - pa, pc - pa);
                // In the top row `a` and `b` are the same point, so a triangle using both has no
                // area and no winding to test.
                if (glm::length(cr) < 1e-9f)
                    continue;  // the poles' degenerate slivers
                if (glm::dot(cr, n) < 0)
                    std::swap(tri[1], tri[2]);
                for (int i : tri)
                    m.indices.push_back(static_cast<std::uint16_t>(i));
            }
        }
    return m;
}

MeshData plane() {
    MeshData m;
    addQuad(m, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 1, 0});
    return m;
}

}  // namespace

namespace {

// Level 0 is the finest. meshDetailFor stops at the first level that is too coarse, so the counts
// must keep falling.
constexpr std::array<int, kMeshDetailLevels> kRoundSegments{24, 16, 12, 8};
// How far the outline of each level may stray from the finest one's.
constexpr float kDetailTolerancePixels = 1.0f / 3.0f;

bool isRound(engine::MeshKind kind) {
    return kind == engine::MeshKind::Cylinder || kind == engine::MeshKind::Sphere;
}

}  // namespace

// Out-of-range levels are clamped: -1 gives 24 segments and 9 gives 8. Kinds that are not round
// give 0.
int meshSegments(engine::MeshKind kind, int detail) {
    if (!isRound(kind))
        return 0;
    return kRoundSegments[static_cast<std::size_t>(std::clamp(detail, 0, kMeshDetailLevels - 1))];
}

// Returns the coarsest level whose extra error stays within the tolerance. The negated test also
// sends a NaN radius to level 0.
int meshDetailFor(engine::MeshKind kind, float radiusPixels) {
    if (!isRound(kind) || !(radiusPixels > 0.0f))
        return 0;
    // How far inside the round surface (radius 0.5) each level's faces dip
    // at their worst, at a triangle's centre: measured on the meshes once.
    static const auto dips = [] {
        std::array<std::array<float, kMeshDetailLevels>, kMeshKindCount> d{};
        for (engine::MeshKind k : {engine::MeshKind::Cylinder, engine::MeshKind::Sphere})
            for (int level = 0; level < kMeshDetailLevels; ++level) {
                const MeshData m = makeUnitMesh(k, level);
                float dip = 0.0f;
                for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
                    const glm::vec3 c =
                        (m.vertices[m.indices[i]].position + m.vertices[m.indices[i + 1]].position +
                         m.vertices[m.indices[i + 2]].position) /
                        3.0f;
                    const float out = k == engine::MeshKind::Sphere
                                          ? glm::length(c)
                                          : glm::length(glm::vec2(c.x, c.z));
                    // A cap triangle has one corner on the axis, so its centre lies at most 0.33
                    // out, while the side triangles' centres lie beyond 0.46 even with 8 segments.
                    if (k == engine::MeshKind::Cylinder && out < 0.45f)
                        continue;  // a cap's triangle, flat as the finest one's
                    dip = std::max(dip, 0.5f - out);
                }
                d[static_cast<std::size_t>(k)][static_cast<std::size_t>(level)] = dip;
            }
        return d;
    }();
    const auto& own = dips[static_cast<std::size_t>(kind)];
    // In pixels of the bounding radius: the unit radius is 0.5.
    int chosen = 0;
    for (int level = 1; level < kMeshDetailLevels; ++level) {
        // Doubling turns a dip on the 0.5 radius into a share of the radius. A cylinder 10 pixels
        // in radius strays about 0.09, 0.23 and 0.60 pixels more than the finest at levels 1, 2
        // and 3, so level 2 with 12 segments is chosen; at 100 pixels level 1 is already too
        // coarse.
        if ((own[static_cast<std::size_t>(level)] - own[0]) * 2.0f * radiusPixels >
            kDetailTolerancePixels)
            break;
        chosen = level;
    }
    return chosen;
}

// The length of a model matrix column is the scale along that axis, whatever the rotation. The
// largest one counts, so a stretched shape gets the detail its widest side needs: scaled by (2,
// 10, 3), a cylinder gives 1.5 and a sphere 5.
float roundRadius(engine::MeshKind kind, const glm::mat4& model) {
    const float x = glm::length(glm::vec3(model[0])), z = glm::length(glm::vec3(model[2]));
    switch (kind) {
        case engine::MeshKind::Sphere:
            return 0.5f * std::max({x, glm::length(glm::vec3(model[1])), z});
        case engine::MeshKind::Cylinder:
            return 0.5f * std::max(x, z);  // round about y; its length does not show in the outline
        default:
            return 0.0f;
    }
}

MeshData makeUnitMesh(engine::MeshKind kind, int detail) {
    const int segments = meshSegments(kind, detail);
    switch (kind) {
        case engine::MeshKind::Ramp:
            return ramp();
        case engine::MeshKind::Cylinder:
            return cylinder(segments);
        case engine::MeshKind::Sphere:
            // Half as many rings as segments gives equal steps both ways, since the rings span 180
            // degrees and the segments 360: 15 degrees each at the finest level.
            return sphere(segments / 2, segments);
        case engine::MeshKind::Plane:
            return plane();
        case engine::MeshKind::Box:
        default:
            return box();
    }
}

}  // namespace app
