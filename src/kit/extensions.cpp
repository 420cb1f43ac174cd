/*
 * Keeps the process-wide hooks and random generator, plus the default steps. The nitro step spends
 * or refills a vehicle's reserve and reports how the burn stands. The controls step copies one set
 * of inputs to every controllable vehicle that no computer drives.
 */
#include "kit/extensions.h"

#include <algorithm>

#include "kit/mobile_controls.h"
#include "kit/vehicle_controller.h"

namespace kit {

Extensions& extensions() {
    static Extensions e;
    return e;
}

std::minstd_rand& randomNumbers() {
    static std::minstd_rand numbers;
    return numbers;
}

void resetRandomNumbers() {
    randomNumbers() = std::minstd_rand();
}

NitroStep defaultNitroStep(VehicleController& v, float dt) {
    v.ensureNitroSources();
    // All three limits are strict: at a reserve of 5 burning stops, and refilling waits until over
    // 10 s have passed since the last burn.
    const bool burns = v.boostInput > 1.5f && v.speed > 10.0f && v.nitroReserve > 5.0f;
    if (burns) {
        v.nitroReserve = std::max(0.0f, v.nitroReserve - v.nitroConsumption * dt);
        v.timeSinceLastBurn = 0.0f;
        if (v.nitroSound && !v.nitroSound->isPlaying())
            v.nitroSound->play();
        return NitroStep::Burning;
    }
    // Refills at two thirds of the burn rate, only after a rest.
    if (v.nitroReserve < 100.0f && v.timeSinceLastBurn > 10.0f)
        v.nitroReserve = std::min(100.0f, v.nitroReserve + v.nitroConsumption / 1.5f * dt);
    v.timeSinceLastBurn += dt;
    // The playing sound is the only record of a burn, so without a nitroSound Ended is never
    // returned.
    if (!v.nitroSound || !v.nitroSound->isPlaying())
        return NitroStep::Idle;
    // The first step after a burn.
    v.nitroSound->stop();
    if (v.blowOffSound && !v.blowOffClips.empty()) {
        // Both bounds are inclusive; the empty check above keeps size() - 1 from wrapping.
        std::uniform_int_distribution<std::size_t> pick(0, v.blowOffClips.size() - 1);
        v.blowOffSound->clip = v.blowOffClips[pick(randomNumbers())];
        v.blowOffSound->play();
    }
    return NitroStep::Ended;
}

void defaultMobileControlsStep(MobileControls& controls) {
    for (VehicleController* v : VehicleController::all()) {
        if (!v->canControl || v->computerDriven)
            continue;
        v->throttleInput = controls.throttle;
        v->brakeInput = controls.brake;
        v->steerInput = controls.steer;
        v->boostInput = controls.boost;
    }
}

}  // namespace kit
