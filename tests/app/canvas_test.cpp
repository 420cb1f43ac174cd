/*
 * Checks how a 1920x1080 canvas is mapped into windows of other sizes. A table of windows covers
 * the scale and the bars; the other tests cover conversion both ways, the strip kept free for a
 * banner, and windows with no room at all.
 */
#include "app/canvas.h"

#include <utility>

#include <gtest/gtest.h>

namespace app {
namespace {

// A window size in pixels with its expected mapping: scale is window pixels per canvas unit, the
// offsets are the left and top bars.
struct FitCase {
    int width, height;
    float scale, offsetX, offsetY;
};

class CanvasFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(CanvasFit, ScalesUniformlyAndCentresWithBars) {
    const FitCase c = GetParam();
    // The tighter axis sets the scale. For 1080x1080 that is 1080 / 1920 = 0.5625, so the canvas
    // is 607.5 high and half of the spare 472.5 gives the 236.25 offset.
    const CanvasMapping m = CanvasMapping::fit(c.width, c.height);
    EXPECT_FLOAT_EQ(m.scale(), c.scale);
    EXPECT_FLOAT_EQ(m.offset().x, c.offsetX);
    EXPECT_FLOAT_EQ(m.offset().y, c.offsetY);
    // The canvas's corners land inside the window, touching two opposite edges.
    const PixelRect area = m.canvasArea();
    EXPECT_GE(area.x, 0.0f);
    EXPECT_GE(area.y, 0.0f);
    // The small slack absorbs float rounding from scales such as 2/3.
    EXPECT_LE(area.x + area.width, static_cast<float>(c.width) + 1e-3f);
    EXPECT_LE(area.y + area.height, static_cast<float>(c.height) + 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CanvasFit,
    ::testing::Values(FitCase{1920, 1080, 1.0f, 0.0f, 0.0f},        // the reference itself
                      FitCase{1280, 720, 2.0f / 3.0f, 0.0f, 0.0f},  // same aspect, smaller
                      FitCase{3840, 2160, 2.0f, 0.0f, 0.0f},        // 4K
                      FitCase{2560, 1080, 1.0f, 320.0f, 0.0f},  // ultrawide: bars left and right
                      FitCase{1080, 1080, 0.5625f, 0.0f, 236.25f},  // square: bars top and bottom
                      FitCase{1280, 1024, 2.0f / 3.0f, 0.0f, 152.0f}));

TEST(CanvasMapping, RectsAndPointsRoundTrip) {
    const CanvasMapping m = CanvasMapping::fit(2560, 1080);
    const PixelRect r = m.toWindow(engine::RectLayout{100, 200, 300, 50});
    // Scale is 1 with a 320 px bar on the left, so x goes from 100 to 420 and y stays.
    EXPECT_FLOAT_EQ(r.x, 420.0f);
    EXPECT_FLOAT_EQ(r.y, 200.0f);
    EXPECT_FLOAT_EQ(r.width, 300.0f);
    EXPECT_FLOAT_EQ(r.height, 50.0f);
    const glm::vec2 back = m.toCanvas(glm::vec2{r.x, r.y});
    EXPECT_FLOAT_EQ(back.x, 100.0f);
    EXPECT_FLOAT_EQ(back.y, 200.0f);

    const CanvasMapping k = CanvasMapping::fit(3840, 2160);
    EXPECT_FLOAT_EQ(k.fontPixels(40.0f), 80.0f);
    const glm::vec2 p = k.toCanvas(k.toWindow(glm::vec2{1919.5f, 0.25f}));
    EXPECT_NEAR(p.x, 1919.5f, 1e-3f);
    EXPECT_NEAR(p.y, 0.25f, 1e-3f);
}

// With the banner's strip reserved, the whole canvas lies above it.
TEST(CanvasMapping, ABannerStripPushesTheCanvasAboveIt) {
    // In the portrait window the width limits the scale; in the others it is the height left above
    // the strip.
    for (const auto& [w, h] : {std::pair{1280, 720}, {1920, 1080}, {3840, 2160}, {1080, 1920}}) {
        const float strip = bannerStripHeight(w, h);
        EXPECT_GE(strip, 36.0f);
        const PixelRect area = CanvasMapping::fit(w, h, strip).canvasArea();
        EXPECT_LE(area.y + area.height, static_cast<float>(h) - strip + 1e-3f) << w << "x" << h;
        EXPECT_GE(area.y, 0.0f);
        EXPECT_GE(area.x, 0.0f);
    }
    // 1280x720: the strip is 56 px, the canvas fits 664 px of height.
    const CanvasMapping m = CanvasMapping::fit(1280, 720, bannerStripHeight(1280, 720));
    // 720 - 56 = 664 px of height sets the scale, so the spare room is at the sides and the top
    // offset is 0.
    EXPECT_FLOAT_EQ(m.scale(), 664.0f / 1080.0f);
    EXPECT_FLOAT_EQ(m.offset().y, 0.0f);
    // A 60 px strip in a 50 px window leaves less than nothing; the scale stops at 0 and does not
    // go negative.
    EXPECT_EQ(CanvasMapping::fit(1280, 50, 60.0f).scale(), 0.0f);  // nothing left
}

TEST(CanvasMapping, WindowWithoutAreaMapsToOrigin) {
    const CanvasMapping m = CanvasMapping::fit(0, 720);
    EXPECT_EQ(m.scale(), 0.0f);
    // A zero scale cannot be inverted, so the result is the origin and not an infinity or NaN.
    const glm::vec2 c = m.toCanvas(glm::vec2{10, 10});
    EXPECT_EQ(c, glm::vec2(0.0f));
}

}  // namespace
}  // namespace app
