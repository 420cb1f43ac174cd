#pragma once
// Writing frames to PNG files.

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// `rgba` holds width × height RGBA8 pixels, top row first.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string* error);

// `rgba` holds width × height RGBA8 pixels with the bottom row first (the
// way OpenGL reads them); the file has the top row first.
bool writePngBottomUp(const std::string& path, int width, int height,
                      const std::vector<std::uint8_t>& rgba, std::string* error);

// Reads the current framebuffer (back buffer) and writes it. Needs a GL context.
bool writeFramebufferPng(const std::string& path, int width, int height, std::string* error);

}  // namespace app
