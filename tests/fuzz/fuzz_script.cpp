// Any bytes as a scenario: the runner parses every line or reports the first
// bad one with its number, never anything else.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "headless/runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::ostringstream out;
    static const headless::Runner runner(out);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)runner.parse(text);
    } catch (const headless::BadLine& e) {
        if (e.line() < 1)
            __builtin_trap();
    }
    return 0;
}
