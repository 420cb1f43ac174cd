// Any bytes as a level file: the loader answers a LevelData or a DataError,
// never a crash, a hang or undefined behaviour.

#include "fuzz_input.h"
#include "scenes/data_file.h"
#include "scenes/level_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzing::writeInput("level_1.json", data, size);
    try {
        const scenes::LevelData level = scenes::loadLevel(file, 1);
        if (level.route.size() < 2 || level.name.empty())
            __builtin_trap();  // the loader's own promises
    } catch (const scenes::DataError&) {
    }
    return 0;
}
