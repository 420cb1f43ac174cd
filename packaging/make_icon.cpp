// Writes the game's icon for installing: make_icon SVG PNG SIZE writes the
// scalable icon to SVG and a SIZE × SIZE picture of it to PNG.

#include <charconv>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "app/icon.h"
#include "app/screenshot.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_icon SVG PNG SIZE\n";
        return 2;
    }
    const std::string_view sizeText = argv[3];
    int size = 0;
    if (const auto [end, ec] = std::from_chars(sizeText.begin(), sizeText.end(), size);
        ec != std::errc{} || end != sizeText.end() || size <= 0 || size > 4096) {
        std::cerr << "make_icon: the size must be a number of pixels from 1 to 4096\n";
        return 2;
    }
    std::ofstream svg(argv[1], std::ios::binary | std::ios::trunc);
    svg << app::iconSvg();
    if (!svg.flush()) {
        std::cerr << "make_icon: cannot write " << argv[1] << '\n';
        return 1;
    }
    std::string error;
    if (!app::writePng(argv[2], size, size, app::iconPixels(size), &error)) {
        std::cerr << "make_icon: " << error << '\n';
        return 1;
    }
    return 0;
}
