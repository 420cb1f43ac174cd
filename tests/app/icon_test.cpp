/*
 * Checks the two forms of the app icon: iconPixels, which draws it at a given size as rows of
 * four-byte RGBA pixels, and iconSvg, which writes it as text. The pixel tests sample chosen
 * points of the large icon and then compare a small icon with the large one averaged down. The
 * text test uses regular expressions rather than an XML parser to check that ids are unique,
 * references resolve and tags nest.
 */
#include "app/icon.h"

#include <array>
#include <cstdlib>
#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace app {
namespace {

using Rgba = std::array<int, 4>;

Rgba pixel(const std::vector<std::uint8_t>& pixels, int size, int x, int y) {
    // Widened before multiplying, so the index is computed in size_t. At size 256 the pixel (128,
    // 18) starts at byte (18 * 256 + 128) * 4 = 18944. Nothing checks the range: x and y must be
    // below size.
    const std::size_t at = (static_cast<std::size_t>(y) * size + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// Off by at most `tolerance` in every channel.
bool near(const Rgba& a, const Rgba& b, int tolerance) {
    // Alpha is compared too, and colour counts even where alpha is 0, so an outside pixel must be
    // exactly transparent black.
    for (int c = 0; c < 4; ++c)
        if (std::abs(a[c] - b[c]) > tolerance)
            return false;
    return true;
}

// The rounded square, its edges smoothed, with the picture inside: sky at
// the top, ground at the bottom, nothing past the rounded corners.
TEST(Icon, RoundedSquareOfSkyAndGround) {
    constexpr int kSize = 256;
    const std::vector<std::uint8_t> pixels = iconPixels(kSize);
    // Fatal, because pixel() would read past the end of a shorter buffer.
    ASSERT_EQ(pixels.size(), std::size_t{kSize * kSize * 4});
    struct Case {
        const char* what;
        int x, y;
        Rgba want;
        int tolerance;
    };
    const Case cases[] = {
        {"outside, top left", 0, 0, {0, 0, 0, 0}, 0},
        {"outside, bottom right", 255, 255, {0, 0, 0, 0}, 0},
        {"beyond the rounded corner", 22, 22, {0, 0, 0, 0}, 0},
        {"sky at the top", 128, 18, {0x1d, 0x40, 0x9e, 255}, 4},
        {"ground at the bottom", 60, 236, {0x24, 0x28, 0x3c, 255}, 1},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(pixel(pixels, kSize, c.x, c.y), c.want, c.tolerance)) << c.what;

    // Row 20 crosses the corner's curve between these columns. A hard edge would jump from alpha 0
    // straight to 255 and leave the flag false.
    bool smoothed = false;
    for (int x = 16; x < 60 && !smoothed; ++x) {
        const int alpha = pixel(pixels, kSize, x, 20)[3];
        smoothed = alpha > 0 && alpha < 255;
    }
    EXPECT_TRUE(smoothed) << "the corner's edge has no partly covered pixel";
}

// A small icon is the large one scaled down, not a different crop.
TEST(Icon, SmallSizesShowTheSamePicture) {
    const std::vector<std::uint8_t> large = iconPixels(256);
    const std::vector<std::uint8_t> small = iconPixels(64);
    int far = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Totals over the 4 by 4 block of large pixels that one small pixel covers: colour
            // weighted by alpha in the first three, plain alpha in the last.
            std::array<int, 4> sum{};
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const Rgba p = pixel(large, 256, x * 4 + sx, y * 4 + sy);
                    // Weighting keeps transparent pixels from darkening the edge. With 12 opaque
                    // pixels of red 200 and 4 empty ones, 612000 / 3060 gives 200, where a plain
                    // average would give 150.
                    for (int c = 0; c < 4; ++c)
                        sum[c] += c < 3 ? p[c] * p[3] : p[3];
                }
            const Rgba s = pixel(small, 64, x, y);
            const int alpha = sum[3] / 16;
            // Colour only counts where the pixel is mostly covered.
            bool same = std::abs(s[3] - alpha) <= 24;
            for (int c = 0; c < 3 && alpha > 128; ++c)
                same = same && std::abs(s[c] - sum[c] / std::max(sum[3], 1)) <= 24;
            far += same ? 0 : 1;
        }
    }
    // At most 8 of the 4096 pixels may differ.
    EXPECT_LE(far, 8) << "pixels of the 64-pixel icon that differ from the 256-pixel one";
}

TEST(Icon, SvgIsOneDocumentWhoseReferencesResolve) {
    const std::string svg = iconSvg();
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string::npos);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));

    // All ids are gathered before any reference is checked, so a reference may come before the
    // element it names.
    std::set<std::string> ids;
    const std::regex id("id=\"([a-z0-9]+)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), id); it != std::sregex_iterator();
         ++it)
        EXPECT_TRUE(ids.insert((*it)[1]).second) << "id " << (*it)[1] << " given twice";
    const std::regex ref("url\\(#([a-z0-9]+)\\)");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), ref); it != std::sregex_iterator();
         ++it)
        EXPECT_TRUE(ids.contains((*it)[1])) << "url(#" << (*it)[1] << ") names no element";

    // Every element opened is closed, in order.
    std::vector<std::string> open;
    // The middle part matches as little as it can, which leaves the slash of a self-closing tag to
    // the third group. The XML declaration is passed over because a question mark is not a letter.
    const std::regex tag("<(/?)([a-zA-Z]+)[^>]*?(/?)>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tag); it != std::sregex_iterator();
         ++it) {
        const std::string name = (*it)[2];
        if ((*it)[1] == "/") {
            // Fatal, since back() and pop_back() need a tag that is still open.
            ASSERT_FALSE(open.empty()) << "</" << name << "> closes nothing";
            EXPECT_EQ(open.back(), name);
            open.pop_back();
        } else if ((*it)[3] != "/") {
            open.push_back(name);
        }
    }
    EXPECT_TRUE(open.empty()) << "unclosed <" << (open.empty() ? "" : open.back()) << ">";
}

}  // namespace
}  // namespace app
