#pragma once
// What one frame draws, read from the engine's render data: mesh instances
// batched by mesh kind and texture, the active camera and the sun. Filled
// without touching OpenGL, so it can be checked without a window. Buffers
// keep their capacity from frame to frame.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "app/meshes.h"
#include "app/textures.h"
#include "engine/engine.h"

namespace app {

// Per-instance data as the shader reads it.
struct MeshInstance {
    glm::mat4 model{1.0f};  // world × the renderer's size
    glm::vec4 colour{1.0f};
    glm::vec4 extent{1.0f};         // xyz: world size of the unit mesh's axes (texture tiling)
    glm::vec4 textureOffset{0.0f};  // xy, wrapped into [0, 1)
};

struct CameraView {
    bool found = false;
    glm::mat4 world{1.0f};  // the camera object's world transform
    float fieldOfView = 60.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    glm::vec3 position() const { return glm::vec3(world[3]); }
    glm::vec3 forward() const { return glm::normalize(glm::vec3(world[2])); }
};

inline constexpr int kBatchCount = kMeshKindCount * kTextureKindCount;

// A sphere around everything an instance draws, in world space.
struct BoundingSphere {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};

// The sphere around a box of `halfSize` about `localCentre` in model space,
// once `model` has placed it; the unit meshes fill the box of half size 0.5
// about the origin.
BoundingSphere boundsOf(const glm::mat4& model, glm::vec3 localCentre = glm::vec3(0.0f),
                        glm::vec3 halfSize = glm::vec3(0.5f));

// The volume a view-projection matrix sees (perspective or orthographic),
// as six planes, to leave out what lies wholly outside it.
class ViewVolume {
  public:
    explicit ViewVolume(const glm::mat4& viewProj);
    bool touches(const BoundingSphere& s) const;

  private:
    std::array<glm::vec4, 6> planes_{};  // xyz inward normal, w offset; unit normals
};

// A run of a game-made mesh's triangles that lie close together, in the
// mesh's own order: `first` and `count` are indices (three a triangle) and
// the box about `centre` holds every vertex of them, in model space. A view
// that sees a long track piece only in part draws the chunks it touches.
struct MeshChunk {
    std::uint32_t first = 0, count = 0;
    glm::vec3 centre{0.0f}, halfSize{0.0f};
};

// Cuts `geometry`'s triangles, in their order, into chunks whose box stays
// within `maxSide` metres on every axis (a triangle bigger than that is a
// chunk of its own) and holds at most `maxTriangles`. Track pieces are swept
// strip by strip along the road, so runs of their triangles are compact.
std::vector<MeshChunk> chunkMesh(const engine::MeshGeometry& geometry, float maxSide,
                                 std::size_t maxTriangles);

// The index ranges of `chunks` (placed by `model`) that reach into `volume`,
// as [first, count) pairs in the mesh's order. Ranges fewer than `joinGap`
// indices apart are drawn as one: a software rasteriser pays more for a
// draw than for a few hundred triangles that fall outside the view.
struct IndexRange {
    std::uint32_t first = 0, count = 0;
};
void chunksInView(const std::vector<MeshChunk>& chunks, const glm::mat4& model,
                  const ViewVolume& volume, std::uint32_t joinGap, std::vector<IndexRange>& out);
// Adds a chunk to ranges in the mesh's order, joining it to the last range
// when at most `joinGap` indices lie between them.
void addChunkRange(std::vector<IndexRange>& ranges, const MeshChunk& chunk, std::uint32_t joinGap);

// A game-made mesh drawn once per instance: its geometry is uploaded once and
// kept while the geometry lives.
struct GeometryInstance {
    std::shared_ptr<const engine::MeshGeometry> geometry;
    TextureKind texture = TextureKind::Plain;
    MeshInstance instance;
    BoundingSphere bounds;
    const engine::MeshRenderer* source = nullptr;  // who asked for it
};

struct RenderList {
    std::array<std::vector<MeshInstance>, kBatchCount> opaque;
    // Beside each opaque instance, the renderer component it came from: the
    // same one from frame to frame, so a caller can tell what stood still.
    std::array<std::vector<const engine::MeshRenderer*>, kBatchCount> opaqueSources;
    std::array<std::vector<MeshInstance>, kBatchCount> transparent;  // colour alpha below 1
    std::vector<GeometryInstance> geometries;                        // opaque game-made meshes
    std::vector<GeometryInstance> transparentGeometries;
    CameraView camera;
    bool sunFromScene = false;                 // a directional Light gave the sun
    glm::vec3 sunDirection{0.0f, 1.0f, 0.0f};  // towards the sun
    glm::vec3 sunColour{1.0f};                 // the light's colour times its intensity
    int instanceCount = 0;
    // Texture kinds by texture name, kept across frames.
    std::unordered_map<std::string, TextureKind> textureKinds;
    // The box each game-made mesh fills, measured once while it lives.
    struct GeometryBox {
        std::weak_ptr<const engine::MeshGeometry> geometry;
        glm::vec3 centre{0.0f}, halfSize{0.0f};
    };
    std::unordered_map<const engine::MeshGeometry*, GeometryBox> geometryBoxes;
    // The mesh renderers, cameras and lights on active objects, in the
    // order a walk over the objects meets them, kept while the engine's
    // structure stays (each is still checked for being enabled).
    struct Drawer {
        const engine::GameObject* object = nullptr;
        const engine::Component* component = nullptr;
        enum class Kind : std::uint8_t { Mesh, Camera, Light } kind = Kind::Mesh;
    };
    std::vector<Drawer> drawers;
    std::uint64_t drawersEpoch = 0;  // the engine's structure epoch they were read at

    static int batchIndex(engine::MeshKind mesh, TextureKind texture) {
        return static_cast<int>(mesh) * kTextureKindCount + static_cast<int>(texture);
    }
    TextureKind textureKind(const std::string& name);
    const GeometryBox& geometryBox(const std::shared_ptr<const engine::MeshGeometry>& geometry);
    void clear();
};

// Every enabled MeshRenderer on an active object, children with their own
// world transforms; the first enabled Camera on an active object; the sun
// from the first enabled directional Light on an active object, else
// `fallbackSun` with sunFromScene false (the caller keeps its own colour).
void gatherRenderList(const engine::Engine& engine, glm::vec3 fallbackSun, RenderList& out);

// A view matrix for OpenGL from a camera world transform. The engine's
// cameras look along their +z with +y up (left-handed); OpenGL's eye looks
// down -z, so z is mirrored.
glm::mat4 viewMatrixFor(const glm::mat4& cameraWorld);

}  // namespace app
