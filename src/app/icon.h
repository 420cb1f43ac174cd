#pragma once
// The game's icon: a red car leaping off a stunt ramp against an evening sky.
// It is one list of shapes on a 256-unit square, drawn to pixels for the PNG
// icons and the window, and written out as the desktop's scalable SVG, so
// every size shows the same picture.

#include <cstdint>
#include <string>
#include <vector>

namespace app {

inline constexpr int kIconUnits = 256;  // the side of the square the shapes are laid out on

// size × size RGBA8 pixels, top row first, straight (not premultiplied)
// alpha; transparent outside the icon's rounded square. size must be > 0.
std::vector<std::uint8_t> iconPixels(int size);

// The same picture as an SVG document on a 256 × 256 view box.
std::string iconSvg();

}  // namespace app
