#pragma once
// Unit meshes for the render data's mesh kinds, each scaled by the
// renderer's size at draw time:
//   Box       the cube [-0.5, 0.5]^3
//   Ramp      a wedge in that cube: the bottom face whole, the slope rising
//             from the bottom front edge (z = -0.5) to the top back edge
//             (z = +0.5), a vertical back face
//   Cylinder  radius 0.5 about the y axis, y in [-0.5, 0.5], capped
//   Sphere    radius 0.5
//   Plane     the square [-0.5, 0.5] in x and z at y = 0, facing up
// Triangles wind counter-clockwise about their outward normal.
//
// The round kinds (cylinder, sphere) come in coarser levels of detail for
// when they are small on screen: each level has fewer segments round, and
// `meshDetailFor` picks the coarsest one whose outline lies within a third of
// a pixel of the finest one's, so a far sphere costs a few dozen triangles
// instead of hundreds with no difference to see.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render.h"

namespace app {

inline constexpr int kMeshKindCount = 5;
// Levels of detail per kind: 0 the finest; the flat kinds have only that.
inline constexpr int kMeshDetailLevels = 4;

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
};

// `detail` 0 is the finest level, each next one coarser (the flat kinds
// ignore it).
MeshData makeUnitMesh(engine::MeshKind kind, int detail = 0);
// Segments round the axis of a round kind at a level of detail (0 for the
// flat kinds).
int meshSegments(engine::MeshKind kind, int detail);
// The coarsest level of detail of `kind` that draws a unit mesh scaled to
// `radiusPixels` on screen (its bounding radius) as the finest would, within
// a third of a pixel.
int meshDetailFor(engine::MeshKind kind, float radiusPixels);
// The radius round the axis of a round kind's unit mesh placed by `model`
// (its largest, if scaled unevenly), in the model's units: what
// `meshDetailFor` takes on screen. Not the bounding radius, which for a
// sphere is three times as large and for a pillar reaches its ends. 0 for
// the flat kinds.
float roundRadius(engine::MeshKind kind, const glm::mat4& model);

}  // namespace app
