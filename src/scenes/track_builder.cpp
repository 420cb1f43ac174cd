/*
 * Turns a LevelData description into a tree of engine objects under one root named after the
 * level's number. The build functions each hang one named group under that root, and most walk one
 * list of the level data to fill it with placed meshes, colliders, triggers and behaviours. The
 * entry point is buildLevel: a played level is built at once, while for any other only the root,
 * spawn point and settings are made and the rest waits in a callback until the root is switched
 * on. The road waits further, as its meshes are swept when the road's own behaviour wakes. What
 * the level's controller needs later (lift animation, cut-scene, sun, spawn) is handed over as
 * plain pointers into the tree.
 */
#include "scenes/track_builder.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "engine/render.h"
#include "game/gameplay/level_architechture.h"
#include "game/track/check_point_respawn.h"
#include "game/track/distructable.h"
#include "game/track/get_check_point.h"
#include "game/track/sci_fi_off_set.h"
#include "game/track/texture_off_set.h"
#include "scenes/scene_behaviours.h"
#include "scenes/scenery.h"
#include "scenes/widgets.h"

namespace scenes {

// The angles are turns about x, y and z, applied in that order, and glm wants them in radians. For
// example {0, 90, 0} swings forward from +z round to +x.
glm::quat rotationOf(const glm::vec3& degrees) {
    return glm::quat(glm::radians(degrees));
}

namespace {

using engine::GameObject;

// Shared by the road's surface and its rails.
constexpr float kRoadFriction = 0.05f;

// The placement is relative to the parent. Group objects such as "Track" or "Volumes" are never
// placed themselves, so their children's placements read as level coordinates; a door's volume is
// instead relative to its door.
void place(GameObject& o, const Placement& at) {
    o.transform.setLocalPosition(at.position);
    o.transform.setLocalRotation(at.rotation);
}

// Only draws: callers that want a solid object add a collider of the same size themselves. The
// material takes the object's name, so the name has to be set before this call.
engine::MeshRenderer& mesh(GameObject& o, engine::MeshKind kind, const glm::vec3& size,
                           const Look& look) {
    auto& r = engine::addMesh(o, kind, size, look.color, look.texture);
    r.material.name = o.name;
    return r;
}

// Returns the box so that a caller can still shift it, as the breakables do to centre it on their
// stack.
engine::BoxCollider& trigger(GameObject& o, const glm::vec3& size) {
    auto& box = o.addComponent<engine::BoxCollider>(size);
    box.setTrigger(true);
    return box;
}

// A camera looking from `from` at `at`; forward is +z.
void aim(GameObject& o, const glm::vec3& from, const glm::vec3& at) {
    o.transform.setLocalPosition(from);
    const glm::vec3 dir = at - from;
    // Two points within a millimetre give no usable direction, and normalizing a zero vector
    // yields NaNs, so the object then keeps the rotation it had.
    if (glm::length(dir) > 1e-3f)
        o.transform.setLocalRotation(glm::quatLookAtLH(glm::normalize(dir), glm::vec3(0, 1, 0)));
}

// The road: one object per track piece with its mesh and its exact
// triangles as a static collider, the rails as a child. Made when the level
// is first switched on, so that the levels not played cost nothing to build.
class TrackRoad : public engine::Behaviour {
    STUNT_BEHAVIOUR(TrackRoad)

    std::shared_ptr<const TrackShape> track;

    // Reads `track`, which buildPieces assigns only after addComponent has returned, so this must
    // not run before that assignment.
    void awake() override;
};

void TrackRoad::describe(engine::ClassBuilder<TrackRoad>&) {}

void TrackRoad::awake() {
    engine::Engine& e = engine();
    // Sweeps the pieces side by side up front; the pieceMeshes calls in the loop then find their
    // meshes ready instead of sweeping them one at a time.
    track->sweepPieces();
    for (std::size_t i = 0; i < track->pieces.size(); ++i) {
        const TrackPieceShape& shape = track->pieces[i];
        const TrackPiece& piece = shape.piece;
        const TrackPieceMeshes& meshes = track->pieceMeshes(i);
        // Left unplaced on purpose: the swept meshes and collider triangles are already in level
        // coordinates, and a position here would shift the piece twice.
        GameObject& o = node(e, "Road_" + std::to_string(i), &gameObject());
        auto& r = o.addComponent<engine::MeshRenderer>();
        // Shares the geometry held by the track shape rather than copying its vertices.
        r.geometry = meshes.road;
        r.material.name = o.name;
        r.material.texture = piece.texture;
        r.material.color = piece.color;
        // The tyres grip by their own friction; the road's own only acts on
        // a chassis that touches it (springs bottoming out in a loop, a
        // landing), which should slide on rather than stop dead.
        o.addComponent<engine::MeshCollider>(meshes.colliderTree).setFriction(kRoadFriction);
        // A piece built without kerbs has null rail geometry, so it gets neither the child nor a
        // rail collider.
        if (!meshes.rails)
            continue;
        // The rails are an object of their own because they need a different texture and colour
        // from the road, and a separate collider.
        GameObject& rails = node(e, "Rails", &o);
        auto& rr = rails.addComponent<engine::MeshRenderer>();
        rr.geometry = meshes.rails;
        rr.material.name = rails.name;
        rr.material.texture = "stripes";
        rr.material.color = piece.railColor;
        rails.addComponent<engine::MeshCollider>(meshes.railColliderTree)
            .setFriction(kRoadFriction);
    }
}

// A level may have a swept track, loose pieces, or both. With a null track no road behaviour is
// added and only the loose ramps and boxes appear.
void buildPieces(engine::Engine& e, GameObject& root, const LevelData& level) {
    GameObject& track = node(e, "Track", &root);
    if (level.track)
        track.addComponent<TrackRoad>().track = level.track;
    for (std::size_t i = 0; i < level.pieces.size(); ++i) {
        const PieceData& p = level.pieces[i];
        GameObject& o = node(e, "Piece_" + std::to_string(i), &track);
        place(o, p.at);
        // Ramps need a wedge collider to match their sloping mesh; any other kind is drawn and
        // collided as a plain box.
        if (p.kind == PieceKind::Ramp) {
            mesh(o, engine::MeshKind::Ramp, p.size, p.look);
            o.addComponent<engine::MeshCollider>(engine::MeshCollider::wedge(p.size), true);
        } else {
            mesh(o, engine::MeshKind::Box, p.size, p.look);
            o.addComponent<engine::BoxCollider>(p.size);
        }
    }
}

void buildVolumes(engine::Engine& e, GameObject& root, const LevelData& level) {
    GameObject& volumes = node(e, "Volumes", &root);
    for (std::size_t i = 0; i < level.volumes.size(); ++i) {
        const VolumeData& v = level.volumes[i];
        GameObject& o = node(e, "Volume_" + std::to_string(i) + "_" + v.tag, &volumes);
        // The tag carries the volume's meaning, since the same trigger is built whatever the kind;
        // only "NosPickUp" also gets something to see.
        o.tag = v.tag;
        place(o, v.at);
        trigger(o, v.size);
        if (v.tag == "NosPickUp") {
            // The can goes with its volume when the pick-up is collected.
            GameObject& can = node(e, "NitroCan", &o);
            // Drawn only: the can has no collider, so contact is detected by the trigger of the
            // volume around it.
            mesh(can, engine::MeshKind::Cylinder, {0.8f, 1.2f, 0.8f},
                 {"stripes", engine::Color{0.1f, 0.6f, 1.0f, 1.0f}});
        }
    }
}

void buildCheckpoints(engine::Engine& e, GameObject& root, const LevelData& level) {
    GameObject& checkpoints = node(e, "Checkpoints", &root);
    for (std::size_t i = 0; i < level.checkpoints.size(); ++i) {
        const CheckpointData& c = level.checkpoints[i];
        GameObject& o = node(e, "Checkpoint_" + std::to_string(i), &checkpoints);
        place(o, c.at);
        trigger(o, c.size);
        o.addComponent<GetCheckPoint>();
    }
    GameObject& zones = node(e, "FallZones", &root);
    for (std::size_t i = 0; i < level.fallZones.size(); ++i) {
        const FallZoneData& z = level.fallZones[i];
        GameObject& o = node(e, "FallZone_" + std::to_string(i), &zones);
        place(o, z.at);
        trigger(o, z.size);
        o.addComponent<CheckPoint_Respawn>();
    }
    // Placed at level.start, which is a separate placement from level.spawn, where the spawn point
    // and the lift go. The tag comes from the respawn class's own constant, so both sides keep
    // using the same string.
    GameObject& start = node(e, "StartMarker", &root);
    start.tag = CheckPoint_Respawn::kStartTag;
    place(start, level.start);
}

void buildDoors(engine::Engine& e, GameObject& root, const LevelData& level) {
    GameObject& doors = node(e, "Doors", &root);
    for (std::size_t i = 0; i < level.doors.size(); ++i) {
        const DoorData& d = level.doors[i];
        GameObject& door = node(e, "Door_" + std::to_string(i), &doors);
        place(door, d.at);
        // Switched off until the vehicle reaches the volume; switching it on
        // plays the clip.
        auto& anim = door.addComponent<engine::Animation>();
        anim.clips.push_back({kDoorClip, d.openSeconds});
        anim.setEnabled(false);

        GameObject& panelObject = node(e, "DoorPanel", &door);
        // The door's origin is at its foot, so the panel is raised by half its height to stand on
        // it. A panel 4 m high has its centre at 2 m, which is also closedY, and gets a lift of
        // 4.5 m, half a metre more than its height.
        panelObject.transform.setLocalPosition({0.0f, d.size.y / 2.0f, 0.0f});
        mesh(panelObject, engine::MeshKind::Box, d.size, d.look);
        panelObject.addComponent<engine::BoxCollider>(d.size);

        GameObject& volume = node(e, "DoorVolume", &door);
        volume.tag = "door";
        // A child of the door, so volumeAt is measured from the door and turns with it.
        place(volume, d.volumeAt);
        trigger(volume, d.volumeSize);

        auto& motion = door.addComponent<DoorMotion>();
        // A plain pointer to the door's own child; the panel must not be destroyed while the
        // motion still uses it.
        motion.panel = &panelObject;
        motion.lift = d.size.y + 0.5f;
        motion.closedY = d.size.y / 2.0f;
    }
}

// Each breakable's origin is the middle of the stack's base. The crates are laid out in a grid
// around it, and the parent holds the trigger and the Distructable behaviour.
void buildBreakables(engine::Engine& e, GameObject& root, const LevelData& level) {
    GameObject& breakables = node(e, "Breakables", &root);
    for (std::size_t i = 0; i < level.breakables.size(); ++i) {
        const BreakableData& b = level.breakables[i];
        GameObject& o = node(e, "Breakable_" + std::to_string(i), &breakables);
        place(o, b.at);
        // The trigger sits around the stack, centred on its middle.
        const glm::vec3 extent = glm::vec3(b.count[0], b.count[1], b.count[2]) * b.pieceSize;
        trigger(o, b.triggerSize).setCenter({0.0f, extent.y / 2.0f, 0.0f});
        // Only pieces are children: every child must carry a body.
        int n = 0;
        // Centres the grid in x and z and stands it on y = 0. With three 1 m crates along x the
        // extent is 3, so their centres fall at -1, 0 and 1; two layers sit at heights 0.5 and
        // 1.5.
        for (int y = 0; y < b.count[1]; ++y)
            for (int z = 0; z < b.count[2]; ++z)
                for (int x = 0; x < b.count[0]; ++x) {
                    GameObject& piece = node(e, "Crate_" + std::to_string(n++), &o);
                    piece.transform.setLocalPosition(
                        {(static_cast<float>(x) + 0.5f) * b.pieceSize.x - extent.x / 2.0f,
                         (static_cast<float>(y) + 0.5f) * b.pieceSize.y,
                         (static_cast<float>(z) + 0.5f) * b.pieceSize.z - extent.z / 2.0f});
                    // Crates are 2% smaller than their grid cell, which leaves a 2 cm gap between
                    // 1 m crates, so neighbouring colliders don't start out touching. The collider
                    // must use the same factor as the mesh.
                    mesh(piece, engine::MeshKind::Box, b.pieceSize * 0.98f, b.look);
                    piece.addComponent<engine::BoxCollider>(b.pieceSize * 0.98f);
                    auto& body = piece.addComponent<engine::RigidBody>();
                    body.mass = b.pieceMass;
                    // Kinematic bodies are not moved by gravity or pushes, so the stack stands
                    // still as built.
                    body.isKinematic = true;
                }
        // Added after the loops, when the crates it works on already exist as children.
        o.addComponent<Distructable>();
    }
}

void buildScrolling(engine::Engine& e, GameObject& root, const LevelData& level) {
    GameObject& scrolling = node(e, "Scrolling", &root);
    for (std::size_t i = 0; i < level.scrolling.size(); ++i) {
        const ScrollingData& s = level.scrolling[i];
        GameObject& o = node(e, "Scroll_" + std::to_string(i), &scrolling);
        place(o, s.at);
        mesh(o, engine::MeshKind::Box, s.size, s.look);
        // Non-solid surfaces are only drawn, and vehicles pass through them.
        if (s.solid)
            o.addComponent<engine::BoxCollider>(s.size);
        // The axis only selects which behaviour is attached; anything but Vertical gets
        // TextureOffSet.
        if (s.axis == ScrollAxis::Vertical)
            o.addComponent<SciFiOffSet>();
        else
            o.addComponent<TextureOffSet>();
    }
}

// The lift under the spawn point: the controller plays "StartEffect" on it
// and then hides the first child of its first child (the platform).
engine::Animation& buildLift(engine::Engine& e, GameObject& root, const LevelData& level) {
    GameObject& lift = node(e, "Lift", &root);
    place(lift, level.spawn);
    auto& anim = lift.addComponent<engine::Animation>();
    anim.clips.push_back({"StartEffect", kLiftSeconds});
    // Must stay the lift's first child, with the platform as its own first child, because the
    // controller finds the platform by that position and not by name.
    GameObject& frame = node(e, "LiftFrame", &lift);
    GameObject& platform = node(e, "LiftPlatform", &frame);
    // Under the wheels, no collider: the vehicle stands on the road.
    platform.transform.setLocalPosition({0.0f, -0.75f, 0.0f});
    mesh(platform, engine::MeshKind::Box, {4.0f, 0.1f, 6.0f},
         {"stripes", engine::Color{0.95f, 0.75f, 0.1f, 1.0f}});
    return anim;
}

// Shots over the route: the four-shot cut-scene looks at four stretches of
// the track in turn, the single shot overlooks the whole of it.
GameObject& buildCutScene(engine::Engine& e, GameObject& root, const LevelData& level) {
    // Needs a route with at least one waypoint. The caller skips this function when the level has
    // no cut-scene, so a count other than one here means four shots.
    GameObject& cut = node(e, "CutScene", &root, false);
    const std::vector<Waypoint>& route = level.route;
    const int shots = level.cutScene == CutScene::SingleShot ? 1 : 4;
    for (int k = 0; k < shots; ++k) {
        GameObject& shot = node(e, "Shot" + std::to_string(k), &cut, shots == 1);
        const std::size_t last = route.size() - 1;
        // Spreads four shots evenly from the first waypoint to the last, multiplying before
        // dividing to limit rounding. With 10 waypoints they look at 0, 3, 6 and 9; with 5, at 0,
        // 1, 2 and 4.
        const std::size_t i = shots == 1 ? 0 : std::min(last, k * last / 3);
        const glm::vec3 at = shots == 1 ? route[last / 2].position : route[i].position;
        // The four shots stand 14 m to alternate sides of their target, 7 m up and 12 m back.
        // These offsets follow the level's axes, not the heading of the route.
        const glm::vec3 from = shots == 1
                                   ? route.front().position + glm::vec3(-40.0f, 35.0f, -30.0f)
                                   : at + glm::vec3(k % 2 == 0 ? -14.0f : 14.0f, 7.0f, -12.0f);
        aim(shot, from, at);
        shot.addComponent<engine::Camera>();
        shot.addComponent<engine::AudioListener>();  // the scene is heard through its cameras
    }
    return cut;
}

GameObject& buildSun(engine::Engine& e, GameObject& root, const LevelData& level) {
    GameObject& sun = node(e, "DirectionalLight", &root, false);
    // Forward is the way the light shines; a sun straight above needs
    // another up axis.
    const glm::vec3 up =
        std::abs(level.sunDirection.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    sun.transform.setLocalRotation(glm::quatLookAtLH(level.sunDirection, up));
    sun.addComponent<engine::Light>().color = level.sunColor;
    return sun;
}

// The track and its props.
void buildProps(engine::Engine& e, GameObject& root, const LevelData& level, bool world) {
    buildPieces(e, root, level);
    // Scenery is built only for a level that is played from the start; the delayed build passes
    // false.
    if (world)
        buildScenery(e, root, level);
    buildVolumes(e, root, level);
    buildCheckpoints(e, root, level);
    buildDoors(e, root, level);
    buildBreakables(e, root, level);
    buildScrolling(e, root, level);
}

// The lift, the cut-scene and the sun.
struct Show {
    // Gathers the three results so that they can be built before or after the controller exists:
    // buildLevel does the first for a played level and the second in the delayed build. The
    // objects belong to the tree, not to this struct.
    engine::Animation* lift = nullptr;
    GameObject* cut = nullptr;
    GameObject* sun = nullptr;

    void into(LevelArchitechture& arch) const {
        arch.startAnim = lift;
        arch.cutscene = cut;
        arch.directional_light = sun;
    }
};

Show buildShow(engine::Engine& e, GameObject& root, const LevelData& level) {
    Show s;
    s.lift = &buildLift(e, root, level);
    // Null exactly when settle sets containsCutScene to false, so the flag and the pointer agree.
    s.cut = level.cutScene == CutScene::None ? nullptr : &buildCutScene(e, root, level);
    s.sun = &buildSun(e, root, level);
    return s;
}

// Copies what is known from the level data alone, without any built props, so it can also run for
// a level whose contents are still to come.
void settle(LevelArchitechture& arch, const LevelData& level, GameObject& spawn) {
    arch.spawnPoint = &spawn;
    arch.containsCutScene = level.cutScene != CutScene::None;
    arch.isFirstLevel = level.cutScene == CutScene::FourShot;
    arch.delay = level.cutSceneDelay;
    arch.isRain = level.rain;
    arch.LevelReward = level.reward;
    arch.extraTimeSeconds = level.extraSeconds;
    // True as soon as one volume is a nitro pick-up; the tag must match the one buildVolumes
    // tests.
    arch.isNosAvailable = std::any_of(level.volumes.begin(), level.volumes.end(),
                                      [](const VolumeData& v) { return v.tag == "NosPickUp"; });
}

// Kept apart from the other builders because the returned BuiltLevel needs the spawn point even
// when the rest is delayed.
GameObject& buildSpawn(engine::Engine& e, GameObject& root, const LevelData& level) {
    GameObject& spawn = node(e, "SpawnPoint", &root);
    place(spawn, level.spawn);
    return spawn;
}

}  // namespace

// The root starts switched off on both paths, and both return pointers to it and to its spawn
// point.
BuiltLevel buildLevel(engine::Engine& e, const LevelData& level, bool played) {
    GameObject& root = node(e, "Level_" + std::to_string(level.number), nullptr, false);
    if (!played) {
        // The rest once it is switched on, before the level's handlers run.
        root.addComponent<BuiltWhenShown>().build = [&level](engine::Engine& eng, GameObject& o) {
            auto* arch = o.getComponent<LevelArchitechture>();
            buildProps(eng, o, level, false);
            buildShow(eng, o, level).into(*arch);
        };
        GameObject& spawn = buildSpawn(e, root, level);
        settle(root.addComponent<LevelArchitechture>(), level, spawn);
        return {&root, &spawn};
    }
    buildProps(e, root, level, true);
    GameObject& spawn = buildSpawn(e, root, level);
    // Built before the controller is added; its pointers are then handed over once the settings
    // are in.
    const Show show = buildShow(e, root, level);
    auto& arch = root.addComponent<LevelArchitechture>();
    settle(arch, level, spawn);
    show.into(arch);
    return {&root, &spawn};
}

}  // namespace scenes
