/*
 * Builds a level's surroundings out of plain coloured meshes placed around its finished track.
 * buildScenery gathers the engine, parent object, level, track and one random generator into a
 * World, which the builders below then share and fill in turn. The generator is seeded from the
 * level number, so a level looks the same each time it is built, but a draw added in one builder
 * shifts what later ones get. Builders that scatter objects ask World::spot for a place clear of
 * the road. Those that follow the road read samples and frames from the track by distance.
 */
#include "scenes/scenery.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include <glm/gtc/constants.hpp>

#include "engine/physics/colliders.h"
#include "engine/render.h"
#include "scenes/scene_behaviours.h"
#include "scenes/widgets.h"

namespace scenes {

namespace {

using engine::GameObject;
using engine::MeshKind;

constexpr float kPillarSpacing = 30.0f;  // m along the track
// Used twice by World::spot: as the least sideways offset it draws, and as the limit for rejecting
// a point too near another stretch. Measured from the centreline.
constexpr float kClearance = 22.0f;      // m kept free either side of the road

engine::Color rgb(float r, float g, float b) {
    return {r, g, b, 1.0f};
}

// `at` is the middle of the mesh in the parent's frame, so callers lift things by half their
// height to stand them on a surface. The size goes to the renderer and not to the transform, and
// no collider is added: a caller wanting a solid prop adds one to the returned object and gives it
// the size again.
GameObject& prop(engine::Engine& e, GameObject& parent, const std::string& name, MeshKind kind,
                 const glm::vec3& at, const glm::vec3& size, const engine::Color& color,
                 const std::string& texture = "", float yawDegrees = 0.0f) {
    GameObject& o = node(e, name, &parent);
    o.transform.setLocalPosition(at);
    if (yawDegrees != 0.0f)
        o.transform.setLocalRotation(glm::angleAxis(glm::radians(yawDegrees), glm::vec3(0, 1, 0)));
    auto& r = o.addComponent<engine::MeshRenderer>();
    r.mesh = kind;
    r.size = size;
    r.material.name = name;
    r.material.color = color;
    r.material.texture = texture;
    return o;
}

// Nearest horizontal distance from `p` to the centreline.
float distanceToRoad(const TrackShape& t, const glm::vec3& p) {
    float best = 1e30f;
    // Every second sample is enough: they lie about 2 m apart at most, so a point 22 m off the
    // road reads as 22.09 m at worst. Squares are compared and the root taken once. Height is
    // ignored, so a road passing high overhead counts as near.
    for (std::size_t i = 0; i < t.samples.size(); i += 2) {
        const glm::vec3 d = t.samples[i].frame.position - p;
        best = std::min(best, d.x * d.x + d.z * d.z);
    }
    return std::sqrt(best);
}

// Filled by position in buildScenery, so the order of the fields matters. It holds references and
// lives for that one call.
struct World {
    engine::Engine& e;
    GameObject& root;
    const LevelData& level;
    const TrackShape& track;
    float ground;
    glm::vec3 centre;
    float reach;  // half the track's extent
    std::mt19937 random;

    float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); }

    // A point beside the track, off the road, within `far` metres of it.
    bool spot(float far, glm::vec3& out) {
        // A track that winds back on itself can refuse many points, so the search gives up after
        // 12 tries. It then returns false with `out` untouched, and callers skip that object.
        for (int tries = 0; tries < 12; ++tries) {
            // Needs at least one sample, or size() - 1 would wrap; buildScenery returns early
            // without any. With 101 samples a draw of 0.57 picks index 57.
            const TrackSample& s = track.samples[static_cast<std::size_t>(
                uniform(0.0f, 1.0f) * static_cast<float>(track.samples.size() - 1))];
            const float side = uniform(0.0f, 1.0f) < 0.5f ? -1.0f : 1.0f;
            // The right axis is flattened to stay horizontal on banked road. The tiny vector added
            // keeps normalize from dividing by zero where that axis points straight up or down.
            glm::vec3 p = s.frame.position +
                          glm::normalize(glm::vec3(s.frame.right().x, 0.0f, s.frame.right().z) +
                                         glm::vec3(1e-4f)) *
                              (side * uniform(kClearance, far));
            p.y = ground;
            // Being clear of the chosen sample is not enough: a bend or a later piece may run
            // through the same place, so the whole road is checked.
            if (distanceToRoad(track, p) >= kClearance) {
                out = p;
                return true;
            }
        }
        return false;
    }
};

void ground(World& w) {
    const SceneryData& s = w.level.scenery;
    const char* texture = s.style == SceneryStyle::City ? "asphalt" : "grass";
    // The plane reaches 2000 m from the centre. Hills stand up to reach + 950 m out and are up to
    // 240 m in half-width, so they stay on it while reach is under about 810 m.
    prop(w.e, w.root, "Ground", MeshKind::Plane, {w.centre.x, w.ground, w.centre.z},
         {4000.0f, 1.0f, 4000.0f}, s.ground, texture);
}

// A ring of hills (or mountains) on the horizon.
void horizon(World& w) {
    GameObject& hills = node(w.e, "Horizon", &w.root);
    const bool mountains = w.level.scenery.style == SceneryStyle::Rocks;
    const int count = 22;
    for (int i = 0; i < count; ++i) {
        // Each hill has a slot of 360/22, about 16.4 degrees, and moves at most 0.6 of it.
        // Neighbours therefore keep their order and stand roughly 6.5 to 26 degrees apart.
        const float a = glm::two_pi<float>() * (static_cast<float>(i) + w.uniform(0.0f, 0.6f)) /
                        static_cast<float>(count);
        const float r = w.reach + w.uniform(650.0f, 950.0f);
        const float h = mountains ? w.uniform(180.0f, 380.0f) : w.uniform(60.0f, 170.0f);
        const float wide = w.uniform(260.0f, 480.0f);
        const glm::vec3 at{w.centre.x + r * std::sin(a), w.ground, w.centre.z + r * std::cos(a)};
        const engine::Color& g = w.level.scenery.ground;
        const engine::Color c =
            mountains ? rgb(0.42f, 0.4f, 0.44f) : rgb(g.r * 0.8f, g.g * 0.85f, g.b * 0.8f);
        // The sphere is centred at ground level and made 2h tall, so its lower half is buried and
        // h is the height seen.
        prop(w.e, hills, "Hill_" + std::to_string(i), MeshKind::Sphere, at, {wide, h * 2.0f, wide},
             c);
        // The cap spans 0.53h to 1.03h, mostly inside the mountain, so just its top shows around
        // the summit.
        if (mountains && i % 2 == 0)  // snow caps
            prop(w.e, hills, "Cap_" + std::to_string(i), MeshKind::Sphere,
                 at + glm::vec3(0.0f, h * 0.78f, 0.0f), {wide * 0.35f, h * 0.5f, wide * 0.35f},
                 rgb(0.95f, 0.96f, 1.0f));
    }
}

// Columns from under the road down to the ground.
void pillars(World& w) {
    GameObject& group = node(w.e, "Pillars", &w.root);
    int n = 0;
    for (float d = 10.0f; d < w.track.length; d += kPillarSpacing) {
        const TrackSample& s = w.track.sampleAt(d);
        // No pillar under a jump's gap, nor where the road tilts more than about 32 degrees, as in
        // a loop, where a column could cut through the road below.
        if (!s.road || s.frame.up.y < 0.85f)
            continue;
        // 0.6 m is the slab thickness in track.cpp, so the column ends at the road's underside;
        // change the two together.
        const glm::vec3 top = w.track.frameAt(d).position - glm::vec3(0.0f, 0.6f, 0.0f);
        const float h = top.y - w.ground;
        if (h < 1.0f)
            continue;
        // n counts pillars made, so the names run without gaps where places were skipped.
        prop(w.e, group, "Pillar_" + std::to_string(n++), MeshKind::Cylinder,
             {top.x, w.ground + h * 0.5f, top.z}, {2.2f, h, 2.2f}, rgb(0.62f, 0.62f, 0.66f));
    }
}

void cityBlocks(World& w, int count) {
    GameObject& group = node(w.e, "City", &w.root);
    for (int i = 0; i < count; ++i) {
        glm::vec3 p;
        // A failed spot still uses up its number, so `count` is an upper limit and the names may
        // have gaps.
        if (!w.spot(260.0f, p))
            continue;
        const float h = w.uniform(18.0f, 110.0f), side = w.uniform(14.0f, 30.0f);
        const float shade = w.uniform(0.45f, 0.8f);
        const glm::vec3 size{side, h, side * w.uniform(0.8f, 1.4f)};
        const engine::Color tint =
            rgb(shade, shade * w.uniform(0.92f, 1.0f), shade * w.uniform(0.95f, 1.08f));
        // Drawn once and given to both block and roof, which would otherwise not line up.
        const float yaw = w.uniform(0.0f, 90.0f);
        prop(w.e, group, "Block_" + std::to_string(i), MeshKind::Box, p + glm::vec3(0, h * 0.5f, 0),
             size, tint, "facade", yaw);
        // A flat roof with a low parapet: the facade's windows stay on the walls.
        prop(w.e, group, "Roof_" + std::to_string(i), MeshKind::Box, p + glm::vec3(0, h + 0.1f, 0),
             {size.x + 0.4f, 0.8f, size.z + 0.4f}, rgb(shade * 0.55f, shade * 0.55f, shade * 0.6f),
             "", yaw);
    }
}

void rocks(World& w, int count) {
    GameObject& group = node(w.e, "Rocks", &w.root);
    const bool desert = w.level.scenery.style == SceneryStyle::Desert;
    for (int i = 0; i < count; ++i) {
        glm::vec3 p;
        if (!w.spot(300.0f, p))
            continue;
        const float s = w.uniform(6.0f, 28.0f);
        const engine::Color c = desert ? rgb(0.78f, 0.56f, 0.36f) : rgb(0.5f, 0.48f, 0.46f);
        // The centre is 0.3s up and the height 0.6s to 1.4s, so no rock floats: with s = 10, the
        // base lies between ground level and 4 m below it.
        prop(w.e, group, "Rock_" + std::to_string(i), i % 3 == 0 ? MeshKind::Box : MeshKind::Sphere,
             p + glm::vec3(0, s * 0.3f, 0),
             {s, s * w.uniform(0.6f, 1.4f), s * w.uniform(0.7f, 1.2f)}, c, "",
             w.uniform(0.0f, 90.0f));
    }
}

void trees(World& w, int count) {
    GameObject& group = node(w.e, "Trees", &w.root);
    for (int i = 0; i < count; ++i) {
        glm::vec3 p;
        if (!w.spot(200.0f, p))
            continue;
        const float h = w.uniform(7.0f, 14.0f);
        GameObject& tree = node(w.e, "Tree_" + std::to_string(i), &group);
        tree.transform.setLocalPosition(p);
        // h is the whole tree's height. For h = 10 the trunk runs from 0 to 5 m and the crown from
        // 3 to 10 m, hiding the trunk's top.
        prop(w.e, tree, "Trunk", MeshKind::Cylinder, {0, h * 0.25f, 0}, {0.8f, h * 0.5f, 0.8f},
             rgb(0.4f, 0.27f, 0.15f));
        prop(w.e, tree, "Crown", MeshKind::Sphere, {0, h * 0.65f, 0},
             {h * 0.55f, h * 0.7f, h * 0.55f}, rgb(0.16f, w.uniform(0.38f, 0.52f), 0.16f));
    }
}

// Beside the finish: a stepped stand on each side with its crowd, and the
// gate over the road.
void finish(World& w) {
    // The last "Levelcomplete" volume wins wherever it stands in the list; failing that, the first
    // "Gravity" one. With neither, no gate or stands are built.
    const VolumeData* line = nullptr;
    for (const VolumeData& v : w.level.volumes)
        if (v.tag == "Levelcomplete" || (!line && v.tag == "Gravity"))
            line = &v;
    if (!line)
        return;
    // A negative distance along the track is taken as its start; frameAt clamps one past the end.
    const float d = line->at.along >= 0.0f ? line->at.along : 0.0f;
    const TrackFrame f = w.track.frameAt(d);
    const float half = w.track.sampleAt(d).width * 0.5f;
    GameObject& gate = node(w.e, "FinishGate", &w.root);
    gate.transform.setLocalPosition(f.position);
    gate.transform.setLocalRotation(f.rotation());
    // The posts are solid: nothing drives through them, and the camera
    // circling the car at the finish is kept out of them.
    for (float side : {-1.0f, 1.0f})
        prop(w.e, gate, side < 0 ? "GatePostLeft" : "GatePostRight", MeshKind::Box,
             {side * (half + 1.0f), 3.5f, 0.0f}, {0.8f, 7.0f, 0.8f}, rgb(0.15f, 0.15f, 0.18f))
            .addComponent<engine::BoxCollider>(glm::vec3(0.8f, 7.0f, 0.8f));
    prop(w.e, gate, "GateBanner", MeshKind::Box, {0.0f, 7.5f, 0.0f},
         {2.0f * half + 3.0f, 1.4f, 0.4f}, rgb(1, 1, 1), "checker");

    // On road tilted more than about 26 degrees the gate stays but the stands are left out, since
    // they would lean with it.
    if (f.up.y < 0.9f)
        return;
    // The range must match the number of shirts below.
    std::uniform_int_distribution<int> pick(0, 5);
    const engine::Color shirts[] = {rgb(0.9f, 0.2f, 0.2f),    rgb(0.2f, 0.4f, 0.9f),
                                    rgb(0.95f, 0.85f, 0.2f),  rgb(0.2f, 0.75f, 0.3f),
                                    rgb(0.95f, 0.95f, 0.95f), rgb(0.8f, 0.4f, 0.8f)};
    for (float side : {-1.0f, 1.0f}) {
        GameObject& stand = node(w.e, side < 0 ? "GrandstandLeft" : "GrandstandRight", &w.root);
        stand.transform.setLocalPosition(f.position + f.right() * (side * (half + 9.0f)));
        stand.transform.setLocalRotation(f.rotation());
        for (int tier = 0; tier < 3; ++tier) {
            const float x = side * (static_cast<float>(tier) * 2.2f);
            // Height and centre grow together so all tiers share a base at -1.2 m while their tops
            // step up to 0, 2.4 and 4.8 m.
            const float y = -0.6f + static_cast<float>(tier) * 1.2f;
            prop(w.e, stand, "Tier_" + std::to_string(tier), MeshKind::Box, {x, y, 0.0f},
                 {2.2f, 1.2f + static_cast<float>(tier) * 2.4f, 24.0f}, rgb(0.55f, 0.55f, 0.6f));
            // The height works out as the tier's top plus 0.5 m. Ten fans 2.4 m apart run from
            // -10.8 to 10.8 m, inside the 24 m tier.
            for (int k = 0; k < 10; ++k)
                prop(w.e, stand, "Fan_" + std::to_string(tier) + "_" + std::to_string(k),
                     MeshKind::Cylinder,
                     {x, y + 0.6f + static_cast<float>(tier) * 1.2f + 0.5f,
                      -10.8f + static_cast<float>(k) * 2.4f},
                     {0.7f, 1.1f, 0.7f}, shirts[pick(w.random)]);
        }
    }
}

void barrier(World& w) {
    const TrackFrame f = w.track.frameAt(w.track.length);
    const float width = w.track.samples.back().width;
    // Raised by half its height to stand on the road, and set back so that it fills the stretch
    // from 1.1 to 0.1 m before the end.
    GameObject& wall =
        prop(w.e, w.root, "EndBarrier", MeshKind::Box, f.position + f.up * 1.0f - f.forward * 0.6f,
             {width + 1.0f, 2.0f, 1.0f}, rgb(0.95f, 0.85f, 0.15f), "stripes");
    // prop can only turn about the vertical, so the full rotation, slope and bank included, is set
    // here.
    wall.transform.setLocalRotation(f.rotation());
    wall.addComponent<engine::BoxCollider>(glm::vec3(width + 1.0f, 2.0f, 1.0f));
}

void lamps(World& w) {
    GameObject& group = node(w.e, "Lamps", &w.root);
    int n = 0;
    for (float d = 15.0f; d < w.track.length; d += 36.0f) {
        const TrackSample& s = w.track.sampleAt(d);
        // s.piece indexes the list the track was built from, so trackPieces must still be that
        // list. A lamp needs a rail to stand in.
        if (!s.road || s.frame.up.y < 0.9f ||
            !w.level.trackPieces[static_cast<std::size_t>(s.piece)].rails)
            continue;
        const TrackFrame f = w.track.frameAt(d);
        // n goes up only when a lamp is placed, so sides keep alternating across skipped places.
        const float side = n % 2 == 0 ? -1.0f : 1.0f;
        // The rail is 0.35 m wide from the road's edge outwards, so the 0.25 m post stands within
        // it.
        const glm::vec3 base = f.position + f.right() * (side * (s.width * 0.5f + 0.2f));
        GameObject& lamp = node(w.e, "Lamp_" + std::to_string(n++), &group);
        lamp.transform.setLocalPosition(base);
        // Solid like the finish gate's posts: the camera keeps out of them.
        prop(w.e, lamp, "Post", MeshKind::Cylinder, {0, 3.5f, 0}, {0.25f, 7.0f, 0.25f},
             rgb(0.2f, 0.2f, 0.22f))
            .addComponent<engine::BoxCollider>(glm::vec3(0.25f, 7.0f, 0.25f));
        prop(w.e, lamp, "Light", MeshKind::Sphere, {-side * 0.8f, 7.1f, 0}, {0.9f, 0.5f, 0.9f},
             rgb(1.0f, 0.92f, 0.6f));
    }
}

// A train on a straight line of rails on the ground beside the track.
void train(World& w) {
    // The rails follow the diagonal of the track's bounds. The small z keeps normalize valid if
    // the bounds have no horizontal extent.
    const glm::vec3 along =
        glm::normalize(glm::vec3(w.track.boundsMax.x - w.track.boundsMin.x, 0.0f,
                                 w.track.boundsMax.z - w.track.boundsMin.z) +
                       glm::vec3(0.0f, 0.0f, 1e-3f));
    const glm::vec3 across{along.z, 0.0f, -along.x};
    GameObject& line = node(w.e, "TrainLine", &w.root);
    glm::vec3 lineAt = w.centre + across * 70.0f;
    lineAt.y = w.ground;
    line.transform.setLocalPosition(lineAt);
    line.transform.setLocalRotation(glm::quatLookAtLH(along, glm::vec3(0, 1, 0)));
    auto& run = line.addComponent<TrainRun>();
    run.span = std::max(200.0f, w.reach);
    // TrainRun moves the first child of its object, so this node must be made before the rails;
    // otherwise a rail would run to and fro.
    GameObject& cars = node(w.e, "Train", &line);
    prop(w.e, cars, "Locomotive", MeshKind::Box, {0, 2.3f, 0}, {3.2f, 4.2f, 16.0f},
         rgb(0.85f, 0.3f, 0.1f));
    // Wagons 16 m long at 17.5 m intervals leave gaps of 1.5 m. Their undersides, like the
    // locomotive's, are at 0.2 m, the top of the rails.
    for (int i = 1; i <= 8; ++i)
        prop(w.e, cars, "Wagon_" + std::to_string(i), MeshKind::Box,
             {0, 2.0f, -17.5f * static_cast<float>(i)}, {3.0f, 3.6f, 16.0f},
             i % 2 ? rgb(0.25f, 0.35f, 0.55f) : rgb(0.55f, 0.5f, 0.4f), "stripes");
    // The rails run 100 m beyond the span at each end.
    for (float side : {-0.75f, 0.75f})
        prop(w.e, line, side < 0 ? "RailLeft" : "RailRight", MeshKind::Box, {side, 0.1f, 0},
             {0.2f, 0.2f, 2.0f * run.span + 200.0f}, rgb(0.45f, 0.45f, 0.48f), "metal");
}

}  // namespace

// Depth is counted from the lowest point of the road's edges, so a deeper dip lowers the ground
// for the whole level.
float groundHeight(const LevelData& level) {
    return level.track ? level.track->boundsMin.y - level.scenery.groundDepth : 0.0f;
}

void buildScenery(engine::Engine& e, engine::GameObject& root, const LevelData& level) {
    // The builders rely on this: spot and barrier read the samples without checking for an empty
    // list.
    if (!level.track || level.track->samples.empty())
        return;
    const TrackShape& t = *level.track;
    GameObject& group = node(e, "World", &root);
    const glm::vec3 centre = (t.boundsMin + t.boundsMax) * 0.5f;
    // Half the horizontal diagonal of the bounds: 600 by 800 m gives 500. A circle of this radius
    // about the centre holds the whole road.
    const float reach =
        0.5f * glm::length(glm::vec2(t.boundsMax.x - t.boundsMin.x, t.boundsMax.z - t.boundsMin.z));
    World w{e,
            group,
            level,
            t,
            groundHeight(level),
            centre,
            reach,
            std::mt19937(static_cast<unsigned>(level.number) * 7919u)};
    // Of the steps shared by all styles, horizon and finish draw random numbers. Lamps and train
    // draw none, so switching them on or off leaves the rest of the level unchanged.
    ground(w);
    horizon(w);
    pillars(w);
    switch (level.scenery.style) {
        case SceneryStyle::City:
            cityBlocks(w, 70);
            trees(w, 20);
            break;
        case SceneryStyle::Rocks:
        case SceneryStyle::Desert:
            rocks(w, 60);
            break;
        case SceneryStyle::Hills:
            trees(w, 70);
            rocks(w, 12);
            break;
    }
    finish(w);
    barrier(w);
    if (level.scenery.night)
        lamps(w);
    if (level.scenery.train)
        train(w);
}

}  // namespace scenes
