#pragma once
// A small software rasteriser of tessellated output, so that tests can look
// at the pixels a renderer would produce: triangles sampled at pixel
// centres, colours interpolated per vertex, premultiplied "over" blending on
// bytes, clip rectangles as scissors.
#include <cstdint>
#include <functional>
#include <vector>

#include "vrell-libs/toolkit/paint/tessellator.hpp"

namespace vrell::tk::testing {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Color32> pixels;  // row-major, premultiplied

  Color32 at(std::uint32_t x, std::uint32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// `src` over `dst`, both premultiplied: out = src + dst × (255 − src.a) / 255
// per channel, rounded to nearest and limited to 255.
Color32 blend_over(Color32 src, Color32 dst);

// Texel of a texture at normalised uv; the default gives opaque white.
using TextureSampler = std::function<Color32(TextureId, Vec2)>;

// Shapes to meshes in one call (the tessellator with fresh working memory).
std::vector<ClippedPrimitive> tessellate(std::span<const ClippedShape> shapes, float pixels_per_point,
                                         TessellationOptions options = {});

RgbaImage rasterize(const std::vector<ClippedPrimitive>& primitives, std::uint32_t width, std::uint32_t height,
                    float pixels_per_point, Color32 clear, const TextureSampler& sampler = {});

}  // namespace vrell::tk::testing
