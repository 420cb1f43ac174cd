#include "game/gameplay/game_kit_extensions.h"

#include "engine/engine.h"
#include "game/core/game_constant.h"
#include "game/gameplay/game_play_internal.h"
#include "game/gameplay/game_play_script_handler.h"
#include "kit/extensions.h"
#include "kit/mobile_controls.h"
#include "kit/vehicle_controller.h"

namespace {

using gameplay::setActive;

constexpr float kBoostFov = 90.0f;
constexpr float kNormalFov = 60.0f;
constexpr float kFovSeconds = 3.0f;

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

// The kit spends and refills the reserve and plays the nitro sounds; the game
// adds the HUD and the camera's field of view.
void gameNitroStep(kit::VehicleController& v, float dt) {
    const kit::NitroStep step = kit::defaultNitroStep(v, dt);
    GamePlayScript_Handler* gp = GamePlayScript_Handler::gph.get();
    if (step == kit::NitroStep::Burning) {
        if (gp) {
            setActive(gp->slowMoButton, false);
            setActive(gp->boostEffect, true);
        }
        tweenFov(v, kBoostFov);
        return;
    }
    GameConstant::boost = false;
    if (step == kit::NitroStep::Ended) {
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
