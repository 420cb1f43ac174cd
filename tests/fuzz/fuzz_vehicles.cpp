// Any bytes as vehicles.json: vehicles or a DataError.

#include "fuzz_input.h"
#include "scenes/assets.h"
#include "scenes/data_file.h"

// Loads the input as a vehicles file and checks the mass and derived speed of each vehicle
// accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzing::writeInput("vehicles.json", data, size);
    try {
        for (const scenes::VehicleData& v : scenes::loadVehicles(file)) {
            const scenes::VehicleStats stats = scenes::statsOf(v);
            // Written as negated comparisons so that a NaN traps too; mass <= 0 would let it pass.
            if (!(v.mass > 0.0f) || !(stats.speed >= 0.0f))
                __builtin_trap();
        }
    } catch (const scenes::DataError&) {
    }
    return 0;
}
