#pragma once
// Procedural textures, chosen by a material's texture name (case-insensitive
// substring: "checker", "stripe", "arrow"/"boost", "road"/"asphalt",
// "grass", "crate"/"wood", "facade"/"building"/"window"); any other name, or
// none, is plain white so the material colour shows as it is. Texels are
// multiplied by the material colour.
//
// Texture coordinates run one repeat per kTextureTileMetres of surface, so a
// long track piece tiles instead of stretching; a material's texture offset
// moves the pattern by whole repeats per unit (it wraps).

#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace app {

enum class TextureKind { Plain, Checker, Stripes, Arrows, Asphalt, Grass, Crate, Facade };
inline constexpr int kTextureKindCount = 8;
inline constexpr float kTextureTileMetres = 4.0f;
// Squares per repeat of the checker, stripes per repeat of the stripes.
inline constexpr int kCheckerCells = 4;
inline constexpr int kStripeCount = 4;
// Crate faces per repeat: one crate face a metre, with its edges where a
// one-metre box's edges fall (a box's texture is centred on its face).
inline constexpr int kCrateCells = 4;
// Window bays across one repeat of a facade (one storey a repeat).
inline constexpr int kFacadeBays = 2;

TextureKind textureKindFor(std::string_view textureName);

// The pattern at (u, v), both wrapping with period 1: linear RGBA in 0..1.
glm::vec4 textureTexel(TextureKind kind, float u, float v);

// A texture offset folded into [0, 1): the same pattern, no float creep when
// a scrolling offset grows for a long time.
glm::vec2 wrapTextureOffset(glm::vec2 offset);

// `size` x `size` RGBA8 texels, rows from v = 0, sampled at texel centres.
std::vector<std::uint8_t> generateTexture(TextureKind kind, int size);

// The next mipmap level of `size` x `size` RGBA8 texels (size even): each
// texel the rounded mean of the 2x2 it covers. Made here rather than by the
// driver, which on a software rasteriser compiles shaders for it first.
std::vector<std::uint8_t> halveTexture(const std::vector<std::uint8_t>& texels, int size);

}  // namespace app
