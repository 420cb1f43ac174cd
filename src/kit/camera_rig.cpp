#include "kit/camera_rig.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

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

}  // namespace

void CameraRig::describe(engine::ClassBuilder<CameraRig>& c) {
    c.op("nextCameraMode", &CameraRig::nextCameraMode);
    c.op("setCameraMode", &CameraRig::setCameraMode);
    c.field("cameraMode", &CameraRig::cameraMode);
    c.field("followSharpness", &CameraRig::followSharpness);
}

void CameraRig::setPlayerVehicle(engine::GameObject& vehicle) {
    target = &vehicle;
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

void CameraRig::lateUpdate() {
    if (!target)
        return;
    orbit_ += cinematicTurnRate * engine().time().unscaledDeltaTime;
    const glm::vec3 goal = desiredPosition();
    glm::vec3 position = goal;
    // The hood view rides with the car; the others ease in game time, so
    // they hold still while the game is frozen.
    if (!snapNext_ && cameraMode != kHood) {
        const float keep = std::exp(-followSharpness * engine().time().deltaTime);
        position = goal + (transform().position() - goal) * keep;
    }
    snapNext_ = false;
    transform().setPosition(position);

    if (cameraMode == kHood) {
        transform().setRotation(target->transform.rotation());
        return;
    }
    const glm::vec3 dir = focusPoint() - position;
    if (glm::length(dir) > 1e-4f)
        transform().setRotation(glm::quatLookAtLH(glm::normalize(dir), glm::vec3(0, 1, 0)));
}

}  // namespace kit
