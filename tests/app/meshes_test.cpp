#include "app/meshes.h"

#include <string>

#include <gtest/gtest.h>

namespace app {
namespace {

class UnitMesh : public ::testing::TestWithParam<engine::MeshKind> {};

TEST_P(UnitMesh, FacesWindOutwardWithinTheUnitCube) {
    const MeshData m = makeUnitMesh(GetParam());
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    glm::vec3 centre(0.0f);
    for (const MeshVertex& v : m.vertices) {
        for (int a = 0; a < 3; ++a) {
            EXPECT_GE(v.position[a], -0.5f - 1e-5f);
            EXPECT_LE(v.position[a], 0.5f + 1e-5f);
        }
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
        centre += v.position;
    }
    centre /= static_cast<float>(m.vertices.size());
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
        ASSERT_LT(m.indices[i + 2], m.vertices.size());
        const glm::vec3 a = m.vertices[m.indices[i]].position;
        const glm::vec3 b = m.vertices[m.indices[i + 1]].position;
        const glm::vec3 c = m.vertices[m.indices[i + 2]].position;
        const glm::vec3 n = glm::cross(b - a, c - a);
        // Counter-clockwise seen from outside: the winding normal agrees with
        // the stored normal and points away from the inside.
        EXPECT_GT(glm::dot(n, m.vertices[m.indices[i]].normal), 0.0f) << "triangle " << i / 3;
        if (GetParam() != engine::MeshKind::Plane) {
            EXPECT_GT(glm::dot(n, (a + b + c) / 3.0f - centre), 0.0f) << "triangle " << i / 3;
        }
    }
}

std::string meshName(const ::testing::TestParamInfo<engine::MeshKind>& info) {
    static const char* const kNames[] = {"Box", "Ramp", "Cylinder", "Sphere", "Plane"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnitMesh,
                         ::testing::Values(engine::MeshKind::Box, engine::MeshKind::Ramp,
                                           engine::MeshKind::Cylinder, engine::MeshKind::Sphere,
                                           engine::MeshKind::Plane),
                         meshName);

TEST(UnitMesh, RampRisesTowardsPlusZ) {
    const MeshData m = makeUnitMesh(engine::MeshKind::Ramp);
    for (const MeshVertex& v : m.vertices)
        if (v.position.y > 0.0f) {
            EXPECT_FLOAT_EQ(v.position.z, 0.5f);  // the high edge is at the back
        }
    bool slope = false;
    for (const MeshVertex& v : m.vertices)
        if (v.normal.y > 0.5f && v.normal.z < -0.5f)
            slope = true;  // faces up and forward-down the ramp
    EXPECT_TRUE(slope);
}

}  // namespace
}  // namespace app
