#include "app/sky.h"

#include <cctype>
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

}  // namespace app
