#pragma once
// The sky drawn behind the scene: a gradient chosen by the render settings'
// skybox name (case-insensitive substring: "night", "sunset"/"dusk"/
// "evening", "snow"/"winter", "rain"/"storm"/"cloud"/"overcast", "desert";
// anything else is a clear day), with the sun it implies.

#include <cstdint>
#include <string_view>
#include <vector>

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

// The cells of a `columns` x `rows` grid over the screen that the sky is
// drawn in, two triangles each by the numbers of the grid's corners (row by
// row from the bottom left, columns + 1 to a row), into `out`: all but the
// cells every pixel of which a ground sheet covers between the near and
// far depths along `forward`. `sheets` are the sheets' models (the unit
// square in x and z at y = 0, drawn from both sides). The sky is drawn
// last, behind everything, and costs a software rasteriser as much in the
// pixels it is hidden in as in those it shows.
void skyCells(const glm::mat4& invViewProj, glm::vec3 camera, glm::vec3 forward, float nearDepth,
              float farDepth, const std::vector<glm::mat4>& sheets, int columns, int rows,
              std::vector<std::uint16_t>& out);

}  // namespace app
