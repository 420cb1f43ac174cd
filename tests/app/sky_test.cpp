#include "app/sky.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

namespace app {
namespace {

constexpr int kColumns = 40, kRows = 24;
constexpr float kNear = 0.3f;

struct View {
    glm::vec3 eye, forward;
    float far = 500.0f;
    glm::mat4 viewProj() const {
        return glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, kNear, far) *
               glm::lookAt(eye, eye + forward, glm::vec3(0.0f, 1.0f, 0.0f));
    }
};

// A level sheet of `side` metres centred on `centre`, as the game places its ground.
struct Sheet {
    glm::vec3 centre;
    float side;
    glm::mat4 model() const {
        return glm::scale(glm::translate(glm::mat4(1.0f), centre), glm::vec3(side, 1.0f, side));
    }
};

// Where the view ray through the screen point `p` meets the sheet, worked
// out on its own: whether it does in front of the eye, within the depths drawn.
bool meets(const View& v, const Sheet& s, glm::vec2 p) {
    const glm::vec4 far = glm::inverse(v.viewProj()) * glm::vec4(p, 1.0f, 1.0f);
    const glm::vec3 ray = glm::vec3(far) / far.w - v.eye;
    if (ray.y == 0.0f)
        return false;
    const float t = (s.centre.y - v.eye.y) / ray.y;
    const glm::vec3 hit = v.eye + ray * t;
    const float depth = glm::dot(hit - v.eye, v.forward);
    return t > 0.0f && std::abs(hit.x - s.centre.x) <= s.side / 2 &&
           std::abs(hit.z - s.centre.z) <= s.side / 2 && depth > kNear && depth < v.far;
}

// The cells (x + y * columns) drawn, from the index list.
std::set<int> drawnCells(const std::vector<std::uint16_t>& indices) {
    std::set<int> cells;
    for (std::size_t i = 0; i < indices.size(); i += 6) {
        const int corner = indices[i];  // each cell starts at its bottom-left corner
        cells.insert(corner % (kColumns + 1) + corner / (kColumns + 1) * kColumns);
    }
    return cells;
}

TEST(SkyCells, LeavesOutOnlyCellsAGroundSheetHidesWhole) {
    const struct {
        const char* what;
        View view;
        std::vector<Sheet> sheets;
        int leftOutAtLeast, leftOutAtMost;
    } cases[] = {
        {"no sheet", {{0, 2, 0}, {0, 0, 1}}, {}, 0, 0},
        {"level over a wide plain", {{0, 2, 0}, {0, 0, 1}}, {{{0, 0, 0}, 4000.0f}}, 420, 440},
        {"the far plane cuts the plain short",
         {{0, 2, 0}, {0, 0, 1}, 12.0f},
         {{{0, 0, 0}, 4000.0f}},
         300,
         340},
        {"from below a sheet overhead", {{0, -2, 0}, {0, 0, 1}}, {{{0, 0, 0}, 4000.0f}}, 420, 440},
        {"a small sheet far off", {{0, 2, 0}, {0, 0, 1}}, {{{0, 0, 200}, 2.0f}}, 0, 0},
        {"looking up, the plain behind the eye",
         {{0, 2, 0}, glm::normalize(glm::vec3(0, 3, 1))},
         {{{0, 0, 0}, 4000.0f}},
         0,
         0},
        // Cells across the seam of two sheets are drawn: neither hides them whole.
        {"two half plains side by side",
         {{0, 2, 0}, {0, 0, 1}},
         {{{-1000, 0, 0}, 2000.0f}, {{1000, 0, 0}, 2000.0f}},
         340,
         436},
    };
    for (const auto& c : cases) {
        std::vector<glm::mat4> models;
        for (const Sheet& s : c.sheets)
            models.push_back(s.model());
        std::vector<std::uint16_t> indices;
        skyCells(glm::inverse(c.view.viewProj()), c.view.eye, c.view.forward, kNear, c.view.far,
                 models, kColumns, kRows, indices);
        ASSERT_EQ(indices.size() % 6, 0u) << c.what;
        const std::set<int> drawn = drawnCells(indices);
        ASSERT_EQ(drawn.size() * 6, indices.size()) << c.what << ": a cell drawn twice";
        const int leftOut = kColumns * kRows - static_cast<int>(drawn.size());
        EXPECT_GE(leftOut, c.leftOutAtLeast) << c.what;
        EXPECT_LE(leftOut, c.leftOutAtMost) << c.what;
        // Every point of a cell left out shows a sheet: sample each on a 5 x 5 grid.
        for (int cell = 0; cell < kColumns * kRows; ++cell) {
            if (drawn.count(cell))
                continue;
            const int x = cell % kColumns, y = cell / kColumns;
            for (int i = 0; i <= 4; ++i)
                for (int j = 0; j <= 4; ++j) {
                    const glm::vec2 p =
                        (glm::vec2(x + i / 4.0f, y + j / 4.0f) / glm::vec2(kColumns, kRows)) *
                            2.0f -
                        1.0f;
                    const bool shown =
                        std::any_of(c.sheets.begin(), c.sheets.end(),
                                    [&](const Sheet& s) { return meets(c.view, s, p); });
                    EXPECT_TRUE(shown) << c.what << ": cell " << x << "," << y << " left out";
                }
        }
    }
}

TEST(SkyCells, TheSkyAboveTheHorizonIsAlwaysDrawn) {
    const View view{{0, 2, 0}, {0, 0, 1}};
    std::vector<std::uint16_t> indices;
    skyCells(glm::inverse(view.viewProj()), view.eye, view.forward, kNear, view.far,
             {Sheet{{0, 0, 0}, 4000.0f}.model()}, kColumns, kRows, indices);
    const std::set<int> drawn = drawnCells(indices);
    // Looking level, the horizon runs across the middle: the upper half is all sky.
    for (int y = kRows / 2; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            EXPECT_TRUE(drawn.count(x + y * kColumns)) << x << "," << y;
    // The bottom row is all plain.
    for (int x = 0; x < kColumns; ++x)
        EXPECT_FALSE(drawn.count(x)) << x;
}

}  // namespace
}  // namespace app
