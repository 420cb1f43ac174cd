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

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render.h"

namespace app {

inline constexpr int kMeshKindCount = 5;

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
};

MeshData makeUnitMesh(engine::MeshKind kind);

}  // namespace app
