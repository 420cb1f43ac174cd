/*
 * Turns the engine's objects into the flat lists a frame is drawn from, and holds the bounding and
 * culling arithmetic used on them. gatherRenderList empties the list, refreshes its cached drawers
 * when the engine's structure epoch differs, then puts each enabled mesh into a batch of unit
 * meshes or a list of game-made ones. Spheres from boundsOf are tested against a ViewVolume, for
 * whole instances and for the chunks that chunkMesh cuts. Texture kinds, mesh boxes and drawers
 * outlive clear(), so later frames reuse them.
 */
#include "app/render_list.h"

#include <iterator>
#include <limits>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

namespace app {

TextureKind RenderList::textureKind(const std::string& name) {
    // textureKindFor runs once per distinct name; after that a frame pays one lookup.
    auto it = textureKinds.find(name);
    if (it == textureKinds.end())
        it = textureKinds.emplace(name, textureKindFor(name)).first;
    return it->second;
}

const RenderList::GeometryBox& RenderList::geometryBox(
    const std::shared_ptr<const engine::MeshGeometry>& geometry) {
    // An unseen mesh gets an empty entry here, whose weak pointer counts as expired. A new mesh at
    // a dead one's address finds an expired entry too, so both are measured.
    GeometryBox& box = geometryBoxes[geometry.get()];
    // The sweep spares this mesh's own entry, which stays expired until it is filled below:
    // erasing it would leave `box` dangling. Erasing other entries does not move it.
    if (box.geometry.expired()) {
        // Boxes of meshes that are gone are dropped when a new one is measured.
        for (auto it = geometryBoxes.begin(); it != geometryBoxes.end();)
            it = it->second.geometry.expired() && it->first != geometry.get()
                     ? geometryBoxes.erase(it)
                     : std::next(it);
        // A mesh without vertices keeps a box of no size at its origin.
        glm::vec3 lo(0.0f), hi(0.0f);
        if (!geometry->vertices.empty()) {
            lo = hi = geometry->vertices.front().position;
            for (const auto& v : geometry->vertices) {
                lo = glm::min(lo, v.position);
                hi = glm::max(hi, v.position);
            }
        }
        box = {geometry, (lo + hi) * 0.5f, (hi - lo) * 0.5f};
    }
    return box;
}

// The radius errs on the large side, so culling may keep something unseen but does not drop
// something visible. A unit mesh scaled by 2, 4 and 4 gets 1 + 2 + 2 = 5, where its true half
// diagonal is 3.
BoundingSphere boundsOf(const glm::mat4& model, glm::vec3 localCentre, glm::vec3 halfSize) {
    // The box's half diagonal, placed, is at most the sum of its placed half axes.
    const float radius = glm::length(glm::vec3(model[0])) * halfSize.x +
                         glm::length(glm::vec3(model[1])) * halfSize.y +
                         glm::length(glm::vec3(model[2])) * halfSize.z;
    return {glm::vec3(model * glm::vec4(localCentre, 1.0f)), radius};
}

// A point is inside when -w <= x, y, z <= w in clip space; each of those six comparisons is one
// plane in world space. glm stores columns first, so a row is gathered across m[0] to m[3].
ViewVolume::ViewVolume(const glm::mat4& m) {
    // Each plane is the fourth row of the matrix plus or minus another row.
    const glm::vec4 row[4] = {{m[0][0], m[1][0], m[2][0], m[3][0]},
                              {m[0][1], m[1][1], m[2][1], m[3][1]},
                              {m[0][2], m[1][2], m[2][2], m[3][2]},
                              {m[0][3], m[1][3], m[2][3], m[3][3]}};
    for (int i = 0; i < 3; ++i) {
        planes_[static_cast<std::size_t>(2 * i)] = row[3] + row[i];
        planes_[static_cast<std::size_t>(2 * i + 1)] = row[3] - row[i];
    }
    // With unit normals the plane equation gives a distance in world units, which touches() can
    // compare with a radius. A plane without a normal becomes one that reads 1 everywhere and so
    // rejects nothing.
    for (glm::vec4& p : planes_) {
        const float n = glm::length(glm::vec3(p));
        p = n > 0.0f ? p / n : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// A sphere is rejected only when it lies wholly behind a single plane, so one just outside a
// corner of the volume can still pass.
bool ViewVolume::touches(const BoundingSphere& s) const {
    for (const glm::vec4& p : planes_)
        if (glm::dot(glm::vec3(p), s.centre) + p.w < -s.radius)
            return false;
    return true;
}

// One greedy pass: `lo` and `hi` are the box of the last chunk, which grows until a triangle does
// not fit. One or two indices left over at the end belong to no chunk.
std::vector<MeshChunk> chunkMesh(const engine::MeshGeometry& geometry, float maxSide,
                                 std::size_t maxTriangles) {
    std::vector<MeshChunk> chunks;
    const auto& v = geometry.vertices;
    const auto& idx = geometry.indices;
    glm::vec3 lo(0.0f), hi(0.0f);
    // Writes the running box into the last chunk. It has to run before a new chunk is pushed and
    // once more after the loop, or a chunk would keep an empty box.
    auto close = [&] {
        if (!chunks.empty() && chunks.back().count > 0) {
            chunks.back().centre = (lo + hi) * 0.5f;
            chunks.back().halfSize = (hi - lo) * 0.5f;
        }
    };
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
        glm::vec3 tlo(std::numeric_limits<float>::max()), thi(-std::numeric_limits<float>::max());
        bool any = false;
        for (std::size_t k = t; k < t + 3; ++k)
            if (idx[k] < v.size()) {  // an index past the vertices bounds nothing
                tlo = glm::min(tlo, v[idx[k]].position);
                thi = glm::max(thi, v[idx[k]].position);
                any = true;
            }
        // A triangle with no usable index counts as a point at the origin; otherwise a chunk begun
        // by it would have an inverted box.
        if (!any)
            tlo = thi = glm::vec3(0.0f);
        // With a `maxSide` of 24, a chunk spanning x 0 to 20 refuses a triangle spanning 18 to 25,
        // as the union is 25 wide; that triangle starts the next chunk.
        const bool fits =
            !chunks.empty() && chunks.back().count / 3 < maxTriangles &&
            glm::all(glm::lessThanEqual(glm::max(hi, thi) - glm::min(lo, tlo), glm::vec3(maxSide)));
        if (fits) {
            lo = glm::min(lo, tlo);
            hi = glm::max(hi, thi);
        } else {
            close();
            chunks.push_back({static_cast<std::uint32_t>(t), 0});
            lo = tlo;
            hi = thi;
        }
        chunks.back().count += 3;
    }
    close();
    return chunks;
}

void addChunkRange(std::vector<IndexRange>& ranges, const MeshChunk& chunk, std::uint32_t joinGap) {
    // The first test keeps the unsigned subtraction from wrapping. With a gap of 1536, range {0,
    // 300} and chunk {1500, 600} lie 1200 apart and become {0, 2100}, drawing the indices between
    // as well.
    if (!ranges.empty() && chunk.first >= ranges.back().first + ranges.back().count &&
        chunk.first - (ranges.back().first + ranges.back().count) <= joinGap)
        ranges.back().count = chunk.first + chunk.count - ranges.back().first;
    else
        ranges.push_back({chunk.first, chunk.count});
}

// Appends to `out` without emptying it, so the caller clears it between meshes, or ranges of two
// meshes could be joined.
void chunksInView(const std::vector<MeshChunk>& chunks, const glm::mat4& model,
                  const ViewVolume& volume, std::uint32_t joinGap, std::vector<IndexRange>& out) {
    for (const MeshChunk& c : chunks)
        if (volume.touches(boundsOf(model, c.centre, c.halfSize)))
            addChunkRange(out, c, joinGap);
}

void RenderList::clear() {
    for (auto& b : opaque)
        b.clear();
    for (auto& b : opaqueSources)
        b.clear();
    for (auto& b : transparent)
        b.clear();
    geometries.clear();
    transparentGeometries.clear();
    camera = CameraView{};
    sunFromScene = false;
    sunColour = glm::vec3(1.0f);
    instanceCount = 0;
}

void gatherRenderList(const engine::Engine& engine, glm::vec3 fallbackSun, RenderList& out) {
    out.clear();
    out.sunDirection = fallbackSun;
    // Which components to read changes only with the structure; a level
    // holds thousands of objects and reading the kind of each component
    // (a dynamic_cast each) every frame cost more than drawing them.
    using Kind = RenderList::Drawer::Kind;
    if (out.drawersEpoch != engine.structureEpoch()) {
        out.drawersEpoch = engine.structureEpoch();
        out.drawers.clear();
        for (const engine::GameObject* o : engine.objects()) {
            // Activity and pending destruction are tested only on a rebuild, so a change of either
            // shows here only with a new epoch. The raw pointers stored below rely on the same
            // epoch.
            if (o->pendingDestroy() || !o->activeInHierarchy())
                continue;
            for (const auto& c : o->components()) {
                if (dynamic_cast<const engine::MeshRenderer*>(c.get()))
                    out.drawers.push_back({o, c.get(), Kind::Mesh});
                else if (dynamic_cast<const engine::Camera*>(c.get()))
                    out.drawers.push_back({o, c.get(), Kind::Camera});
                else if (dynamic_cast<const engine::Light*>(c.get()))
                    out.drawers.push_back({o, c.get(), Kind::Light});
            }
        }
    }
    for (const RenderList::Drawer& d : out.drawers) {
        if (!d.component->enabled())
            continue;
        const engine::GameObject* o = d.object;
        if (d.kind == Kind::Mesh) {
            const auto* mr = static_cast<const engine::MeshRenderer*>(d.component);
            MeshInstance inst;
            // The size multiplies on the right, so it stretches the mesh along the object's own
            // axes before the world transform.
            inst.model = o->transform.worldMatrix() * glm::scale(glm::mat4(1.0f), mr->size);
            const engine::Color& col = mr->material.color;
            inst.colour = {col.r, col.g, col.b, col.a};
            inst.extent = {glm::length(glm::vec3(inst.model[0])),
                           glm::length(glm::vec3(inst.model[1])),
                           glm::length(glm::vec3(inst.model[2])), 0.0f};
            const glm::vec2 off = wrapTextureOffset(mr->material.textureOffset);
            inst.textureOffset = {off.x, off.y, 0.0f, 0.0f};
            const TextureKind texture = out.textureKind(mr->material.texture);
            if (mr->geometry) {
                // Texture coordinates come with the geometry, in metres.
                inst.extent = glm::vec4(1.0f, 1.0f, 1.0f, mr->geometry->doubleSided ? 1 : 0);
                const RenderList::GeometryBox& box = out.geometryBox(mr->geometry);
                (col.a < 0.999f ? out.transparentGeometries : out.geometries)
                    .push_back({mr->geometry, texture, inst,
                                boundsOf(inst.model, box.centre, box.halfSize), mr});
            } else {
                const auto batch =
                    static_cast<std::size_t>(RenderList::batchIndex(mr->mesh, texture));
                // The small margin keeps an alpha rounded just short of 1 opaque.
                if (col.a < 0.999f) {
                    out.transparent[batch].push_back(inst);
                } else {
                    // Pushed as a pair: the renderer's markStillCasters reads both arrays by the
                    // same index.
                    out.opaque[batch].push_back(inst);
                    out.opaqueSources[batch].push_back(mr);
                }
            }
            ++out.instanceCount;
        } else if (d.kind == Kind::Camera) {
            if (out.camera.found)
                continue;
            const auto* cam = static_cast<const engine::Camera*>(d.component);
            out.camera.found = true;
            out.camera.world = o->transform.worldMatrix();
            out.camera.fieldOfView = cam->fieldOfView;
            out.camera.nearClip = cam->nearClipPlane;
            out.camera.farClip = cam->farClipPlane;
        } else {
            const auto* light = static_cast<const engine::Light*>(d.component);
            if (out.sunFromScene || light->type != engine::LightType::Directional)
                continue;
            // A light shines along its forward axis; the sun lies the
            // other way.
            out.sunFromScene = true;
            out.sunDirection = glm::normalize(-o->transform.forward());
            const engine::Color lit = light->litColor();
            out.sunColour = glm::vec3(lit.r, lit.g, lit.b);
        }
    }
}

glm::mat4 viewMatrixFor(const glm::mat4& cameraWorld) {
    // Strip scale so a scaled camera object does not distort the view.
    glm::mat4 rigid(1.0f);
    // Normalising needs each axis of the camera to have some length.
    for (int i = 0; i < 3; ++i)
        rigid[i] = glm::vec4(glm::normalize(glm::vec3(cameraWorld[i])), 0.0f);
    rigid[3] = cameraWorld[3];
    const glm::mat4 flipZ = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
    // The mirror is applied last: a point 5 metres ahead of the camera is at z = 5 in its own
    // space and ends at z = -5.
    return flipZ * glm::inverse(rigid);
}

}  // namespace app
