#pragma once
// The kit's camera rig: follows the player's vehicle in one of its numbered
// camera modes, easing towards each mode's place in lateUpdate so that bumps
// and landings do not shake the view. It moves its own object; the
// rendering camera sits on it or below it.
//
// The camera stays out of the level and keeps the car in sight: every frame
// that is drawn (Engine::framesDrawn) sight lines from inside the car to the camera's place and to
// the corners of a small square around it are cast against the level's solid, unmoving colliders
// (not triggers, not moving bodies, not the car), and a camera that would sit behind a wall, above
// a ceiling or inside either is pulled in to just before it. The pull-in is instant; letting go
// eases, so a sight line that touches and leaves an edge does not make the view jump. A target that
// is put somewhere else (a respawn, a reset) is not eased after: the camera starts behind it in
// that same frame.

#include <functional>

#include "engine/engine.h"

namespace kit {

class CameraRig : public engine::Behaviour {
    STUNT_BEHAVIOUR(CameraRig)

    static constexpr int kThirdPerson = 0;  // behind and above
    static constexpr int kHood = 1;         // on the bonnet, rigid
    static constexpr int kFarChase = 2;     // further behind, higher
    static constexpr int kTopDown = 3;      // high above, slightly behind
    static constexpr int kCinematic = 4;    // circling the vehicle
    static constexpr int kModeCount = 5;

    int cameraMode = kThirdPerson;
    engine::Ref<engine::GameObject> target;

    float followSharpness = 6.0f;    // 1/s: the gap shrinks by e^(-sharpness·dt) each frame
    float lookHeight = 0.8f;         // m above the target's origin that the camera aims at
    float cinematicRadius = 8.0f;    // m
    float cinematicTurnRate = 0.3f;  // rad per second of real time
    float sightHeight =
        0.25f;  // m up the target's own axis: inside the car, where sight lines start
    float probeRadius = 0.4f;       // m: half the side of the square kept clear around the camera
    float wallMargin = 0.35f;       // m kept between the camera and what pulled it in
    float releaseSharpness = 2.5f;  // 1/s: how fast a pulled-in camera goes back out
    float minReach = 2.5f;          // m: closer than this the camera would be inside the car
    float jumpDistance = 3.0f;      // m in one frame beyond what the target's speed explains

    // From now on the rig follows `vehicle`, from behind it at once.
    void setPlayerVehicle(engine::GameObject& vehicle);
    // Cycles 0 → 1 → … → 4 → 0.
    void nextCameraMode();
    // Any integer, wrapped into 0..4.
    void setCameraMode(int mode);
    // Jump to the current mode's place at the next lateUpdate.
    void snap() { snapNext_ = true; }

    // Where the current mode puts the camera for the target's current pose,
    // before anything in the way pulls it in.
    glm::vec3 desiredPosition() const;
    glm::vec3 focusPoint() const;
    // Where sight lines start: inside the target.
    glm::vec3 sightOrigin() const;
    // What the camera looked at in the last lateUpdate: the focus point, or
    // a point lower down the car while pulled in close to it.
    glm::vec3 aimPoint() const { return aim_; }
    // How far in from its mode's place the camera was pulled, m.
    float pulledIn() const { return pull_; }

    void lateUpdate() override;

  private:
    void place();
    // How far from `from` towards `to` the camera may go, m, keeping its
    // probe square and margin clear of the level.
    float clearReach(const glm::vec3& from, const glm::vec3& to) const;
    // `to` turned about `from` towards the direction `towards`, the least
    // that gives a clear reach of minReach, else all the way; `reach` is
    // set to the clear reach there.
    glm::vec3 swungTowards(const glm::vec3& from, const glm::vec3& to, const glm::vec3& towards,
                           float& reach) const;
    bool targetJumped();

    bool snapNext_ = true;
    float orbit_ = 0.0f;      // radians, cinematic mode
    glm::vec3 follow_{0.0f};  // the eased place, before the pull-in
    float pull_ = 0.0f;       // m, see pulledIn()
    glm::vec3 aim_{0.0f};
    glm::vec3 lastTarget_{0.0f};
};

// How far from `from` towards `to` a camera may stand, m (at most the
// distance between them), with a square of half-side `probeRadius` across
// the sight line around it and `wallMargin` beyond it clear of solid,
// unmoving colliders; `ignore`'s own body does not count.
float clearReach(engine::Engine& engine, const engine::GameObject* ignore, const glm::vec3& from,
                 const glm::vec3& to, float probeRadius, float wallMargin);

// A camera that watches the target from a place of its own (the gravity
// flight's end camera): it stands at `home` while nothing solid is between,
// is pulled in towards the target as the rig is when something is, and
// always looks at the target.
class CameraSight : public engine::Behaviour {
    STUNT_BEHAVIOUR(CameraSight)

    std::function<engine::GameObject*()> target;  // asked every frame; null: stays put
    glm::vec3 home{0.0f};
    float sightHeight = 0.25f;  // as the rig's
    float probeRadius = 0.4f;
    float wallMargin = 0.35f;
    float releaseSharpness = 2.5f;

    void onEnable() override;
    void lateUpdate() override;

  private:
    bool snap_ = true;
    float pull_ = 0.0f;
};

}  // namespace kit
