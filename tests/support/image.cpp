/*
 * Loads an image as packed RGB bytes and measures how varied it is, by counting colours and by the
 * spread of brightness.
 */
#include "support/image.h"

#include <cmath>
#include <unordered_set>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace testsupport {

std::array<int, 3> Picture::at(int x, int y) const {
    // Widened before multiplying so that large pictures do not overflow int. With width 4, pixel
    // (1, 2) starts at byte (2 * 4 + 1) * 3 = 27. Nothing is range-checked, so x and y must lie
    // inside the picture.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::size_t Picture::distinctColours() const {
    std::unordered_set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        colours.insert(static_cast<std::uint32_t>(rgb[i]) << 16 |
                       static_cast<std::uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2]);
    return colours.size();
}

double Picture::lumaSpread() const {
    const std::size_t n = rgb.size() / 3;
    if (n == 0)
        return 0.0;
    double sum = 0.0, sum2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double y = 0.299 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] + 0.114 * rgb[3 * i + 2];
        sum += y;
        sum2 += y * y;
    }
    const double mean = sum / static_cast<double>(n);
    // Mean of the squares minus the square of the mean; rounding can push that just below zero,
    // hence the max. Half black and half white gives 32512.5 - 16256.25, so a spread of 127.5.
    return std::sqrt(std::max(0.0, sum2 / static_cast<double>(n) - mean * mean));
}

std::optional<Picture> loadPng(const std::string& path) {
    int w = 0, h = 0, channels = 0;
    // The 3 forces RGB whatever the file holds, matching the size copied below.
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (!pixels)
        return std::nullopt;
    Picture p;
    p.width = w;
    p.height = h;
    p.rgb.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 3);
    stbi_image_free(pixels);
    return p;
}

}  // namespace testsupport
