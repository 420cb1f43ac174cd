// The camera the player sees, on every frame of the autopilot's run of every
// shipped level: never inside the level, and once the car is on the track,
// the car in the picture with nothing solid between them. The runs take in
// a forced fall and its respawn, and the finish.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/physics.h"
#include "engine/render.h"
#include "game/core/game_constant.h"
#include "game/gameplay/game_play_script_handler.h"
#include "game/settings/game_settings.h"
#include "harness.h"
#include "headless/autopilot.h"
#include "kit/camera_rig.h"
#include "kit/wheel_rays.h"

namespace headlesstest {
namespace {

constexpr double kFrame = 1.0 / 60.0;
// Clear space the camera needs around it: its near plane is 0.3 m away.
constexpr float kClearance = 0.2f;
constexpr float kCarCentreHeight = 0.25f;  // the chassis box's middle over the car's origin
constexpr glm::vec3 kChassisHalf{0.9f, 0.25f, 2.0f};
// Frames the camera has followed the car on the lift before the test drops
// it; the autopilot takes over only at the engine start, from the start
// marker the revive put the car back on.
constexpr int kDropAfter = 30;

btVector3 bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}

// What the front end renders through: the first enabled camera on an
// active object, in creation order.
const engine::Camera* renderingCamera(const engine::Engine& e) {
    for (engine::GameObject* o : e.objects()) {
        if (o->pendingDestroy() || !o->activeInHierarchy())
            continue;
        for (const engine::Camera* c : o->getComponents<engine::Camera>())
            if (c->enabled())
                return c;
    }
    return nullptr;
}

struct Sweep {
    engine::Engine& e;
    const btCollisionObject* car = nullptr;

    // Solid level geometry (static colliders and held bodies, not triggers,
    // not the car) on the segment; a segment starting inside a box hits.
    bool blocked(const glm::vec3& from, const glm::vec3& to) const {
        kit::RayFilter filter;
        filter.ignore = car;
        filter.unmovingOnly = true;
        kit::RayHit hit;
        return kit::castSolidRay(e.physics().native(), bt(from), bt(to), filter, hit);
    }
    // Inside a solid, or so close to a surface that the near plane cuts it.
    bool inGeometry(const glm::vec3& p) const {
        const glm::vec3 axes[] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
        return std::any_of(std::begin(axes), std::end(axes),
                           [&](const glm::vec3& a) { return blocked(p, p + a * kClearance); });
    }
};

struct LevelRun {
    int frames = 0;
    int carFrames = 0;      // frames checked with the car on the track
    int finishFrames = 0;   // after the finish line, before the outcome
    int respawnFrames = 0;  // frames checked right after a respawn
    int pulledFrames = 0;   // the rig pulled in by geometry
    float maxPull = 0.0f;
    std::string outcome;
    std::vector<std::string> faults;

    void fault(const std::string& what) {
        if (faults.size() < 8)
            faults.push_back(what);
        else if (faults.size() == 8)
            faults.push_back("…");
    }
};

std::string at(const glm::vec3& p) {
    std::ostringstream s;
    s.precision(1);
    s << std::fixed << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return s.str();
}

// One level with vehicle 0, the autopilot and the camera mode the level
// starts with, checking every frame. Before
// the engine start the car is put beside the road and falls into the
// level's fall zone: the free revive puts it back at the start.
LevelRun sweepLevel(int level, int cameraMode) {
    headless::HostOptions options = memoryHost();
    options.startScene = scenes::kGameplayScene;
    options.selectedLevel = level;
    options.selectedVehicle = 0;
    headless::Host host(options);
    engine::Engine& e = host.engine();
    // The player's view: the frames a window would draw.
    e.setFramesDrawn(true);
    // The camera the player chose on the Picture page; the level starts
    // with it at its first frame.
    settings::GameSettings chosen = settings::live();
    chosen.cameraMode = cameraMode;
    settings::change(e.prefs(), chosen);
    headless::AutopilotPlayer player(host);
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    LevelRun run;
    if (!gp) {
        run.fault("no gameplay controller");
        return run;
    }
    engine::GameObject* car = gp->currentBus();
    kit::CameraRig* rig = gp->mainCamera->getComponent<kit::CameraRig>();
    Sweep sweep{e, car->getComponent<engine::RigidBody>()->native()};

    bool dropped = false;
    int respawns = GameConstant::respawnCount;
    int sinceRespawn = -1;
    for (int frame = 0; frame < 60 * 600 && !player.done(); ++frame) {
        if (!dropped && run.carFrames == kDropAfter) {
            // Off the side of the road, with nothing below but the fall
            // zone: the car falls for a second or two, away from the
            // respawn point.
            dropped = true;
            const glm::vec3 p = car->transform.position();
            bool placed = false;
            for (float reach : {40.0f, 80.0f, 160.0f})
                for (float side : {1.0f, -1.0f}) {
                    const glm::vec3 q = p + car->transform.right() * (side * reach);
                    if (!placed &&
                        !sweep.blocked(q + glm::vec3(0, 5, 0), q - glm::vec3(0, 300, 0))) {
                        car->transform.setPosition(q);
                        placed = true;
                    }
                }
            if (!placed)
                run.fault("no open drop beside the road");
        }
        e.frame(kFrame);
        ++run.frames;
        if (GameConstant::respawnCount != respawns) {
            respawns = GameConstant::respawnCount;
            sinceRespawn = 0;
            // Every fall stays free, the test's own and the autopilot's,
            // so the run goes on to the finish.
            gp->FailCount = 0;
        }

        const engine::Camera* cam = renderingCamera(e);
        const std::string when = "frame " + std::to_string(frame) + " (" +
                                 (cam ? cam->gameObject().name : std::string("no camera")) + ")";
        if (cam) {
            const glm::vec3 eye = cam->gameObject().transform.position();
            if (sweep.inGeometry(eye))
                run.fault(when + ": camera at " + at(eye) + " is inside the level");
        }

        // The car is on the track once the rig follows it; from then on
        // the picture must show it.
        const bool following =
            rig->isActiveAndEnabled() && rig->target.get() == car && car->activeInHierarchy();
        if (!cam || !following) {
            if (following)
                run.fault(when + ": nothing renders while the car is driven");
            player.afterFrame();
            continue;
        }
        if (++run.carFrames == 1 && rig->cameraMode != cameraMode)
            run.fault(when + ": the level starts in camera mode " +
                      std::to_string(rig->cameraMode) + ", not the chosen one");
        if (gp->finishCrossedAt >= 0)
            ++run.finishFrames;
        if (rig->pulledIn() > 0.01f) {
            ++run.pulledFrames;
            run.maxPull = std::max(run.maxPull, rig->pulledIn());
        }
        const engine::Transform& view = cam->gameObject().transform;
        const glm::vec3 eye = view.position();
        const glm::vec3 centre =
            glm::vec3(car->transform.worldMatrix() * glm::vec4(0, kCarCentreHeight, 0, 1));
        if (sweep.blocked(centre, eye))
            run.fault(when + ": the level stands between the car at " + at(centre) +
                      " and the camera at " + at(eye));
        const glm::vec3 local = glm::inverse(car->transform.worldMatrix()) * glm::vec4(eye, 1);
        if (glm::all(
                glm::lessThan(glm::abs(local - glm::vec3(0, kCarCentreHeight, 0)), kChassisHalf)))
            run.fault(when + ": camera at " + at(eye) + " inside the car, mode " +
                      std::to_string(rig->cameraMode));
        const glm::vec3 toCar = centre - eye;
        const float off = glm::degrees(
            std::acos(std::clamp(glm::dot(view.forward(), glm::normalize(toCar)), -1.0f, 1.0f)));
        if (rig->cameraMode == kit::CameraRig::kHood) {
            // On the bonnet, looking where the car points.
            if (glm::length(toCar) > 2.0f ||
                glm::dot(view.forward(), car->transform.forward()) < 0.99f)
                run.fault(when + ": the hood view is not on the car");
        } else if (glm::length(toCar) > 0.05f && off > cam->fieldOfView * 0.5f)
            run.fault(when + ": the car is " + std::to_string(off) +
                      "° off the view's axis, from " + at(eye) + ", the car at " + at(centre) +
                      ", mode " + std::to_string(rig->cameraMode));

        // The first drawn frames after a respawn already look from behind
        // the car, not from where it fell.
        if (sinceRespawn >= 0 && sinceRespawn < 3 && cam == gp->renderCamera()) {
            ++run.respawnFrames;
            const glm::vec3 wanted = rig->desiredPosition() - centre;
            const float turned = glm::degrees(std::acos(std::clamp(
                glm::dot(glm::normalize(eye - centre), glm::normalize(wanted)), -1.0f, 1.0f)));
            if (turned > 15.0f)
                run.fault(when + ": after the respawn the camera looks from " +
                          std::to_string(turned) + "° away from its place behind the car");
            if (glm::distance(eye, centre) > glm::length(wanted) + 1.0f)
                run.fault(when + ": after the respawn the camera is " +
                          std::to_string(glm::distance(eye, centre)) + " m from the car");
        }
        if (sinceRespawn >= 0)
            ++sinceRespawn;
        player.afterFrame();
    }
    run.outcome = headless::describe(player.result());
    return run;
}

TEST(CameraSweep, StaysOutOfTheLevelAndOnTheCarThroughEveryShippedLevel) {
    const int levels = static_cast<int>(scenes::loadAssets(sourceData()).levels.size());
    ASSERT_GT(levels, 0);
    // Every level in the third-person view, the one a level starts with
    // unless the player chose another, and again in one of the other four
    // in turn. Many times slower under the sanitizers: there the first
    // level, every seventh and the last stand for the rest, in third person.
    struct Run {
        int level, mode;
    };
    std::vector<Run> played;
#if defined(__SANITIZE_ADDRESS__)
    for (int level = 1; level <= levels; level += 7)
        played.push_back({level, kit::CameraRig::kThirdPerson});
    if (played.back().level != levels)
        played.push_back({levels, kit::CameraRig::kThirdPerson});
#else
    for (int level = 1; level <= levels; ++level) {
        played.push_back({level, kit::CameraRig::kThirdPerson});
        played.push_back({level, 1 + (level - 1) % (kit::CameraRig::kModeCount - 1)});
    }
#endif
    for (const auto [level, mode] : played) {
        SCOPED_TRACE("level " + std::to_string(level) + ", camera mode " + std::to_string(mode));
        const LevelRun run = sweepLevel(level, mode);
        for (const std::string& f : run.faults)
            ADD_FAILURE() << f;
        // The run reached the parts that matter: driving, the respawn and
        // the seconds after the finish.
        EXPECT_GT(run.carFrames, 600);
        EXPECT_GE(run.respawnFrames, 1);
        EXPECT_GT(run.finishFrames, 60 * 5);
        std::printf(
            "%s, camera mode %d; %d frames, %d with the car, %d after the finish, pulled "
            "in on %d (at most %.1f m)\n",
            run.outcome.c_str(), mode, run.frames, run.carFrames, run.finishFrames,
            run.pulledFrames, run.maxPull);
    }
    settings::resetLive();
}

}  // namespace
}  // namespace headlesstest
