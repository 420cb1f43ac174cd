#include "kit/camera_rig.h"

#include <glm/gtc/quaternion.hpp>

namespace kit {

void CameraRig::describe(engine::ClassBuilder<CameraRig>& c) {
    c.op("nextCameraMode", &CameraRig::nextCameraMode);
    c.op("setCameraMode", &CameraRig::setCameraMode);
    c.field("cameraMode", &CameraRig::cameraMode);
}

void CameraRig::setPlayerVehicle(engine::GameObject& vehicle) { target = &vehicle; }

void CameraRig::nextCameraMode() { cameraMode = (cameraMode + 1) % kModeCount; }

void CameraRig::setCameraMode(int mode) {
    cameraMode = ((mode % kModeCount) + kModeCount) % kModeCount;
}

void CameraRig::lateUpdate() {
    engine::GameObject* t = target.get();
    if (!t) return;
    // Offsets behind and above the vehicle per mode; the cinematic mode
    // circles slowly around it.
    static constexpr glm::vec3 kOffsets[kModeCount] = {
        {0, 3, -7}, {0, 1.2f, 0.5f}, {0, 6, -12}, {0, 10, -4}, {6, 2, 6}};
    const glm::vec3 focus = t->transform.position();
    glm::vec3 offset = kOffsets[cameraMode];
    if (cameraMode == kCinematic) {
        const float a = static_cast<float>(engine().time().realtime) * 0.3f;
        offset = {std::cos(a) * 8.0f, 2.5f, std::sin(a) * 8.0f};
    } else {
        offset = t->transform.rotation() * offset;
    }
    transform().setPosition(focus + offset);
    const glm::vec3 dir = focus - (focus + offset);
    if (glm::length(dir) > 1e-4f)
        transform().setRotation(glm::quatLookAtLH(glm::normalize(dir), glm::vec3(0, 1, 0)));
}

}  // namespace kit
