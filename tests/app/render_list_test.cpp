/*
 * Checks how gatherRenderList turns a scene into batches of mesh instances, a camera and a sun,
 * and how the culling helpers decide what a view draws. The fixture tests build objects in an
 * Engine, gather them into a RenderList and read back the batch for one mesh and texture. The
 * other tests need no engine: ViewVolume is tried on spheres, chunkMesh cuts a mesh into runs of
 * indices, and chunksInView turns the runs a view reaches into draw ranges, held to the same
 * joining rule that addChunkRange is tested for.
 */
#include "app/render_list.h"

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace app {
namespace {

class RenderListTest : public ::testing::Test {
  protected:
    engine::Engine engine;
    RenderList list;
    const glm::vec3 fallbackSun{0, 1, 0};

    // An empty texture name puts the instance in a Plain batch; "stripes" and "Arrows" are
    // expected in the Stripes and Arrows ones. The size belongs to the renderer, not the
    // transform, so it does not pass on to child objects.
    engine::MeshRenderer& renderer(engine::GameObject& o, engine::MeshKind kind, glm::vec3 size,
                                   const char* texture = "") {
        auto& mr = o.addComponent<engine::MeshRenderer>();
        mr.mesh = kind;
        mr.size = size;
        mr.material.texture = texture;
        return mr;
    }
    static engine::Light& addLight(engine::GameObject& o, engine::Color color,
                                   float intensity = 1.0f) {
        auto& light = o.addComponent<engine::Light>();
        light.color = color;
        light.intensity = intensity;
        return light;
    }
    // Batches lie in one flat array, and batchIndex gives the place of a mesh and texture pair.
    // The transparent batches use the same index, so a test can look for an instance in either
    // array.
    const std::vector<MeshInstance>& opaque(engine::MeshKind k, TextureKind t) const {
        return list.opaque[static_cast<std::size_t>(RenderList::batchIndex(k, t))];
    }
};

TEST_F(RenderListTest, ChildrenDrawWithTheirWorldTransforms) {
    auto& car = engine.createObject("Car");
    car.transform.setLocalPosition({10, 0, 0});
    car.transform.setEulerAngles({0, 90, 0});
    renderer(car, engine::MeshKind::Box, {2, 1, 4});
    auto& wheel = engine.createObject("Wheel", &car);
    wheel.transform.setLocalPosition({0, 0, 1.5f});
    renderer(wheel, engine::MeshKind::Cylinder, {0.6f, 0.3f, 0.6f}, "stripes");

    gatherRenderList(engine, fallbackSun, list);
    ASSERT_EQ(list.instanceCount, 2);
    const auto& wheels = opaque(engine::MeshKind::Cylinder, TextureKind::Stripes);
    ASSERT_EQ(wheels.size(), 1u);
    // The size is multiplied in on the right, so it scales the mesh in its own space before the
    // object's transform turns and places it. The car's size of 2 by 1 by 4 must not show up in
    // the wheel's matrix.
    const glm::mat4 expected =
        wheel.transform.worldMatrix() * glm::scale(glm::mat4(1.0f), glm::vec3(0.6f, 0.3f, 0.6f));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(wheels[0].model[c][r], expected[c][r], 1e-5f);
    // Turned 90 degrees about y, the wheel 1.5 m ahead of the car sits at +x.
    EXPECT_NEAR(wheels[0].model[3].x, 11.5f, 1e-4f);
    // The extent carries the size in the mesh's own axes: the car's quarter turn leaves x at 0.6
    // and does not swap it with z.
    EXPECT_NEAR(wheels[0].extent.x, 0.6f, 1e-5f);
    EXPECT_NEAR(wheels[0].extent.y, 0.3f, 1e-5f);
    EXPECT_EQ(opaque(engine::MeshKind::Box, TextureKind::Plain).size(), 1u);
}

TEST_F(RenderListTest, SkipsInactiveObjectsAndDisabledRenderers) {
    auto& hidden = engine.createObject("Hidden");
    renderer(hidden, engine::MeshKind::Box, {1, 1, 1});
    // This object is active itself and its renderer is enabled; only its parent's state, switched
    // off on the next line, keeps it out of the list.
    renderer(engine.createObject("Under Hidden", &hidden), engine::MeshKind::Box, {1, 1, 1});
    hidden.setActive(false);
    renderer(engine.createObject("Off"), engine::MeshKind::Box, {1, 1, 1}).setEnabled(false);
    renderer(engine.createObject("Shown"), engine::MeshKind::Sphere, {1, 1, 1});
    gatherRenderList(engine, fallbackSun, list);
    EXPECT_EQ(list.instanceCount, 1);
    EXPECT_EQ(opaque(engine::MeshKind::Sphere, TextureKind::Plain).size(), 1u);
}

// The list is gathered every frame into the same RenderList, which keeps
// what it read of the scene's objects between frames: every change to the
// scene shows in the next frame's list.
TEST_F(RenderListTest, EachFrameFollowsTheScenesChangesSinceTheLast) {
    // Before the change each scene draws one box, and its hidden sphere is left out, so the
    // starting point is one instance and no spheres. The sphere count tells which object is drawn
    // where the total alone would not.
    struct Case {
        const char* change;
        std::function<void(engine::Engine&, engine::GameObject& shown, engine::GameObject& hidden)>
            apply;
        int instances, spheres;  // in the next frame's list
    };
    const std::vector<Case> cases = {
        {"nothing", [](auto&, auto&, auto&) {}, 1, 0},
        {"shown", [](auto&, auto&, auto& hidden) { hidden.setActive(true); }, 2, 1},
        {"hidden", [](auto&, auto& shown, auto&) { shown.setActive(false); }, 0, 0},
        {"destroyed", [](auto& e, auto& shown, auto&) { e.destroy(shown); }, 0, 0},
        {"renderer added",
         [this](auto&, auto& shown, auto&) {
             // The object already has a box renderer, so this gives it a second one. Both must be
             // drawn, which makes two instances from one object.
             renderer(shown, engine::MeshKind::Sphere, {1, 1, 1});
         },
         2, 1},
        {"object added",
         [this](auto& e, auto&, auto&) {
             renderer(e.createObject("New"), engine::MeshKind::Sphere, {1, 1, 1});
         },
         2, 1},
        {"moved under a hidden parent",
         [](auto& e, auto& shown, auto& hidden) { e.setParent(shown, &hidden); }, 0, 0},
        {"switched off",
         [](auto&, auto& shown, auto&) {
             // The parameter is auto, so its type depends on the call, and the template keyword is
             // needed for the compiler to read the angle bracket as the start of template
             // arguments.
             shown.template getComponent<engine::MeshRenderer>()->setEnabled(false);
         },
         0, 0},
    };
    for (const Case& c : cases) {
        // Every case gets a new engine while the list stays the fixture's. Whatever the list kept
        // from the previous case's scene, whose engine is gone by now, must not leak into this
        // one, even if the new engine sits at the same address.
        engine::Engine e;
        auto& shown = e.createObject("Shown");
        renderer(shown, engine::MeshKind::Box, {1, 1, 1});
        auto& hidden = e.createObject("Hidden");
        renderer(hidden, engine::MeshKind::Sphere, {1, 1, 1});
        hidden.setActive(false);
        gatherRenderList(e, fallbackSun, list);
        // This first gather gives the list something to remember; without it the second would
        // start fresh and could not show a stale entry.
        ASSERT_EQ(list.instanceCount, 1) << c.change;
        c.apply(e, shown, hidden);
        gatherRenderList(e, fallbackSun, list);
        EXPECT_EQ(list.instanceCount, c.instances) << c.change;
        EXPECT_EQ(opaque(engine::MeshKind::Sphere, TextureKind::Plain).size(),
                  static_cast<std::size_t>(c.spheres))
            << c.change;
    }
}

TEST_F(RenderListTest, SeeThroughMaterialsAndScrolledOffsets) {
    auto& glass = renderer(engine.createObject("Glass"), engine::MeshKind::Box, {1, 1, 1});
    // An alpha below one is what moves the box from the opaque batches to the transparent ones; it
    // keeps its mesh and texture index there.
    glass.material.color = {0.5f, 0.8f, 1.0f, 0.4f};
    auto& boost =
        renderer(engine.createObject("Boost"), engine::MeshKind::Plane, {4, 1, 8}, "Arrows");
    boost.material.textureOffset = {2.25f, -0.5f};
    gatherRenderList(engine, fallbackSun, list);
    const auto& seeThrough = list.transparent[static_cast<std::size_t>(
        RenderList::batchIndex(engine::MeshKind::Box, TextureKind::Plain))];
    ASSERT_EQ(seeThrough.size(), 1u);
    EXPECT_FLOAT_EQ(seeThrough[0].colour.a, 0.4f);
    const auto& arrows = opaque(engine::MeshKind::Plane, TextureKind::Arrows);
    ASSERT_EQ(arrows.size(), 1u);
    // Offsets come back as their fractional part, counted up from the whole number below: 2.25 - 2
    // = 0.25, and -0.5 - (-1) = 0.5. A negative offset therefore ends up between 0 and 1 as well.
    EXPECT_NEAR(arrows[0].textureOffset.x, 0.25f, 1e-5f);
    EXPECT_NEAR(arrows[0].textureOffset.y, 0.5f, 1e-5f);
}

// The cameras that must be passed over are created first, and one that would qualify comes last.
// Only a search that takes the first usable camera in order of creation ends with a field of view
// of 45 and not 90.
TEST_F(RenderListTest, TheFirstActiveEnabledCameraIsUsed) {
    auto& off = engine.createObject("Off Camera");
    off.addComponent<engine::Camera>().setEnabled(false);
    auto& inactive = engine.createObject("Inactive Camera");
    inactive.addComponent<engine::Camera>();
    inactive.setActive(false);
    auto& main = engine.createObject("Main Camera");
    main.transform.setLocalPosition({1, 2, 3});
    auto& cam = main.addComponent<engine::Camera>();
    cam.fieldOfView = 45;
    cam.farClipPlane = 250;
    engine.createObject("Second Camera").addComponent<engine::Camera>().fieldOfView = 90;

    gatherRenderList(engine, fallbackSun, list);
    ASSERT_TRUE(list.camera.found);
    EXPECT_FLOAT_EQ(list.camera.fieldOfView, 45);
    EXPECT_FLOAT_EQ(list.camera.farClip, 250);
    EXPECT_EQ(list.camera.position(), glm::vec3(1, 2, 3));

    // The list still holds the camera found above, so gathering an empty scene into it shows that
    // the flag is cleared each time and not merely set on success.
    engine::Engine empty;
    gatherRenderList(empty, fallbackSun, list);
    EXPECT_FALSE(list.camera.found);
}

TEST_F(RenderListTest, TheFirstActiveEnabledDirectionalLightIsTheSun) {
    // Lights that must not count, made before the one that does.
    const engine::Color red{1, 0, 0, 1};
    addLight(engine.createObject("Switched Off"), red).setEnabled(false);
    auto& hidden = engine.createObject("Hidden");
    addLight(hidden, red);
    hidden.setActive(false);
    auto& hiddenParent = engine.createObject("Hidden Parent");
    addLight(engine.createObject("Under Hidden", &hiddenParent), red);
    hiddenParent.setActive(false);

    // The sun under a turned parent: its world forward is what counts.
    auto& level = engine.createObject("Level");
    level.transform.setEulerAngles({0, 90, 0});
    auto& sun = engine.createObject("Sun", &level);
    // The pitch of 50 degrees and the yaw of 30 are local. The parent's yaw of 90 comes on top,
    // which makes the 120 degrees used below; reading only the local rotation would give a wrong
    // azimuth.
    sun.transform.setLocalRotation(glm::quat(glm::radians(glm::vec3(50, 30, 0))));
    addLight(sun, {1.0f, 0.8f, 0.6f, 1.0f}, 1.5f);
    addLight(engine.createObject("Second Sun"), {0, 0, 1, 1});

    gatherRenderList(engine, fallbackSun, list);
    ASSERT_TRUE(list.sunFromScene);
    // Pitched 50 degrees down and turned 30 + 90 about y, it shines away
    // from a sun 50 degrees up at azimuth 120 + 180.
    const float el = glm::radians(50.0f), az = glm::radians(120.0f);
    // The light's forward is (cos el sin az, -sin el, cos el cos az), and the direction towards
    // the sun is its opposite. For 50 and 120 degrees that comes to about (-0.557, 0.766, 0.321).
    const glm::vec3 towards{-std::cos(el) * std::sin(az), std::sin(el),
                            -std::cos(el) * std::cos(az)};
    EXPECT_NEAR(list.sunDirection.x, towards.x, 1e-5f);
    EXPECT_NEAR(list.sunDirection.y, towards.y, 1e-5f);
    EXPECT_NEAR(list.sunDirection.z, towards.z, 1e-5f);
    // The colour is multiplied by the intensity of 1.5 and not clamped at one: 1.0, 0.8 and 0.6
    // become 1.5, 1.2 and 0.9. The red lights passed over above would leave green and blue at
    // zero.
    EXPECT_NEAR(list.sunColour.r, 1.5f, 1e-5f);
    EXPECT_NEAR(list.sunColour.g, 1.2f, 1e-5f);
    EXPECT_NEAR(list.sunColour.b, 0.9f, 1e-5f);
}

TEST_F(RenderListTest, WithoutALightTheFallbackSunStays) {
    // Named like a light and pitched like a sun, but carrying no Light.
    auto& lamp = engine.createObject("DirectionalLight");
    lamp.transform.setEulerAngles({50, 30, 0});
    gatherRenderList(engine, fallbackSun, list);
    EXPECT_FALSE(list.sunFromScene);
    // Compared exactly, since the fallback must be handed through as it is and not rebuilt from
    // the lamp's rotation.
    EXPECT_EQ(list.sunDirection, fallbackSun);

    auto& light = addLight(lamp, {0.5f, 0.5f, 0.5f, 1.0f});
    gatherRenderList(engine, fallbackSun, list);
    EXPECT_TRUE(list.sunFromScene);

    // The list is reused frame to frame: a light switched off leaves no sun.
    light.setEnabled(false);
    gatherRenderList(engine, fallbackSun, list);
    EXPECT_FALSE(list.sunFromScene);
    EXPECT_EQ(list.sunDirection, fallbackSun);
}

// What lies wholly outside a view is left out; anything reaching into it,
// however little, is kept. A camera at the origin looking down -z with a
// 90-degree view, 1 to 100 m; and the sun's box, 10 m each way.
TEST(ViewVolume, KeepsWhatReachesIntoTheViewAndNothingWhollyOutside) {
    // With 90 degrees and a square picture the side planes are x = z and x = -z. A sphere at (-23,
    // 0, -20) is (23 - 20) / √2, about 2.1 m, outside the left one, so a radius of 3 reaches in.
    // At x = -30 the distance is about 7.1 m, too far for a radius of 5.
    const glm::mat4 perspective = glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 100.0f);
    // The box also looks down -z, from 0 to -50. A centre at x = 12 is 2 m past the side and out
    // of reach for a radius of 1.5; at x = 11 it is 1 m past and overlaps.
    const glm::mat4 box = glm::ortho(-10.0f, 10.0f, -10.0f, 10.0f, 0.0f, 50.0f);
    struct Case {
        const char* what;
        const glm::mat4* viewProj;
        BoundingSphere sphere;
        bool kept;
    };
    for (const Case& c : {
             Case{"straight ahead", &perspective, {{0, 0, -50}, 1}, true},
             Case{"behind the camera", &perspective, {{0, 0, 5}, 1}, false},
             Case{"big enough to reach from behind", &perspective, {{0, 0, 5}, 6.5f}, true},
             Case{"beyond the far plane", &perspective, {{0, 0, -102}, 1}, false},
             Case{"just over the far plane", &perspective, {{0, 0, -100.5f}, 1}, true},
             Case{"off to the left", &perspective, {{-30, 0, -20}, 5}, false},
             Case{"touching the left edge", &perspective, {{-23, 0, -20}, 3}, true},
             Case{"inside the sun's box", &box, {{9, -9, -25}, 0.5f}, true},
             Case{"beside the sun's box", &box, {{12, 0, -25}, 1.5f}, false},
             Case{"overlapping its side", &box, {{11, 0, -25}, 1.5f}, true},
         }) {
        EXPECT_EQ(ViewVolume(*c.viewProj).touches(c.sphere), c.kept) << c.what;
    }
}

// The sphere holds every corner of a placed, scaled and turned unit box.
TEST(ViewVolume, BoundsHoldTheWholePlacedMesh) {
    // The calls multiply on the right, so a point is scaled first, then turned, then moved. The
    // uneven scale matters: the radius has to allow for the axis stretched by 9, not just the one
    // stretched by 4.
    glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(5, -2, 7));
    model = glm::rotate(model, 0.7f, glm::normalize(glm::vec3(1, 2, 3)));
    model = glm::scale(model, glm::vec3(4, 0.5f, 9));
    for (const glm::vec3 half : {glm::vec3(0.5f), glm::vec3(2, 1, 3)}) {
        // A centre away from the origin makes sure it goes through the matrix too, and is not
        // taken to be where the object stands.
        const glm::vec3 centre(1, -1, 0.5f);
        const BoundingSphere s = boundsOf(model, centre, half);
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of the corner number pick the side on x, y and z: corner 5, binary
            // 101, is (+1, -1, +1). Zero to seven visits all eight corners.
            const glm::vec3 sign((corner & 1) ? 1 : -1, (corner & 2) ? 1 : -1,
                                 (corner & 4) ? 1 : -1);
            const glm::vec3 p(model * glm::vec4(centre + sign * half, 1.0f));
            EXPECT_LE(glm::length(p - s.centre), s.radius + 1e-4f) << corner;
        }
    }
}

// A road swept as the track sweeps its pieces: strip after strip, each the
// whole length, a ring of `across` points every metre along a gentle curve.
engine::MeshGeometry sweptRoad(int metres, int across, int strips) {
    engine::MeshGeometry g;
    for (int s = 0; s < strips; ++s) {
        // Indices count from the start of the whole mesh, so each strip has to add the number of
        // vertices laid down before it.
        const auto base = static_cast<std::uint32_t>(g.vertices.size());
        for (int k = 0; k <= metres; ++k) {
            // One step turns by 0.004 radians, and 250 * 0.004 = 1 m of arc, which is how ring k
            // comes to lie k metres along the centre line.
            const float a = static_cast<float>(k) * 0.004f;  // radians: a 250 m radius
            const glm::vec3 centre(250.0f * (1.0f - std::cos(a)), 0.0f, 250.0f * std::sin(a));
            const glm::vec3 right(std::cos(a), 0.0f, -std::sin(a));
            for (int j = 0; j < across; ++j)
                g.vertices.push_back({centre + right * (static_cast<float>(j) * 2.0f - 6.0f) +
                                          glm::vec3(0, -0.5f * static_cast<float>(s), 0),
                                      {0, 1, 0},
                                      {0, 0}});
        }
        const auto n = static_cast<std::uint32_t>(across);
        for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(metres); ++k)
            for (std::uint32_t j = 0; j + 1 < n; ++j) {
                // Here a is a point on this ring and c the one at the same place on the next. With
                // seven across, k = 1 and j = 2 in the first strip, a is 9 and c is 16, giving
                // triangles (9, 16, 10) and (10, 16, 17).
                const std::uint32_t a = base + k * n + j, c = a + n;
                for (std::uint32_t i : {a, c, a + 1, a + 1, c, c + 1})
                    g.indices.push_back(i);
            }
    }
    return g;
}

// The chunks together hold every triangle once, in the mesh's order; each
// chunk's box holds its vertices and keeps within the size asked for,
// unless one triangle alone is bigger.
TEST(MeshChunks, EveryTriangleOnceInOrderEachWithinItsBox) {
    engine::MeshGeometry bigTriangle;
    bigTriangle.vertices = {{{0, 0, 0}, {0, 1, 0}, {0, 0}},
                            {{50, 0, 0}, {0, 1, 0}, {0, 0}},
                            {{0, 0, 40}, {0, 1, 0}, {0, 0}},
                            {{1, 0, 0}, {0, 1, 0}, {0, 0}}};
    // The first and last triangles span only 1 m, the middle one 50 by 40. The small ones would
    // fit in one chunk, but the mesh's order must hold, so the big one between them forces three.
    bigTriangle.indices = {3, 0, 3, 0, 1, 2, 3, 3, 0};
    engine::MeshGeometry dense;  // a thousand slivers within a metre
    for (int i = 0; i < 1000; ++i) {
        const float x = static_cast<float>(i) * 0.001f;
        const auto b = static_cast<std::uint32_t>(dense.vertices.size());
        dense.vertices.push_back({{x, 0, 0}, {0, 1, 0}, {0, 0}});
        dense.vertices.push_back({{x, 0, 0.5f}, {0, 1, 0}, {0, 0}});
        dense.vertices.push_back({{x + 0.001f, 0, 0}, {0, 1, 0}, {0, 0}});
        dense.indices.insert(dense.indices.end(), {b, b + 1, b + 2});
    }
    struct Case {
        const char* what;
        engine::MeshGeometry mesh;
        float side;
        std::size_t maxTriangles;
        std::size_t atLeast, atMost;  // chunks
    };
    for (const Case& c : {
             // A strip is 300 m long and a box at most 24 m a side, so each strip takes at least
             // twelve chunks. At twelve triangles a metre, the limit of 512 would only cut about
             // every 42 m, so it is the size that decides here. The slivers are the reverse case:
             // all fit within a metre, and 1000 triangles at 256 a chunk make four.
             Case{"a 300 m road of three strips", sweptRoad(300, 7, 3), 24.0f, 512, 3 * 12, 3 * 30},
             Case{"a triangle bigger than a chunk", bigTriangle, 12.0f, 512, 3, 3},
             Case{"many triangles in little room", dense, 12.0f, 256, 4, 4},
             Case{"no triangles", engine::MeshGeometry{}, 12.0f, 512, 0, 0},
         }) {
        const std::vector<MeshChunk> chunks = chunkMesh(c.mesh, c.side, c.maxTriangles);
        EXPECT_GE(chunks.size(), c.atLeast) << c.what;
        EXPECT_LE(chunks.size(), c.atMost) << c.what;
        // Each chunk must start where the one before ended, and the sum must reach the index count
        // at the end. Together these rule out gaps, overlaps and reordering without tracking
        // single triangles.
        std::uint32_t next = 0;
        for (const MeshChunk& chunk : chunks) {
            ASSERT_EQ(chunk.first, next) << c.what;
            ASSERT_GT(chunk.count, 0u) << c.what;
            ASSERT_EQ(chunk.count % 3, 0u) << c.what;
            EXPECT_LE(chunk.count / 3, c.maxTriangles) << c.what;
            next += chunk.count;
            glm::vec3 lo(1e30f), hi(-1e30f);
            for (std::uint32_t i = chunk.first; i < chunk.first + chunk.count; ++i) {
                const glm::vec3 p = c.mesh.vertices[c.mesh.indices[i]].position;
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
                EXPECT_TRUE(glm::all(
                    glm::lessThanEqual(glm::abs(p - chunk.centre), chunk.halfSize + 1e-4f)))
                    << c.what << ": index " << i;
            }
            // Three indices are one triangle, which cannot be split and may be larger than the
            // side asked for; any chunk with more has to keep to it.
            if (chunk.count > 3) {
                EXPECT_TRUE(glm::all(glm::lessThanEqual(hi - lo, glm::vec3(c.side))))
                    << c.what << ": chunk at " << chunk.first;
            }
        }
        EXPECT_EQ(next, c.mesh.indices.size()) << c.what;
    }
}

// A view that sees a long road in part gets ranges that hold every
// triangle reaching into it, and far fewer than the whole road; the ranges
// keep the mesh's order, and those no further apart than the gap asked
// for (neighbours at least) are one range.
TEST(MeshChunks, AViewDrawsEveryTriangleReachingIntoIt) {
    const engine::MeshGeometry road = sweptRoad(400, 7, 2);
    const std::vector<MeshChunk> chunks = chunkMesh(road, 24.0f, 512);
    glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(30, 2, -40));
    model = glm::rotate(model, 0.6f, glm::vec3(0, 1, 0));
    model = glm::scale(model, glm::vec3(1.5f, 1.0f, 1.0f));
    struct Case {
        const char* what;
        glm::vec3 eye, target;
        float farClip;
        bool seesAll;
    };
    // Each ring has seven points and point 3 is at 3 * 2 - 6 = 0, the centre line. So this is the
    // middle of ring 200, halfway along the first strip, placed in the world by the same matrix as
    // the road.
    const glm::vec3 middle(model * glm::vec4(road.vertices[200 * 7 + 3].position, 1.0f));
    const glm::vec3 start(model * glm::vec4(road.vertices[3].position, 1.0f));
    for (const Case& c : {
             Case{"down on the middle", middle + glm::vec3(0, 5, -10), middle, 150.0f, false},
             Case{"from the start, along it", start + glm::vec3(0, 2, -3),
                  start + glm::vec3(10, 0, 60), 150.0f, false},
             Case{"from far above", middle + glm::vec3(0, 600, 1), middle, 1000.0f, true},
             Case{"looking away", middle + glm::vec3(0, 300, 0), middle + glm::vec3(0, 400, 0),
                  1000.0f, false},
         })
        for (const std::uint32_t gap : {0u, 3u * 512u}) {
            // The up vector is +z because some of these views look straight up or nearly straight
            // down, and lookAt breaks down when up runs along the line of sight. The wider of the
            // two gaps tried equals the indices of one full chunk.
            const glm::mat4 viewProj =
                glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, c.farClip) *
                glm::lookAt(c.eye, c.target, glm::vec3(0, 0, 1));
            std::vector<IndexRange> ranges;
            chunksInView(chunks, model, ViewVolume(viewProj), gap, ranges);
            std::vector<bool> drawn(road.indices.size() / 3, false);
            std::size_t count = 0;
            for (std::size_t k = 0; k < ranges.size(); ++k) {
                // A gap no wider than allowed should have been joined, so what remains must be
                // strictly wider. With a gap of 0 this still forbids two ranges that touch.
                if (k > 0) {
                    EXPECT_GT(ranges[k].first, ranges[k - 1].first + ranges[k - 1].count + gap)
                        << c.what << ", gap " << gap;
                }
                for (std::uint32_t i = ranges[k].first; i < ranges[k].first + ranges[k].count;
                     i += 3)
                    drawn[i / 3] = true;
                count += ranges[k].count;
            }
            std::size_t inView = 0;
            for (std::size_t t = 0; t < drawn.size(); ++t) {
                bool seen = false;
                for (std::size_t k = 0; k < 3; ++k) {
                    const glm::vec4 clip =
                        viewProj * model *
                        glm::vec4(road.vertices[road.indices[t * 3 + k]].position, 1.0f);
                    // A point is in view when x, y and z all lie within plus and minus w. The test
                    // on w comes first to drop points behind the eye.
                    seen = seen || (clip.w > 0 && std::abs(clip.x) <= clip.w &&
                                    std::abs(clip.y) <= clip.w && std::abs(clip.z) <= clip.w);
                }
                inView += seen ? 1 : 0;
                // The check runs one way only. Chunks are drawn whole, and joined ranges take in
                // the triangles between them, so drawing some that no view reaches is expected;
                // leaving out one with a corner in view is not.
                EXPECT_TRUE(!seen || drawn[t]) << c.what << ", gap " << gap << ": triangle " << t;
            }
            if (c.seesAll) {
                // From 600 m up, the 60-degree view reaches about 346 m (600 * tan 30) from the
                // middle even in its narrower direction, so the whole 400 m road fits and nothing
                // may be left out.
                EXPECT_EQ(count, road.indices.size()) << c.what;
            } else {
                EXPECT_LT(count, road.indices.size() / 2) << c.what;
            }
            EXPECT_EQ(inView == 0, ranges.empty()) << c.what;
        }
}

// Chunks added in the mesh's order join the last range across a gap of at
// most the one asked for; a wider gap, or no gap allowed, starts a new one.
TEST(MeshChunks, RangesJoinAcrossGapsNoWiderThanAsked) {
    struct Case {
        const char* what;
        std::uint32_t gap, joinGap;
        std::size_t ranges;
    };
    for (const Case& c : {
             Case{"neighbours", 0, 0, 1},
             Case{"a gap with none allowed", 3, 0, 2},
             Case{"a gap as wide as allowed", 1536, 1536, 1},
             Case{"one triangle wider", 1539, 1536, 2},
         }) {
        std::vector<IndexRange> ranges;
        addChunkRange(ranges, {300, 600}, c.joinGap);
        // The first chunk ends at 300 + 600 = 900, so the second starts exactly the gap later.
        // Gaps are counted in indices, three to a triangle, which makes 1539 one triangle more
        // than 1536.
        addChunkRange(ranges, {900 + c.gap, 300}, c.joinGap);
        ASSERT_EQ(ranges.size(), c.ranges) << c.what;
        EXPECT_EQ(ranges.front().first, 300u) << c.what;
        // Joined or not, the last range ends where the second chunk does. A joined one covers the
        // gap too: with 1536 it runs from 300 to 2736.
        EXPECT_EQ(ranges.back().first + ranges.back().count, 1200 + c.gap) << c.what;
    }
}

TEST(ViewMatrix, CamerasLookAlongTheirPlusZ) {
    glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0));
    const glm::mat4 view = viewMatrixFor(world);
    const glm::vec4 ahead = view * glm::vec4(0, 1, 10, 1);
    EXPECT_NEAR(ahead.z, -10.0f, 1e-5f);  // in front of an OpenGL eye
    // A half turn about y would also bring +z in front of the eye, but it would send x = 3 to -3.
    // Keeping x positive rules that out as the way the view is made.
    const glm::vec4 right = view * glm::vec4(3, 1, 10, 1);
    EXPECT_GT(right.x, 0.0f);  // and still on the right
    // A scaled camera object does not squash the view.
    world = glm::scale(world, glm::vec3(4.0f));
    // The plain inverse of the scaled matrix would shrink the distance to 10 / 4 = 2.5, so the
    // scale has to be taken out before inverting or cancelled some other way.
    EXPECT_NEAR((viewMatrixFor(world) * glm::vec4(0, 1, 10, 1)).z, -10.0f, 1e-4f);
}

}  // namespace
}  // namespace app
