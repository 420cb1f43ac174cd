#include "app/meshes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

namespace app {
namespace {

// A kind at a level of detail.
struct MeshCase {
    engine::MeshKind kind;
    int detail = 0;
};

class UnitMesh : public ::testing::TestWithParam<MeshCase> {};

TEST_P(UnitMesh, FacesWindOutwardWithinTheUnitCube) {
    const MeshData m = makeUnitMesh(GetParam().kind, GetParam().detail);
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
        if (GetParam().kind != engine::MeshKind::Plane) {
            EXPECT_GT(glm::dot(n, (a + b + c) / 3.0f - centre), 0.0f) << "triangle " << i / 3;
        }
    }
}

std::string meshName(const ::testing::TestParamInfo<MeshCase>& info) {
    static const char* const kNames[] = {"Box", "Ramp", "Cylinder", "Sphere", "Plane"};
    return kNames[static_cast<int>(info.param.kind)] + std::to_string(info.param.detail);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnitMesh,
    ::testing::Values(MeshCase{engine::MeshKind::Box}, MeshCase{engine::MeshKind::Ramp},
                      MeshCase{engine::MeshKind::Plane}, MeshCase{engine::MeshKind::Cylinder, 0},
                      MeshCase{engine::MeshKind::Cylinder, 1},
                      MeshCase{engine::MeshKind::Cylinder, 2},
                      MeshCase{engine::MeshKind::Cylinder, 3},
                      MeshCase{engine::MeshKind::Sphere, 0}, MeshCase{engine::MeshKind::Sphere, 1},
                      MeshCase{engine::MeshKind::Sphere, 2}, MeshCase{engine::MeshKind::Sphere, 3}),
    meshName);

// How far inside the round surface (radius 0.5) a mesh's faces dip at
// their worst, at a triangle's centre (a cylinder's flat caps left out).
float deepestDip(engine::MeshKind kind, int detail) {
    const MeshData m = makeUnitMesh(kind, detail);
    float dip = 0.0f;
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
        const glm::vec3 a = m.vertices[m.indices[i]].position;
        const glm::vec3 b = m.vertices[m.indices[i + 1]].position;
        const glm::vec3 c = m.vertices[m.indices[i + 2]].position;
        const glm::vec3 centre = (a + b + c) / 3.0f;
        if (kind == engine::MeshKind::Sphere)
            dip = std::max(dip, 0.5f - glm::length(centre));
        else if (std::abs(a.y - b.y) > 1e-4f || std::abs(b.y - c.y) > 1e-4f)
            dip = std::max(dip, 0.5f - glm::length(glm::vec2(centre.x, centre.z)));
    }
    return dip;
}

// The level chosen for a size on screen draws within a third of a pixel of
// the finest level's outline, and is the coarsest that does.
TEST(UnitMesh, TheDetailChosenForASizeOnScreenKeepsTheOutlineWithinAThirdOfAPixel) {
    for (engine::MeshKind kind : {engine::MeshKind::Cylinder, engine::MeshKind::Sphere})
        for (float radiusPixels :
             {0.5f, 2.0f, 4.0f, 6.0f, 9.0f, 12.0f, 17.0f, 25.0f, 80.0f, 900.0f}) {
            const int detail = meshDetailFor(kind, radiusPixels);
            ASSERT_GE(detail, 0);
            ASSERT_LT(detail, kMeshDetailLevels);
            // In pixels: the bounding radius on screen is the unit radius 0.5.
            const auto pixels = [&](int level) {
                return (deepestDip(kind, level) - deepestDip(kind, 0)) / 0.5f * radiusPixels;
            };
            EXPECT_LE(pixels(detail), 1.0f / 3.0f) << radiusPixels << " px, level " << detail;
            if (detail + 1 < kMeshDetailLevels) {
                EXPECT_GT(pixels(detail + 1), 1.0f / 3.0f)
                    << radiusPixels << " px: level " << detail + 1 << " would do";
            }
        }
    EXPECT_EQ(meshDetailFor(engine::MeshKind::Cylinder, 900.0f), 0);
    EXPECT_EQ(meshDetailFor(engine::MeshKind::Sphere, 1.0f), kMeshDetailLevels - 1);
    // Flat kinds and sizes that make no sense get the finest level.
    for (float radiusPixels : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f}) {
        EXPECT_EQ(meshDetailFor(engine::MeshKind::Box, radiusPixels), 0);
        EXPECT_EQ(meshDetailFor(engine::MeshKind::Plane, radiusPixels), 0);
    }
    EXPECT_EQ(meshDetailFor(engine::MeshKind::Sphere, 0.0f), 0);
    EXPECT_EQ(meshDetailFor(engine::MeshKind::Sphere, std::numeric_limits<float>::quiet_NaN()), 0);
    // Coarser levels are cheaper.
    for (int level = 1; level < kMeshDetailLevels; ++level)
        EXPECT_LT(makeUnitMesh(engine::MeshKind::Sphere, level).indices.size(),
                  makeUnitMesh(engine::MeshKind::Sphere, level - 1).indices.size());
}

TEST(UnitMesh, RoundRadiusIsTheOutlinesNotTheBounds) {
    // The level of detail follows the round outline alone: a tall pillar is
    // as thin on screen as its radius, and a sphere's radius is a third of
    // the bounding radius the view culls with.
    const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), 1.1f, glm::vec3(0.3f, 1.0f, 0.2f));
    const struct {
        engine::MeshKind kind;
        glm::mat4 model;
        float radius;
    } cases[] = {
        {engine::MeshKind::Sphere, glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), 1.0f},
        {engine::MeshKind::Sphere, glm::scale(turned, glm::vec3(1.0f, 4.0f, 2.0f)), 2.0f},
        {engine::MeshKind::Cylinder, glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 30.0f, 1.0f)),
         0.5f},
        {engine::MeshKind::Cylinder, glm::scale(turned, glm::vec3(0.6f, 8.0f, 3.0f)), 1.5f},
        {engine::MeshKind::Box, glm::scale(glm::mat4(1.0f), glm::vec3(5.0f)), 0.0f},
        {engine::MeshKind::Plane, glm::scale(glm::mat4(1.0f), glm::vec3(50.0f)), 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(roundRadius(c.kind, c.model), c.radius, 1e-5f)
            << static_cast<int>(c.kind) << " expected " << c.radius;
}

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
