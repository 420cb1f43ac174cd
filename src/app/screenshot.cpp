/*
 * Turns RGBA8 pixels into PNG files through stb_image_write, whose implementation is compiled here
 * as static functions. A framebuffer capture is read bottom row first, made opaque, flipped into a
 * second buffer and then encoded by writePng. Failures return false, with a reason in `error`
 * unless it is null.
 */
#include "app/screenshot.h"

#include <epoxy/gl.h>

#include <algorithm>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace app {

namespace {

bool enoughPixels(int width, int height, const std::vector<std::uint8_t>& rgba,
                  std::string* error) {
    // Widening before multiplying keeps the byte count out of int range limits: 2 x 2 pixels need
    // 16 bytes. A longer buffer passes, its excess unused.
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height)) {
        if (error)
            *error = "no pixels to write";
        return false;
    }
    return true;
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string* error) {
    if (!enoughPixels(width, height, rgba, error))
        return false;
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool writePngBottomUp(const std::string& path, int width, int height,
                      const std::vector<std::uint8_t>& rgba, std::string* error) {
    // Checked before the flip, which reads `height` full rows from `rgba`.
    if (!enoughPixels(width, height, rgba, error))
        return false;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> topDown(row * static_cast<std::size_t>(height));
    // With height 3, output rows 0, 1, 2 come from input rows 2, 1, 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(rgba.data() + row * static_cast<std::size_t>(height - 1 - y), row,
                    topDown.data() + row * static_cast<std::size_t>(y));
    return writePng(path, width, height, topDown, error);
}

bool writeFramebufferPng(const std::string& path, int width, int height, std::string* error) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    // The flip expects rows of exactly width * 4 bytes, without padding. This setting and the read
    // buffer stay changed in the context afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The window has no use for alpha; a cleared alpha would read as transparent.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    return writePngBottomUp(path, width, height, pixels, error);
}

}  // namespace app
