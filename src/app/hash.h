#pragma once
// FNV-1a over bytes, carried on from `h` (start from kHashSeed): cheap keys
// for what a frame draws and for cached programs.

#include <cstddef>
#include <cstdint>

namespace app {

inline constexpr std::uint64_t kHashSeed = 1469598103934665603ull;

inline std::uint64_t mixHash(std::uint64_t h, const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

}  // namespace app
