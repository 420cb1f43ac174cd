#pragma once
// What a screenshot shows, for tests that check a rendered frame is a real
// picture and not a blank or single-colour window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // row by row from the top, 3 bytes a pixel

    std::array<int, 3> at(int x, int y) const;
    std::size_t distinctColours() const;
    // Standard deviation of the pixels' luma (0-255): near 0 for a flat frame.
    double lumaSpread() const;
};

// Reads a PNG; nullopt when it cannot.
std::optional<Picture> loadPng(const std::string& path);

}  // namespace testsupport
