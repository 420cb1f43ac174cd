#include "game/gameplay/game_kit_extensions.h"

#include <algorithm>
#include <random>

#include "engine/engine.h"
#include "game/core/game_constant.h"
#include "game/gameplay/game_play_script_handler.h"
#include "kit/extensions.h"
#include "kit/mobile_controls.h"
#include "kit/vehicle_controller.h"

namespace {

constexpr float kBurnBoostInput = 1.5f;
constexpr float kBurnMinSpeed = 10.0f;
constexpr float kBurnMinReserve = 5.0f;
constexpr float kRefillAfterSeconds = 10.0f;
constexpr float kBoostFov = 90.0f;
constexpr float kNormalFov = 60.0f;
constexpr float kFovSeconds = 3.0f;

void setActive(const engine::Ref<engine::GameObject>& object, bool on) {
    if (engine::GameObject* o = object.get())
        o->setActive(on);
}

// A new field-of-view tween replaces the running one, so a long burn does
// not pile up one tween per physics step.
void tweenFov(kit::VehicleController& vehicle, float to) {
    engine::Camera* cam = vehicle.nitroCamera.get();
    if (!cam)
        return;
    engine::Tweens& tweens = vehicle.engine().tweens();
    tweens.cancelAll(cam);
    tweens.fieldOfView(*cam, to, kFovSeconds);
}

void playBlowOff(kit::VehicleController& vehicle) {
    engine::AudioSource* blow = vehicle.blowOffSound.get();
    if (!blow || vehicle.blowOffClips.empty())
        return;
    static std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, vehicle.blowOffClips.size() - 1);
    blow->clip = vehicle.blowOffClips[pick(rng)];
    blow->play();
}

}  // namespace

void installGameKitExtensions() {
    kit::Extensions& ext = kit::extensions();
    ext.vehicleStart = gameVehicleStart;
    ext.nitroStep = gameNitroStep;
    ext.mobileControlsStep = gameMobileControlsStep;
}

void gameVehicleStart(kit::VehicleController& vehicle) {
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    if (!gp || !gp->isGameplay)
        return;
    if (engine::Camera* cam = gp->renderCamera())
        vehicle.nitroCamera = cam;
}

void gameNitroStep(kit::VehicleController& v, float dt) {
    v.ensureNitroSources();
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    const bool burns = v.boostInput > kBurnBoostInput && v.speed > kBurnMinSpeed &&
                       v.nitroReserve > kBurnMinReserve;
    if (burns) {
        v.nitroReserve -= v.nitroConsumption * dt;
        v.timeSinceLastBurn = 0.0f;
        if (engine::AudioSource* nos = v.nitroSound.get(); nos && !nos->isPlaying())
            nos->play();
        if (gp) {
            setActive(gp->slowMoButton, false);
            setActive(gp->boostEffect, true);
        }
        tweenFov(v, kBoostFov);
        return;
    }

    GameConstant::boost = false;
    // Refills at two thirds of the burn rate, only after a rest.
    if (v.nitroReserve < 100.0f && v.timeSinceLastBurn > kRefillAfterSeconds)
        v.nitroReserve = std::min(100.0f, v.nitroReserve + v.nitroConsumption / 1.5f * dt);
    v.timeSinceLastBurn += dt;
    engine::AudioSource* nos = v.nitroSound.get();
    if (nos && nos->isPlaying()) {
        // The first step after a burn.
        nos->stop();
        playBlowOff(v);
        if (gp) {
            setActive(gp->slowMoButton, true);
            setActive(gp->boostEffect, false);
        }
        tweenFov(v, kNormalFov);
    }
}

void gameMobileControlsStep(kit::MobileControls& controls) {
    kit::defaultMobileControlsStep(controls);
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    if (!gp || !gp->isNosActive)
        return;
    for (kit::VehicleController* v : kit::VehicleController::all()) {
        if (!v->canControl || v->computerDriven)
            continue;
        v->boostInput = 2.5f;
        v->throttleInput = 1.0f;
    }
}
