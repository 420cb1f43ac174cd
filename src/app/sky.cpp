#include "app/sky.h"

#include <cctype>
#include <cmath>
#include <string>

namespace app {

namespace {
glm::vec3 sunFrom(float azimuthDegrees, float elevationDegrees) {
    const float az = glm::radians(azimuthDegrees), el = glm::radians(elevationDegrees);
    return glm::normalize(
        glm::vec3(std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)));
}
}  // namespace

SkyLook skyFor(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto has = [&s](std::string_view w) { return s.find(w) != std::string::npos; };

    SkyLook k;
    if (has("night")) {
        k.zenith = {0.02f, 0.03f, 0.09f};
        k.horizon = {0.10f, 0.13f, 0.25f};
        k.ground = {0.03f, 0.03f, 0.05f};
        k.sunDirection = sunFrom(-30, 40);  // the moon
        k.sunColour = {0.35f, 0.4f, 0.6f};
        k.sunDisc = 0.6f;
    } else if (has("sunset") || has("dusk") || has("evening")) {
        k.zenith = {0.20f, 0.25f, 0.50f};
        k.horizon = {0.98f, 0.55f, 0.30f};
        k.ground = {0.25f, 0.18f, 0.16f};
        k.sunDirection = sunFrom(-60, 10);
        k.sunColour = {1.2f, 0.75f, 0.45f};
    } else if (has("snow") || has("winter")) {
        k.zenith = {0.55f, 0.65f, 0.78f};
        k.horizon = {0.88f, 0.91f, 0.95f};
        k.ground = {0.80f, 0.82f, 0.86f};
        k.sunDirection = sunFrom(40, 30);
        k.sunColour = {0.85f, 0.88f, 0.95f};
        k.sunDisc = 0.3f;
    } else if (has("rain") || has("storm") || has("cloud") || has("overcast")) {
        k.zenith = {0.30f, 0.33f, 0.38f};
        k.horizon = {0.55f, 0.58f, 0.62f};
        k.ground = {0.22f, 0.23f, 0.25f};
        k.sunDirection = sunFrom(30, 55);
        k.sunColour = {0.45f, 0.47f, 0.5f};
        k.sunDisc = 0.0f;
    } else if (has("desert")) {
        k.zenith = {0.35f, 0.55f, 0.85f};
        k.horizon = {0.95f, 0.85f, 0.65f};
        k.ground = {0.60f, 0.48f, 0.32f};
        k.sunDirection = sunFrom(20, 60);
        k.sunColour = {1.25f, 1.15f, 0.95f};
    } else {
        k.zenith = {0.22f, 0.45f, 0.85f};
        k.horizon = {0.72f, 0.84f, 0.95f};
        k.ground = {0.36f, 0.38f, 0.36f};
        k.sunDirection = sunFrom(35, 50);
        k.sunColour = {1.1f, 1.05f, 0.95f};
    }
    return k;
}

void skyCells(const glm::mat4& invViewProj, glm::vec3 camera, glm::vec3 forward, float nearDepth,
              float farDepth, const std::vector<glm::mat4>& sheets, int columns, int rows,
              std::vector<std::uint16_t>& out) {
    out.clear();
    if (columns <= 0 || rows <= 0)
        return;
    const int across = columns + 1;
    // For each corner, the sheets whose inside its view ray meets in the
    // depth range, one bit each (sheets past 32 are not looked at).
    std::vector<std::uint32_t> under(static_cast<std::size_t>(across * (rows + 1)), 0u);
    std::vector<glm::mat4> toSheet;
    for (std::size_t k = 0; k < sheets.size() && k < 32; ++k)
        toSheet.push_back(glm::inverse(sheets[k]));
    if (!toSheet.empty())
        for (int y = 0; y <= rows; ++y)
            for (int x = 0; x <= columns; ++x) {
                const glm::vec2 p = glm::vec2(x, y) / glm::vec2(columns, rows) * 2.0f - 1.0f;
                const glm::vec4 far = invViewProj * glm::vec4(p, 1.0f, 1.0f);
                const glm::vec3 ray = glm::vec3(far) / far.w - camera;
                std::uint32_t bits = 0;
                for (std::size_t k = 0; k < toSheet.size(); ++k) {
                    const glm::vec3 from = glm::vec3(toSheet[k] * glm::vec4(camera, 1.0f));
                    const glm::vec3 along = glm::vec3(toSheet[k] * glm::vec4(ray, 0.0f));
                    if (std::abs(along.y) < 1e-9f)
                        continue;
                    const float t = -from.y / along.y;
                    const glm::vec3 hit = from + along * t;
                    const float depth = t * glm::dot(ray, forward);
                    // A little inside the edges and the depth range, for the
                    // rasteriser's rounding: a sheet that hides a cell is 30
                    // pixels or more across, so its edge keeps a thirtieth
                    // of a pixel or more clear of the cells it hides.
                    if (t > 0.0f && std::abs(hit.x) < 0.4995f && std::abs(hit.z) < 0.4995f &&
                        depth > nearDepth * 1.01f && depth < farDepth * 0.995f)
                        bits |= 1u << k;
                }
                under[static_cast<std::size_t>(y * across + x)] = bits;
            }
    // A cell whose four corners meet one sheet lies wholly on it: the rays
    // that meet a plane in front of the eye fill a half of the screen, and
    // the sheet's square and the depth range are convex.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            auto corner = [&](int cx, int cy) {
                return static_cast<std::uint16_t>(cy * across + cx);
            };
            const std::uint16_t c[4] = {corner(x, y), corner(x + 1, y), corner(x + 1, y + 1),
                                        corner(x, y + 1)};
            if ((under[c[0]] & under[c[1]] & under[c[2]] & under[c[3]]) != 0)
                continue;
            for (std::uint16_t i : {c[0], c[1], c[2], c[0], c[2], c[3]})
                out.push_back(i);
        }
}

}  // namespace app
