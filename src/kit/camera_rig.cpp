#include "kit/camera_rig.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics/physics.h"
#include "kit/wheel_rays.h"

namespace kit {

namespace {

// Offsets from the target in its heading's frame (x right, y up, z forward).
constexpr glm::vec3 kOffsets[CameraRig::kModeCount] = {
    {0, 3, -7}, {0, 1.2f, 0.5f}, {0, 6, -12}, {0, 14, -4}, {0, 2.5f, 0}};

// Only the heading turns the offsets: a car rolling over or pitching in a
// jump must not swing the camera under the ground.
glm::quat headingOf(const engine::Transform& t) {
    const glm::vec3 f = t.forward();
    if (glm::length(glm::vec2(f.x, f.z)) < 1e-3f)
        return glm::quat(1, 0, 0, 0);
    return glm::angleAxis(std::atan2(f.x, f.z), glm::vec3(0, 1, 0));
}

btVector3 bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}

}  // namespace

void CameraRig::describe(engine::ClassBuilder<CameraRig>& c) {
    c.op("nextCameraMode", &CameraRig::nextCameraMode);
    c.op("setCameraMode", &CameraRig::setCameraMode);
    c.field("cameraMode", &CameraRig::cameraMode);
    c.field("followSharpness", &CameraRig::followSharpness);
}

void CameraRig::setPlayerVehicle(engine::GameObject& vehicle) {
    target = &vehicle;
    // Placed now: a rig switched on in this frame has its first lateUpdate
    // only in the next one, and this frame is drawn through it too. The
    // next lateUpdate jumps again, to where the vehicle is by then.
    snapNext_ = true;
    place();
    snapNext_ = true;
}

void CameraRig::nextCameraMode() {
    setCameraMode(cameraMode + 1);
}

void CameraRig::setCameraMode(int mode) {
    cameraMode = ((mode % kModeCount) + kModeCount) % kModeCount;
}

glm::vec3 CameraRig::focusPoint() const {
    const engine::GameObject* t = target.get();
    return t ? t->transform.position() + glm::vec3(0, lookHeight, 0) : transform().position();
}

glm::vec3 CameraRig::sightOrigin() const {
    const engine::GameObject* t = target.get();
    return t ? glm::vec3(t->transform.worldMatrix() * glm::vec4(0, sightHeight, 0, 1))
             : transform().position();
}

glm::vec3 CameraRig::desiredPosition() const {
    const engine::GameObject* t = target.get();
    if (!t)
        return transform().position();
    const int mode = ((cameraMode % kModeCount) + kModeCount) % kModeCount;
    const glm::vec3 origin = t->transform.position();
    if (mode == kCinematic)
        return origin + kOffsets[mode] +
               glm::vec3(std::sin(orbit_), 0, std::cos(orbit_)) * cinematicRadius;
    if (mode == kHood)
        return t->transform.worldMatrix() * glm::vec4(kOffsets[mode], 1.0f);
    return origin + headingOf(t->transform) * kOffsets[mode];
}

float clearReach(engine::Engine& engine, const engine::GameObject* ignore, const glm::vec3& from,
                 const glm::vec3& to, float probeRadius, float wallMargin) {
    const glm::vec3 way = to - from;
    const float length = glm::length(way);
    if (length < 1e-3f)
        return length;
    const glm::vec3 dir = way / length;
    // The probe square stands across the sight line; each corner's line
    // reaches the same distance along it as the centre's.
    const glm::vec3 side = std::abs(dir.y) > 0.99f
                               ? glm::vec3(1, 0, 0)
                               : glm::normalize(glm::cross(glm::vec3(0, 1, 0), dir));
    const glm::vec3 up = glm::cross(dir, side);
    RayFilter filter;
    filter.unmovingOnly = true;
    if (ignore)
        if (const auto* body = ignore->getComponent<engine::RigidBody>())
            filter.ignore = body->native();
    // Every line below stays within a box around the first pass's centre
    // line, widened by the square's half-diagonal: the broadphase is asked
    // once for them all.
    const glm::vec3 far = from + dir * (length + wallMargin);
    const glm::vec3 widen(probeRadius * 1.5f + 0.01f);
    thread_local RayCandidates candidates;
    candidates.gather(engine.physics().native(), bt(glm::min(from, far) - widen),
                      bt(glm::max(from, far) + widen), filter);
    // Pulled in, the square is tried again where the camera would now
    // stand: the corner lines close in towards the car, so a wall beside
    // the nearer place may not have crossed them further out.
    float reach = length;
    for (int pass = 0; pass < 3; ++pass) {
        // Past the camera by the margin, so it never stops right on a surface.
        const float probe = reach + wallMargin;
        const glm::vec3 end = from + dir * probe;
        const glm::vec3 ends[] = {end, end + (side + up) * probeRadius,
                                  end + (side - up) * probeRadius, end + (-side + up) * probeRadius,
                                  end + (-side - up) * probeRadius};
        float fraction = 1.0f;
        for (const glm::vec3& e : ends) {
            RayHit hit;
            if (candidates.cast(bt(from), bt(e), hit))
                fraction = std::min(fraction, static_cast<float>(hit.fraction));
        }
        if (fraction >= 1.0f)
            break;
        reach = std::clamp(fraction * probe - wallMargin, 0.0f, reach);
        if (reach <= 0.0f)
            break;
    }
    return reach;
}

float easedPull(float pull, float needed, bool snap, float releaseSharpness, float dt) {
    if (snap || needed >= pull)
        return needed;
    return needed + (pull - needed) * std::exp(-releaseSharpness * dt);
}

float CameraRig::clearReach(const glm::vec3& from, const glm::vec3& to) const {
    // A view nobody sees need not be kept clear: the sight lines are most
    // of the rig's cost.
    if (!engine().framesDrawn())
        return glm::distance(from, to);
    return kit::clearReach(engine(), target.get(), from, to, probeRadius, wallMargin);
}

glm::vec3 CameraRig::swungTowards(const glm::vec3& from, const glm::vec3& to,
                                  const glm::vec3& towards, float& reach) const {
    const glm::vec3 way = to - from;
    const float length = glm::length(way);
    const glm::vec3 axis = glm::cross(way / length, towards);
    if (glm::length(axis) < 1e-3f)
        return to;  // already that way (or straight against it)
    const glm::vec3 across = glm::normalize(axis);
    const float turn = std::acos(std::clamp(glm::dot(way / length, towards), -1.0f, 1.0f));
    auto at = [&](float angle) { return from + glm::angleAxis(angle, across) * way; };
    // The least turn that clears, to a few degrees.
    float low = 0.0f, high = turn;
    float r = clearReach(from, at(high));
    if (r < minReach) {
        reach = r;
        return at(high);
    }
    glm::vec3 best = at(high);
    reach = r;
    for (int i = 0; i < 5; ++i) {
        const float mid = 0.5f * (low + high);
        r = clearReach(from, at(mid));
        if (r >= minReach) {
            high = mid;
            best = at(mid);
            reach = r;
        } else {
            low = mid;
        }
    }
    return best;
}

bool CameraRig::targetJumped() {
    const glm::vec3 at = target->transform.position();
    const float moved = glm::distance(at, lastTarget_);
    lastTarget_ = at;
    // What driving could have covered: this frame's game time and one
    // physics step more, with room for speeding up.
    float speed = 0.0f;
    if (const auto* body = target->getComponent<engine::RigidBody>())
        speed = glm::length(body->velocity());
    const engine::Time& time = engine().time();
    return moved > jumpDistance + 1.5f * speed * (time.deltaTime + time.fixedDeltaTime);
}

void CameraRig::lateUpdate() {
    if (!target)
        return;
    orbit_ += cinematicTurnRate * engine().time().unscaledDeltaTime;
    place();
}

void CameraRig::place() {
    if (targetJumped())
        snapNext_ = true;
    const glm::vec3 goal = desiredPosition();
    const float dt = engine().time().deltaTime;
    // The hood view rides with the car; the others ease in game time, so
    // they hold still while the game is frozen.
    if (snapNext_ || cameraMode == kHood)
        follow_ = goal;
    else
        follow_ = goal + (follow_ - goal) * std::exp(-followSharpness * dt);

    const glm::vec3 from = sightOrigin();
    float length = glm::distance(from, follow_);
    if (cameraMode != kHood && length < minReach && length > 1e-3f) {
        // Never nearer than that, even with the car backing into it.
        follow_ = from + (follow_ - from) * (minReach / length);
        length = minReach;
    }
    float reach = clearReach(from, follow_);
    if (reach < minReach && cameraMode != kHood) {
        // Pinned against a wall (a car on its side at the rail) or outside
        // a loop the car runs inside: the view swings over the car, or
        // towards the car's own roof, as little as lets it see the car
        // from outside.
        const glm::vec3 ways[] = {glm::vec3(0, 1, 0), target->transform.up()};
        glm::vec3 best = follow_;
        float bestReach = reach;
        for (const glm::vec3& way : ways) {
            float r = reach;
            const glm::vec3 p = swungTowards(from, follow_, way, r);
            if (r > bestReach) {
                best = p;
                bestReach = r;
            }
            if (r >= minReach)
                break;
        }
        follow_ = best;
        reach = bestReach;
    }
    const float needed = length - reach;
    pull_ = easedPull(pull_, needed, snapNext_, releaseSharpness, dt);
    snapNext_ = false;
    // Easing back out never leaves the camera nearer than it need be.
    reach = std::max(length - pull_, std::min(minReach, reach));
    const glm::vec3 position =
        length > 1e-3f ? from + (follow_ - from) * (reach / length) : follow_;
    transform().setPosition(position);

    if (cameraMode == kHood) {
        aim_ = position + target->transform.forward();
        transform().setRotation(target->transform.rotation());
        return;
    }
    // Pulled in close, the camera looks lower down the car, keeping it in
    // the picture rather than its roof.
    const glm::vec3 focus = focusPoint();
    const float closeness = length > 1e-3f ? std::clamp(pull_ / length, 0.0f, 1.0f) : 0.0f;
    aim_ = focus + (from - focus) * closeness;
    const glm::vec3 dir = aim_ - position;
    if (glm::length(dir) > 1e-4f) {
        // Looking straight down, the picture's top is the car's front.
        const glm::vec3 look = glm::normalize(dir);
        const glm::vec3 top = std::abs(look.y) > 0.98f
                                  ? headingOf(target->transform) * glm::vec3(0, 0, 1)
                                  : glm::vec3(0, 1, 0);
        transform().setRotation(glm::quatLookAtLH(look, top));
    }
}

// ---- a camera that watches from a place of its own ---------------------------------

void CameraSight::describe(engine::ClassBuilder<CameraSight>& c) {
    c.field("releaseSharpness", &CameraSight::releaseSharpness);
}

void CameraSight::onEnable() {
    // Placed now: switched on during a frame, it is drawn in that frame
    // before its first lateUpdate.
    snap_ = true;
    lateUpdate();
}

void CameraSight::lateUpdate() {
    engine::GameObject* t = target ? target() : nullptr;
    if (!t)
        return;
    const glm::vec3 from = t->transform.worldMatrix() * glm::vec4(0, sightHeight, 0, 1);
    const float length = glm::distance(from, home);
    const float reach = engine().framesDrawn()
                            ? clearReach(engine(), t, from, home, probeRadius, wallMargin)
                            : length;
    pull_ = easedPull(pull_, length - reach, snap_, releaseSharpness, engine().time().deltaTime);
    snap_ = false;
    const glm::vec3 at =
        length > 1e-3f ? from + (home - from) * (std::max(0.0f, length - pull_) / length) : home;
    transform().setPosition(at);
    const glm::vec3 dir = from - at;
    if (glm::length(dir) > 1e-4f) {
        const glm::vec3 look = glm::normalize(dir);
        const glm::vec3 top = std::abs(look.y) > 0.98f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        transform().setRotation(glm::quatLookAtLH(look, top));
    }
}

}  // namespace kit
