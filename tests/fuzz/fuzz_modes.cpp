// Any bytes as modes.json: modes or a DataError.

#include "fuzz_input.h"
#include "scenes/assets.h"
#include "scenes/data_file.h"

// Loads the input as a modes file and traps if the loader accepts it yet returns no modes; a
// DataError is fine.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzing::writeInput("modes.json", data, size);
    try {
        const auto modes = scenes::loadModes(file);
        if (modes.empty())
            __builtin_trap();
    } catch (const scenes::DataError&) {
    }
    return 0;
}
