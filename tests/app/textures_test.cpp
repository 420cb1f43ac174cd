/*
 * Tests the procedural textures by calling free functions that take all their input as arguments,
 * so the tests are independent of each other. A name selects a kind, textureTexel evaluates that
 * kind's pattern at a point (u, v), generateTexture bakes the pattern into RGBA bytes, and
 * halveTexture averages those bytes into the next mipmap level. Many pattern checks compare
 * brightness between points or against a bound instead of fixing a colour, which leaves room to
 * retune shades.
 */
#include "app/textures.h"

#include <cmath>

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(Textures, ChosenByNameIgnoringCase) {
    struct Case {
        const char* name;
        TextureKind kind;
    };
    // A keyword may sit anywhere in the name, as in "OldWood" or "FinishChecker". Empty and
    // unmatched names fall back to Plain.
    const Case cases[] = {{"checker", TextureKind::Checker},
                          {"FinishChecker", TextureKind::Checker},
                          {"kerb_stripes", TextureKind::Stripes},
                          {"BoostArrows", TextureKind::Arrows},
                          {"boost", TextureKind::Arrows},
                          {"Road", TextureKind::Asphalt},
                          {"grass", TextureKind::Grass},
                          {"crate", TextureKind::Crate},
                          {"OldWood", TextureKind::Crate},
                          {"facade", TextureKind::Facade},
                          {"BuildingWindows", TextureKind::Facade},
                          {"", TextureKind::Plain},
                          {"paint", TextureKind::Plain}};
    for (const Case& c : cases)
        EXPECT_EQ(textureKindFor(c.name), c.kind) << c.name;
}

TEST(Textures, CheckerAlternatesByCellAndRepeatsEveryUnit) {
    // Samples sit at cell centres, half a cell from the nearest edge, so rounding can't tip them
    // into a neighbour. One step in u flips the colour, and a further step in v flips it back.
    const float cell = 1.0f / kCheckerCells;
    const glm::vec4 a = textureTexel(TextureKind::Checker, cell * 0.5f, cell * 0.5f);
    const glm::vec4 b = textureTexel(TextureKind::Checker, cell * 1.5f, cell * 0.5f);
    const glm::vec4 c = textureTexel(TextureKind::Checker, cell * 1.5f, cell * 1.5f);
    EXPECT_EQ(a, glm::vec4(1.0f));
    EXPECT_LT(b.r, 0.5f);
    EXPECT_EQ(b.a, 1.0f);
    EXPECT_EQ(c, a);
    // Exact equality holds although u + shift rounds, because colour is constant within a cell and
    // these points lie off the edges. The shift of -1 covers negative coordinates: 0.1 becomes
    // -0.9 and must wrap back to 0.1.
    for (float u : {0.1f, 0.37f, 0.9f})
        for (float shift : {1.0f, -1.0f, 7.0f}) {
            EXPECT_EQ(textureTexel(TextureKind::Checker, u + shift, 0.2f),
                      textureTexel(TextureKind::Checker, u, 0.2f))
                << u << " + " << shift;
        }
}

// A one-metre box's face spans a quarter repeat centred on the repeat's
// corner: it must show one whole crate, seam on its edges, and two such
// crates side by side must look alike (no seam or tone step mid-face where
// the repeat wraps).
TEST(Textures, AOneMetreBoxShowsOneWholeCrate) {
    // Half a crate's width in texture units. With four crates to a repeat it is 0.125, so the face
    // runs from -0.125 to 0.125 around the corner at 0.
    const float half = 0.5f / kCrateCells;
    for (float t : {-0.9f, -0.3f, 0.0f, 0.4f, 0.8f}) {
        for (float edge : {-half, half}) {
            // The seam must be dark along the whole edge, so t walks along it as a fraction of the
            // half width. The next check swaps u and v for the other pair of edges.
            EXPECT_LT(textureTexel(TextureKind::Crate, edge, t * half).r, 0.5f) << t;
            EXPECT_LT(textureTexel(TextureKind::Crate, t * half, edge).r, 0.5f) << t;
        }
    }
    int seams = 0;
    // Starting at 1 and stopping at 39 skips the two edges, which are seams themselves. The count
    // is of dark samples, not of separate seams.
    for (int i = 1; i < 40; ++i) {
        const float x = -half + 2.0f * half * static_cast<float>(i) / 40.0f;
        if (textureTexel(TextureKind::Crate, x, 0.013f).r < 0.45f)
            ++seams;
        // The crate on either side of the repeat's edge is one crate.
        EXPECT_NEAR(textureTexel(TextureKind::Crate, x, 0.3f * half).r,
                    textureTexel(TextureKind::Crate, x + 1.0f, 0.3f * half).r, 1e-5f);
    }
    EXPECT_LE(seams, 2);  // the brace may cross, no seam runs through the face
}

TEST(Textures, FacadeWindowsAreDarkerThanTheWallAndTileSeamlessly) {
    const float bay = 1.0f / kFacadeBays;
    // Both samples share v = 0.5 and differ only in u: 0.3 of a bay lands in the glass, 0.02 in
    // the wall beside it.
    const glm::vec4 glass = textureTexel(TextureKind::Facade, 0.3f * bay, 0.5f);
    const glm::vec4 wall = textureTexel(TextureKind::Facade, 0.02f * bay, 0.5f);
    EXPECT_LT(glass.r + glass.g + glass.b, 0.6f * (wall.r + wall.g + wall.b));
    EXPECT_GT(glass.b, glass.r);  // the sky in the glass
    // 0.999 and 0.001 lie on either side of the wrap, so a near match means no visible join
    // between repeats.
    for (float v : {0.05f, 0.5f, 0.95f})
        EXPECT_NEAR(textureTexel(TextureKind::Facade, 0.999f, v).r,
                    textureTexel(TextureKind::Facade, 0.001f, v).r, 0.05f)
            << v;
}

TEST(Textures, StripesRunAcrossU) {
    const float w = 1.0f / kStripeCount;
    // Neighbouring stripe centres must differ, while moving along v within one stripe must change
    // nothing.
    EXPECT_NE(textureTexel(TextureKind::Stripes, w * 0.5f, 0.3f),
              textureTexel(TextureKind::Stripes, w * 1.5f, 0.3f));
    EXPECT_EQ(textureTexel(TextureKind::Stripes, w * 0.5f, 0.1f),
              textureTexel(TextureKind::Stripes, w * 0.5f, 0.9f));
}

TEST(Textures, ArrowsPointAlongV) {
    // On the centre line the chevron's tip is the only bright stretch.
    int bright = 0;
    // Sampled v runs from 0.005 to 0.995, so -1 can only mean that nothing bright was found.
    float firstBright = -1.0f;
    for (int i = 0; i < 100; ++i) {
        const float v = (static_cast<float>(i) + 0.5f) / 100.0f;
        if (textureTexel(TextureKind::Arrows, 0.5f, v).r > 0.9f) {
            if (firstBright < 0)
                firstBright = v;
            ++bright;
        }
    }
    EXPECT_GT(bright, 0);
    EXPECT_LT(bright, 50);
    // Towards the edges the chevron's arms fall back to lower v.
    float edgeBright = -1.0f;
    // The extra condition ends the scan at the first bright sample, which is the lowest v on the
    // arm.
    for (int i = 0; i < 100 && edgeBright < 0; ++i) {
        const float v = (static_cast<float>(i) + 0.5f) / 100.0f;
        if (textureTexel(TextureKind::Arrows, 0.85f, v).r > 0.9f)
            edgeBright = v;
    }
    // Needed before the comparison below: an edgeBright still at -1 would pass it without any arm
    // being found.
    EXPECT_GE(edgeBright, 0.0f);
    EXPECT_LT(edgeBright, firstBright);
}

TEST(Textures, OffsetsWrapIntoTheUnitSquare) {
    struct Case {
        glm::vec2 in, out;
    };
    // Wrapping goes downwards, not towards zero: -0.25 gives 0.75, and -1000.75 gives 0.25 because
    // the whole number below it is -1001.
    const Case cases[] = {{{0.25f, 0.5f}, {0.25f, 0.5f}},
                          {{1.25f, -0.25f}, {0.25f, 0.75f}},
                          {{-3.0f, 2.0f}, {0.0f, 0.0f}},
                          {{1000.5f, -1000.75f}, {0.5f, 0.25f}}};
    for (const Case& c : cases) {
        const glm::vec2 w = wrapTextureOffset(c.in);
        EXPECT_NEAR(w.x, c.out.x, 1e-4f) << c.in.x;
        EXPECT_NEAR(w.y, c.out.y, 1e-4f) << c.in.y;
    }
    // Subtracting the floor from -1e-9 gives a value that rounds to exactly 1.0 in a float, just
    // outside the half-open range. NaN must come back as 0.
    const glm::vec2 tiny = wrapTextureOffset({-1e-9f, std::nanf("")});
    EXPECT_GE(tiny.x, 0.0f);
    EXPECT_LT(tiny.x, 1.0f);
    EXPECT_EQ(tiny.y, 0.0f);
}

TEST(Textures, GeneratedTexelsSampleThePatternAtTexelCentres) {
    const int size = 16;
    const auto t = generateTexture(TextureKind::Checker, size);
    ASSERT_EQ(t.size(), static_cast<std::size_t>(size * size * 4));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Texel 0 of 16 is sampled at 0.5 / 16 = 0.03125, not at 0, which would lie on a cell
            // edge.
            const glm::vec4 want =
                textureTexel(TextureKind::Checker, (x + 0.5f) / size, (y + 0.5f) / size);
            const std::uint8_t* p = &t[static_cast<std::size_t>((y * size + x) * 4)];
            ASSERT_EQ(p[0], static_cast<std::uint8_t>(std::lround(want.r * 255))) << x << "," << y;
            ASSERT_EQ(p[3], 255);
        }
    const auto plain = generateTexture(TextureKind::Plain, 4);
    for (std::uint8_t b : plain)
        EXPECT_EQ(b, 255);
}

// Each mipmap texel is the rounded mean of the four it covers, per channel,
// down to one texel.
TEST(Textures, MipmapLevelsAverageTheTexelsTheyCover) {
    const std::vector<std::uint8_t> two = {
        0,   10, 255, 255,  // (0, 0)
        100, 11, 255, 255,  // (1, 0)
        200, 12, 0,   255,  // (0, 1)
        55,  14, 1,   0,    // (1, 1)
    };
    // Cutting off the fraction would give 88, 11 and 127 in the first three channels, and always
    // rounding up would give 192 in the last, so the four together pin rounding to nearest.
    const auto one = halveTexture(two, 2);
    ASSERT_EQ(one.size(), 4u);
    EXPECT_EQ(one[0], 89);   // 355 / 4 = 88.75
    EXPECT_EQ(one[1], 12);   // 47 / 4 = 11.75
    EXPECT_EQ(one[2], 128);  // 511 / 4 = 127.75
    EXPECT_EQ(one[3], 191);  // 765 / 4 = 191.25
    // A checker of 4 cells on 8 texels halves to the same checker on 4.
    const auto checker = generateTexture(TextureKind::Checker, 8);
    // Each cell covers 2 x 2 texels, so every averaged block has a single colour and the result
    // matches exactly.
    const auto half = halveTexture(checker, 8);
    const auto want = generateTexture(TextureKind::Checker, 4);
    EXPECT_EQ(half, want);
}

}  // namespace
}  // namespace app
