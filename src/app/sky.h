#pragma once
// The sky drawn behind the scene: a gradient chosen by the render settings'
// skybox name (case-insensitive substring: "night", "sunset"/"dusk"/
// "evening", "snow"/"winter", "rain"/"storm"/"cloud"/"overcast", "desert";
// anything else is a clear day), with the sun it implies.

#include <string_view>

#include <glm/glm.hpp>

namespace app {

struct SkyLook {
    glm::vec3 zenith{0.0f};
    glm::vec3 horizon{0.0f};                   // also the fog colour
    glm::vec3 ground{0.0f};                    // below the horizon
    glm::vec3 sunDirection{0.0f, 1.0f, 0.0f};  // towards the sun, unit
    glm::vec3 sunColour{1.0f};                 // times its intensity
    float sunDisc = 1.0f;                      // 0 hides the disc (overcast, night)
};

SkyLook skyFor(std::string_view skyboxName);

}  // namespace app
