#include "kit/vehicle_controller.h"

#include <algorithm>

#include "kit/extensions.h"

namespace kit {

namespace {
std::vector<engine::Ref<VehicleController>>& registry() {
    static std::vector<engine::Ref<VehicleController>> list;
    return list;
}
}  // namespace

void VehicleController::describe(engine::ClassBuilder<VehicleController>& c) {
    c.op("reset", &VehicleController::reset);
    c.field("throttleInput", &VehicleController::throttleInput);
    c.field("brakeInput", &VehicleController::brakeInput);
    c.field("steerInput", &VehicleController::steerInput);
    c.field("boostInput", &VehicleController::boostInput);
    c.field("canControl", &VehicleController::canControl);
    c.field("computerDriven", &VehicleController::computerDriven);
    c.field("nitroReserve", &VehicleController::nitroReserve);
    c.field("speed", &VehicleController::speed);
}

std::vector<VehicleController*> VehicleController::all() {
    std::vector<VehicleController*> out;
    auto& list = registry();
    std::erase_if(list, [](const engine::Ref<VehicleController>& r) { return !r; });
    for (auto& r : list) out.push_back(r.get());
    return out;
}

void VehicleController::awake() { registry().emplace_back(this); }

void VehicleController::onDestroy() {
    std::erase_if(registry(), [this](const engine::Ref<VehicleController>& r) {
        return !r || r.get() == this;
    });
}

void VehicleController::start() {
    if (extensions().vehicleStart) extensions().vehicleStart(*this);
}

void VehicleController::fixedUpdate() {
    const float dt = engine().time().fixedDeltaTime;
    if (extensions().nitroStep)
        extensions().nitroStep(*this, dt);
    else
        defaultNitroStep(*this, dt);
}

void VehicleController::reset() {
    // Upright where it stands, keeping its heading.
    glm::vec3 euler = transform().eulerAngles();
    transform().setEulerAngles({0.0f, euler.y, 0.0f});
    speed = 0.0f;
    ++resets_;
}

void VehicleController::ensureNitroSources() {
    if (!nitroSound) {
        auto& o = engine().createObject("NOS Sound AudioSource", &gameObject());
        auto& src = o.addComponent<engine::AudioSource>();
        src.clip = nitroClip;
        src.loop = true;
        nitroSound = &src;
    }
    if (!blowOffSound) {
        auto& o = engine().createObject("NOS Blow", &gameObject());
        blowOffSound = &o.addComponent<engine::AudioSource>();
    }
}

}  // namespace kit
