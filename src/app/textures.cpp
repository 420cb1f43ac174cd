#include "app/textures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace app {

namespace {

float wrap01(float x) {
    if (!std::isfinite(x))
        return 0.0f;
    float f = x - std::floor(x);
    return f >= 1.0f ? 0.0f : f;  // -1e-9 would round up to exactly 1
}

// Cheap value noise, periodic over the unit square at `cells` cells.
float hash2(int x, int y) {
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>(h ^ (h >> 16)) / 4294967295.0f;
}

float valueNoise(float u, float v, int cells) {
    const float x = u * static_cast<float>(cells), y = v * static_cast<float>(cells);
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    auto at = [cells](int i, int j) {
        return hash2(((i % cells) + cells) % cells, ((j % cells) + cells) % cells);
    };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

glm::vec4 grey(float g) {
    return {g, g, g, 1.0f};
}

float fract(float x) {
    return x - std::floor(x);
}

// A wooden crate's face a cell: a frame of boards round the edge, planks
// across the middle with dark gaps between them, and a diagonal brace. The
// cells are shifted half a cell so that each is centred where a box's face
// is centred.
glm::vec4 crateTexel(float u, float v) {
    const float cu = fract(u * kCrateCells + 0.5f), cv = fract(v * kCrateCells + 0.5f);
    // Whole cells, the one astride the repeat's edge counted once.
    const int cellU = static_cast<int>(std::floor(u * kCrateCells + 0.5f)) % kCrateCells;
    const int cellV = static_cast<int>(std::floor(v * kCrateCells + 0.5f)) % kCrateCells;
    const float grain = 0.06f * valueNoise(u, v, 48);
    const float edge = std::min(std::min(cu, 1.0f - cu), std::min(cv, 1.0f - cv));
    if (edge < 0.015f)
        return grey(0.42f);  // the seam where two faces or two crates meet
    if (edge < 0.11f)
        return grey(0.92f + grain);
    if (std::abs(cu - cv) < 0.07f)
        return grey(0.86f + grain);  // the brace, over the planks
    const float planks = (cv - 0.11f) / 0.78f * 4.0f;
    if (fract(planks) < 0.05f)
        return grey(0.48f);
    const float tone = 0.1f * hash2(cellU * 7 + static_cast<int>(planks), cellV);
    return grey(0.7f + tone + grain);
}

// An office block's wall: a storey a repeat, kFacadeBays windows across it,
// each of two panes in a light frame, glass lighter towards the top as it
// catches the sky, a darker band under each row of windows.
glm::vec4 facadeTexel(float u, float v) {
    const float bu = fract(u * kFacadeBays);
    const float concrete = 0.04f * valueNoise(u, v, 32);
    if (v < 0.1f)
        return grey(0.68f + concrete);
    const bool inWindow = bu > 0.12f && bu < 0.88f && v > 0.24f && v < 0.84f;
    const bool inFrame = bu > 0.1f && bu < 0.9f && v > 0.22f && v < 0.86f;
    if (!inFrame)
        return grey(0.86f + concrete);
    if (!inWindow || std::abs(bu - 0.5f) < 0.015f)
        return grey(0.95f);
    const float t = (v - 0.24f) / 0.6f;
    return {0.2f + 0.16f * t, 0.25f + 0.18f * t, 0.32f + 0.2f * t, 1.0f};
}

}  // namespace

TextureKind textureKindFor(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto has = [&s](std::string_view w) { return s.find(w) != std::string::npos; };
    if (has("checker") || has("chequer"))
        return TextureKind::Checker;
    if (has("stripe"))
        return TextureKind::Stripes;
    if (has("arrow") || has("boost"))
        return TextureKind::Arrows;
    if (has("road") || has("asphalt") || has("track"))
        return TextureKind::Asphalt;
    if (has("grass") || has("ground") || has("terrain"))
        return TextureKind::Grass;
    if (has("crate") || has("wood") || has("plank"))
        return TextureKind::Crate;
    if (has("facade") || has("building") || has("window"))
        return TextureKind::Facade;
    return TextureKind::Plain;
}

glm::vec2 wrapTextureOffset(glm::vec2 offset) {
    return {wrap01(offset.x), wrap01(offset.y)};
}

glm::vec4 textureTexel(TextureKind kind, float u, float v) {
    u = wrap01(u);
    v = wrap01(v);
    switch (kind) {
        case TextureKind::Checker: {
            const int cu = static_cast<int>(u * kCheckerCells);
            const int cv = static_cast<int>(v * kCheckerCells);
            return (cu + cv) % 2 == 0 ? grey(1.0f) : grey(0.18f);
        }
        case TextureKind::Stripes: {
            const int s = static_cast<int>(u * kStripeCount);
            return s % 2 == 0 ? grey(1.0f) : grey(0.35f);
        }
        case TextureKind::Arrows: {
            // One chevron a repeat, pointing towards +v (forward along a
            // surface laid out along +z), bright on dark.
            const float x = std::abs(u - 0.5f) * 2.0f;  // 0 centre .. 1 edge
            const float tip = 0.75f - x * 0.45f;        // chevron centre line
            const float d = std::abs(v - tip);
            const bool arrow = d < 0.12f && x < 0.85f;
            return arrow ? glm::vec4(1.0f, 1.0f, 1.0f, 1.0f) : glm::vec4(0.25f, 0.25f, 0.28f, 1.0f);
        }
        case TextureKind::Asphalt: {
            const float n = 0.6f * valueNoise(u, v, 32) + 0.4f * valueNoise(u, v, 8);
            return grey(0.72f + 0.2f * n);
        }
        case TextureKind::Grass: {
            const float n = 0.5f * valueNoise(u, v, 16) + 0.5f * valueNoise(u, v, 64);
            return {0.7f + 0.3f * n, 0.8f + 0.2f * n, 0.6f + 0.3f * n, 1.0f};
        }
        case TextureKind::Crate:
            return crateTexel(u, v);
        case TextureKind::Facade:
            return facadeTexel(u, v);
        case TextureKind::Plain:
        default:
            return grey(1.0f);
    }
}

std::vector<std::uint8_t> generateTexture(TextureKind kind, int size) {
    size = std::max(size, 1);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
    auto byte = [](float f) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const glm::vec4 c = textureTexel(kind, (static_cast<float>(x) + 0.5f) / size,
                                             (static_cast<float>(y) + 0.5f) / size);
            std::uint8_t* p = &out[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = byte(c.r);
            p[1] = byte(c.g);
            p[2] = byte(c.b);
            p[3] = byte(c.a);
        }
    return out;
}

std::vector<std::uint8_t> halveTexture(const std::vector<std::uint8_t>& texels, int size) {
    const int half = std::max(size / 2, 1);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(half) * half * 4);
    auto at = [&](int x, int y, int c) {
        x = std::min(x, size - 1);
        y = std::min(y, size - 1);
        return static_cast<int>(texels[(static_cast<std::size_t>(y) * size + x) * 4 + c]);
    };
    for (int y = 0; y < half; ++y)
        for (int x = 0; x < half; ++x)
            for (int c = 0; c < 4; ++c) {
                const int sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) +
                                at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c);
                out[(static_cast<std::size_t>(y) * half + x) * 4 + c] =
                    static_cast<std::uint8_t>((sum + 2) / 4);
            }
    return out;
}

}  // namespace app
