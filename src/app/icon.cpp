/*
 * Holds one list of shapes, built once and painted back to front, and turns it into either RGBA
 * pixels or an SVG document. iconPixels tests sample points against the shapes and blends the
 * hits, while iconSvg writes each shape as an element. Coordinates are icon units with y pointing
 * down. The list's first entry must be the rounded frame: iconPixels clips by it, and iconSvg
 * repeats its measures from the kFrame constants as a clip path. A change to how one output
 * covers, colours or clips a shape needs its match in the other.
 */
#include "app/icon.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <numbers>

#include <glm/glm.hpp>

namespace app {

namespace {

using glm::vec2;

struct Rgb {
    std::uint8_t r, g, b;
};

// A colour, or a straight gradient between two colours from `from` to `to`.
struct Paint {
    Rgb a;
    Rgb b;
    vec2 from{0.0f};
    vec2 to{0.0f};
    float opacity = 1.0f;
    // Equal end points mean a flat colour, and `b` is then not read. This also keeps the axis in
    // paintAt from having zero length.
    bool gradient() const { return from != to; }
};

// One struct serves all three kinds, with the fields a kind does not use left empty or zero.
// polygon(), circle() and the frame in iconShapes fill it by position, so reordering the fields
// means changing them too.
struct Shape {
    enum class Kind { Polygon, Circle, RoundedSquare } kind;
    std::vector<vec2> points;  // polygon corners
    vec2 centre{0.0f};         // circle centre; square's top-left corner
    float radius = 0.0f;       // circle radius; square's corner radius
    float side = 0.0f;         // square's side
    Paint paint;
    bool clipped = true;  // kept inside the icon's rounded square
};

constexpr Rgb kSkyTop{0x1d, 0x3f, 0x9e};
constexpr Rgb kSkyLow{0xf6, 0x9a, 0x3e};
constexpr Rgb kSun{0xff, 0xe0, 0x7a};
constexpr Rgb kGround{0x24, 0x28, 0x3c};
constexpr Rgb kRampTop{0xff, 0xc9, 0x2e};
constexpr Rgb kRampSide{0xc9, 0x7a, 0x12};
constexpr Rgb kBody{0xe5, 0x32, 0x2a};
constexpr Rgb kBodyShade{0xa8, 0x1c, 0x1c};
constexpr Rgb kGlass{0xbf, 0xe6, 0xff};
constexpr Rgb kTyre{0x16, 0x17, 0x1f};
constexpr Rgb kHub{0xc8, 0xcc, 0xd6};
constexpr Rgb kWhite{0xff, 0xff, 0xff};

// 16 + 224 = 240, which leaves the same 16-unit margin on all four sides of the 256-unit square.
constexpr float kFrameInset = 16.0f;
constexpr float kFrameSide = 224.0f;
constexpr float kFrameRadius = 44.0f;

Paint solid(Rgb c, float opacity = 1.0f) {
    return {c, c, vec2(0.0f), vec2(0.0f), opacity};
}

Shape polygon(std::vector<vec2> points, Paint paint) {
    return {Shape::Kind::Polygon, std::move(points), vec2(0.0f), 0.0f, 0.0f, paint};
}

Shape circle(vec2 centre, float radius, Paint paint) {
    return {Shape::Kind::Circle, {}, centre, radius, 0.0f, paint};
}

// The car is laid out level around its middle, then scaled and tilted
// nose-up in flight.
struct CarPose {
    vec2 at;
    float degrees;
    float scale;
    // Scales, then rotates about the car's middle, then moves to `at`. As y points down, a
    // negative angle lifts the nose: with -18 degrees and scale 1.12, (60, 0) lands about 64 right
    // of `at` and 21 above it.
    vec2 place(vec2 p) const {
        const float a = degrees * std::numbers::pi_v<float> / 180.0f;
        p *= scale;
        return at +
               vec2(p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a));
    }
    std::vector<vec2> place(std::vector<vec2> points) const {
        for (vec2& p : points)
            p = place(p);
        return points;
    }
};

// The list is built on the first call and shared from then on, so the reference stays valid until
// the program ends. Order is paint order: a later shape covers an earlier one.
const std::vector<Shape>& iconShapes() {
    static const std::vector<Shape> shapes = [] {
        std::vector<Shape> s;
        Shape frame{Shape::Kind::RoundedSquare,
                    {},
                    vec2(kFrameInset),
                    kFrameRadius,
                    kFrameSide,
                    Paint{kSkyTop, kSkyLow, vec2(0, kFrameInset), vec2(0, 200)}};
        // The frame is what the others are clipped to, so it is the one shape that opts out of the
        // default.
        frame.clipped = false;
        s.push_back(frame);
        s.push_back(circle({186, 176}, 40, solid(kSun)));
        s.push_back(polygon({{0, 194}, {256, 182}, {256, 256}, {0, 256}}, solid(kGround)));
        // The ramp: a yellow slope with its shaded end face.
        s.push_back(polygon({{10, 200}, {100, 200}, {100, 150}}, solid(kRampTop)));
        s.push_back(polygon({{100, 150}, {100, 200}, {112, 200}, {112, 156}}, solid(kRampSide)));
        // Speed streaks trailing the car along the line of its leap.
        const CarPose car{{160, 106}, -18.0f, 1.12f};
        // A unit vector up and to the right, about 29 degrees above level and so steeper than the
        // car's own tilt; `across` is the same vector turned a quarter, used for the streaks'
        // width.
        const vec2 along = glm::normalize(vec2(90, -50));
        const vec2 across(-along.y, along.x);
        // Each row is the x and y of the streak's front end in the car's own layout, then its
        // length in icon units, which the car's scale does not touch.
        const std::array<std::array<float, 3>, 3> streaks = {
            {{-70, -14, 34}, {-74, 2, 48}, {-68, 16, 28}}};
        // The streak tapers away from the car: 7 units wide at the front end, 4 at the tail.
        for (const auto& [x, y, length] : streaks) {
            const vec2 end = car.place({x, y});
            const vec2 start = end - along * length;
            s.push_back(polygon({start - across * 2.0f, end - across * 3.5f, end + across * 3.5f,
                                 start + across * 2.0f},
                                solid(kWhite, 0.85f)));
        }
        s.push_back(polygon(car.place({{-60, 12},
                                       {-60, -6},
                                       {-32, -11},
                                       {-12, -30},
                                       {22, -30},
                                       {40, -11},
                                       {60, -7},
                                       {62, 12}}),
                            Paint{kBody, kBodyShade, car.place({0, -30}), car.place({0, 12})}));
        s.push_back(polygon(car.place({{-23, -12}, {-9, -25}, {5, -25}, {5, -12}}), solid(kGlass)));
        s.push_back(
            polygon(car.place({{10, -12}, {10, -25}, {19, -25}, {32, -12}}), solid(kGlass)));
        // place() moves only the centres, so the radii are scaled by hand: 15 * 1.12 gives a tyre
        // of 16.8 units, drawn before its hub so that the hub stays visible.
        for (const float x : {-36.0f, 38.0f}) {
            s.push_back(circle(car.place({x, 12}), 15 * car.scale, solid(kTyre)));
            s.push_back(circle(car.place({x, 12}), 6 * car.scale, solid(kHub)));
        }
        return s;
    }();
    return shapes;
}

// --- pixels ---------------------------------------------------------------

bool insideRoundedSquare(vec2 p, vec2 corner, float side, float radius) {
    // Measures from an inner square shrunk by the radius, whose points have both parts of `d` at
    // or below zero. For the frame that inner half side is 112 - 44 = 68: the middle of the left
    // edge gives d = (44, -68), length 44, just inside, while the bare corner gives (44, 44),
    // length about 62, outside.
    const vec2 half(side * 0.5f);
    const vec2 d = glm::abs(p - (corner + half)) - (half - vec2(radius));
    return glm::length(glm::max(d, vec2(0.0f))) + std::min(std::max(d.x, d.y), 0.0f) <= radius;
}

// Even-odd test: counts the edges crossed by a ray going right from `p`, and an odd count is
// inside. SVG fills by the nonzero rule unless told otherwise, which agrees as long as no polygon
// crosses itself. An empty list gives false, since the loop never reads the wrapped `j`.
bool insidePolygon(vec2 p, const std::vector<vec2>& points) {
    bool inside = false;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const vec2 a = points[i], b = points[j];
        // The first half is true only when the edge's ends lie on different sides of the ray, so a
        // level edge is skipped and never divides by zero. For the ramp's slope and p = (90, 180)
        // the crossing is at x = 46, left of `p`; the upright edge at x = 100 is the only hit, so
        // the point is inside.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

bool covers(const Shape& shape, vec2 p) {
    switch (shape.kind) {
        case Shape::Kind::Polygon:
            return insidePolygon(p, shape.points);
        case Shape::Kind::Circle:
            return glm::distance(p, shape.centre) <= shape.radius;
        case Shape::Kind::RoundedSquare:
            return insideRoundedSquare(p, shape.centre, shape.side, shape.radius);
    }
    // Reached only by a value outside the enum.
    return false;
}

glm::vec3 colourOf(Rgb c) {
    return glm::vec3(c.r, c.g, c.b) / 255.0f;
}

// Projects `p` onto the gradient's axis and holds the colour beyond both ends, as SVG's default
// spread does. On the sky, which runs from y = 16 to 200, y = 108 gives t = 92 / 184 = 0.5. The
// mix works on the stored colour values without gamma conversion, again like SVG's default.
glm::vec3 paintAt(const Paint& paint, vec2 p) {
    if (!paint.gradient())
        return colourOf(paint.a);
    const vec2 axis = paint.to - paint.from;
    const float t = std::clamp(glm::dot(p - paint.from, axis) / glm::dot(axis, axis), 0.0f, 1.0f);
    return glm::mix(colourOf(paint.a), colourOf(paint.b), t);
}

// --- SVG ------------------------------------------------------------------

std::string hex(Rgb c) {
    // Exactly "#rrggbb" and the closing null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// Two decimals with the idle tail cut: 44 goes "44.00", "44.", "44", and 0.5 becomes "0.5". The
// point stops the zero loop, so 100 keeps its own zeros. A tiny negative such as -0.001 ends as
// "-0" and is written as "0".
std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
    std::string s = text;
    while (s.ends_with("0"))
        s.pop_back();
    if (s.ends_with("."))
        s.pop_back();
    return s == "-0" ? "0" : s;
}

}  // namespace

std::vector<std::uint8_t> iconPixels(int size) {
    assert(size > 0 && "an icon needs at least one pixel");
    // 4 × 4 samples per pixel smooth the edges.
    constexpr int kSamples = 4;
    // Icon units between neighbouring samples: 0.25 at size 256, 1 at size 64.
    const float unitsPerSample =
        static_cast<float>(kIconUnits) / static_cast<float>(size * kSamples);
    const auto& shapes = iconShapes();
    const Shape& frame = shapes.front();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            glm::vec4 sum(0.0f);  // premultiplied
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // The added half puts each sample in the middle of its cell, so the grid lies
                    // evenly within the pixel.
                    const vec2 p((static_cast<float>(x * kSamples + sx) + 0.5f) * unitsPerSample,
                                 (static_cast<float>(y * kSamples + sy) + 0.5f) * unitsPerSample);
                    glm::vec4 colour(0.0f);
                    const bool inFrame = covers(frame, p);
                    for (const Shape& shape : shapes) {
                        // A sample outside the frame can be hit only by unclipped shapes, so the
                        // sun and ground are cut at the rounded edge.
                        if ((shape.clipped && !inFrame) || !covers(shape, p))
                            continue;
                        const float a = shape.paint.opacity;
                        // Source-over blending with premultiplied colour. A streak at 0.85 over
                        // the opaque sky keeps alpha at 0.85 + 1 * 0.15 = 1.
                        colour = glm::vec4(paintAt(shape.paint, p) * a, a) + colour * (1.0f - a);
                    }
                    sum += colour;
                }
            }
            sum /= static_cast<float>(kSamples * kSamples);
            const std::size_t at = (static_cast<std::size_t>(y) * size + x) * 4;
            // Averaging premultiplied values keeps empty samples from darkening the edge: with 8
            // of 16 samples covered, dividing by the alpha of 0.5 restores the full colour, and
            // alpha is stored as 128. A pixel with no hits stays all zero.
            const glm::vec3 straight = sum.a > 0.0f ? glm::vec3(sum) / sum.a : glm::vec3(0.0f);
            for (int c = 0; c < 3; ++c)
                pixels[at + c] = static_cast<std::uint8_t>(std::lround(straight[c] * 255.0f));
            pixels[at + 3] = static_cast<std::uint8_t>(std::lround(sum.a * 255.0f));
        }
    }
    return pixels;
}

// Collects gradient definitions and drawn elements in two strings during one pass, because the
// definitions go into the defs block ahead of the body.
std::string iconSvg() {
    const auto& shapes = iconShapes();
    std::string defs;
    std::string body;
    bool clipOpen = false;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Shape& shape = shapes[i];
        const Paint& paint = shape.paint;
        std::string fill = hex(paint.a);
        if (paint.gradient()) {
            // The list index keeps the ids unique; the sky becomes "paint0" and the car's body
            // "paint8".
            const std::string id = "paint" + std::to_string(i);
            defs += "    <linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" +
                    number(paint.from.x) + "\" y1=\"" + number(paint.from.y) + "\" x2=\"" +
                    number(paint.to.x) + "\" y2=\"" + number(paint.to.y) + "\">\n" +
                    "      <stop offset=\"0\" stop-color=\"" + hex(paint.a) + "\"/>\n" +
                    "      <stop offset=\"1\" stop-color=\"" + hex(paint.b) + "\"/>\n" +
                    "    </linearGradient>\n";
            fill = "url(#" + id + ")";
        }
        std::string attrs = " fill=\"" + fill + "\"";
        if (paint.opacity < 1.0f)
            attrs += " fill-opacity=\"" + number(paint.opacity) + "\"";
        // Neighbouring clipped shapes share one group, opened at the first of them and closed
        // before an unclipped shape or after the loop.
        if (shape.clipped && !clipOpen) {
            body += "  <g clip-path=\"url(#frame)\">\n";
            clipOpen = true;
        } else if (!shape.clipped && clipOpen) {
            body += "  </g>\n";
            clipOpen = false;
        }
        const std::string indent = clipOpen ? "    " : "  ";
        switch (shape.kind) {
            case Shape::Kind::Polygon: {
                std::string points;
                for (const vec2& p : shape.points)
                    points += (points.empty() ? "" : " ") + number(p.x) + "," + number(p.y);
                body += indent + "<polygon points=\"" + points + "\"" + attrs + "/>\n";
                break;
            }
            case Shape::Kind::Circle:
                body += indent + "<circle cx=\"" + number(shape.centre.x) + "\" cy=\"" +
                        number(shape.centre.y) + "\" r=\"" + number(shape.radius) + "\"" + attrs +
                        "/>\n";
                break;
            case Shape::Kind::RoundedSquare:
                body += indent + "<rect x=\"" + number(shape.centre.x) + "\" y=\"" +
                        number(shape.centre.y) + "\" width=\"" + number(shape.side) +
                        "\" height=\"" + number(shape.side) + "\" rx=\"" + number(shape.radius) +
                        "\"" + attrs + "/>\n";
                break;
        }
    }
    if (clipOpen)
        body += "  </g>\n";
    const std::string size = std::to_string(kIconUnits);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           size + "\" height=\"" + size + "\" viewBox=\"0 0 " + size + " " + size +
           "\">\n"
           "  <defs>\n"
           "    <clipPath id=\"frame\">\n"
           "      <rect x=\"" +
           number(kFrameInset) + "\" y=\"" + number(kFrameInset) + "\" width=\"" +
           number(kFrameSide) + "\" height=\"" + number(kFrameSide) + "\" rx=\"" +
           number(kFrameRadius) + "\"/>\n" + "    </clipPath>\n" + defs + "  </defs>\n" + body +
           "</svg>\n";
}

}  // namespace app
