/*
 * Shades images from the slope of a height image: emboss blends the input towards a highlight or
 * shadow colour, and the normal map encodes the surface direction as RGBA. The two cook functions
 * at the end gather inputs and parameters, scale the intensity by the image width, and call the
 * matching image function. Colour heights take a per-pixel route through height_slope. Grey
 * heights go row by row, with a vector kernel chosen once per image for the inner pixels and
 * scalar code for the edges and the remainder. The scalar and vector versions of the normal
 * formula have to stay in step, or a seam would show where one hands over to the other.
 */
#include "nodes/atomic/relief.hpp"

#include <cmath>
#include <cstdint>
#include <span>

#include "core/numeric.hpp"
#include "nodes/atomic/cooks.hpp"
#include "nodes/atomic/lanes.hpp"

namespace olv {

// Mixes each pixel with one of two colours by a signed weight, whose sign picks the colour and
// whose size sets the amount. The height is addressed with the input's own pixel coordinates and
// is not rescaled here. The result has the input's size and colour mode.
Image emboss_image(const Image& input, const Image& height, float light_angle, float k,
                   const Rgba& highlight, const Rgba& shadow, bool wrap) {
  // The angle is in turns: 0.25 becomes a quarter circle, giving a light direction of about (0,
  // -1).
  const float a = light_angle * 6.2831855f;
  const float lx = std::cos(a);
  const float ly = -std::sin(a);
  auto weight = [&](std::uint32_t x, std::uint32_t y) {
    const auto [dx, dy] = height_slope(height, x, y, wrap);
    // A height rising along (lx, ly) gives a negative weight, hence shadow. With angle 0, dx = 0.1
    // and k = 2 the weight is -0.2, a 20 % mix with the shadow colour. The clamp keeps the mix
    // from overshooting that colour.
    return fclamp_num(-(dy * ly + dx * lx) * k, -1.0f, 1.0f);
  };
  if (!input.color()) {
    const float* src = input.data();
    const std::uint32_t w = input.width();
    return Image::from_pixel_fn(input.width(), input.height(), false,
                                [&](std::uint32_t x, std::uint32_t y) -> Rgba {
                                  const float e = weight(x, y);
                                  // A grey input uses only the first component of highlight and
                                  // shadow, not their luma.
                                  const float c = e >= 0.0f ? highlight[0] : shadow[0];
                                  const float d = src[x + std::size_t{w} * y];
                                  return {d + std::fabs(e) * (c - d), 0.0f, 0.0f, 0.0f};
                                });
  }
  return Image::from_pixel_fn(input.width(), input.height(), true,
                              [&](std::uint32_t x, std::uint32_t y) -> Rgba {
                                const float e = weight(x, y);
                                const Rgba& c = e >= 0.0f ? highlight : shadow;
                                const Rgba d = input.texel(x, y, false);
                                const float m = std::fabs(e);
                                // Alpha comes from the input unchanged; the alpha of highlight and
                                // shadow has no effect.
                                return {d[0] + m * (c[0] - d[0]), d[1] + m * (c[1] - d[1]),
                                        d[2] + m * (c[2] - d[2]), d[3]};
                              });
}

namespace {

// One normal from the height's slope (dx, dy) and the alpha it carries.
[[gnu::always_inline]] inline void put_normal(float dx, float dy, float k, bool flip_green,
                                              float alpha, float* out) {
  // The normal is (nx, ±ny, 1) before scaling. With k = 1, dx = 0.75 and dy = 0 it is (-0.75, 0,
  // 1) with length 1.25, stored as (0.2, 0.5, 0.9).
  const float nx = k * (-dx);
  const float ny = dy * k;
  // The added 1 keeps the length at 1 or more, so a flat height divides without trouble and gives
  // (0.5, 0.5, 1).
  const float len = std::sqrt((ny * ny + nx * nx) + 1.0f);
  const float g = flip_green ? -ny : ny;
  out[0] = nx / len * 0.5f + 0.5f;
  out[1] = g / len * 0.5f + 0.5f;
  out[2] = 1.0f / len * 0.5f + 0.5f;
  out[3] = alpha;
}

// The lanes of pixels x .. x + L - 1 put in the order that transpose4 then
// turns into whole pixels in order: lane 4 g + j takes pixel (L / 4) j + g,
// g the group of four lanes a pixel ends up in.
template <class V>
OLV_LANES_INLINE V pixel_order(V a) {
  // With 8 lanes the first group of four holds pixels 0, 2, 4, 6 and the second 1, 3, 5, 7. After
  // the transpose the first vector then holds pixels 0 and 1, the next 2 and 3. Four lanes form a
  // single group and need no reordering.
  if constexpr (lanes::width<V> == 4) return a;
  else if constexpr (lanes::width<V> == 8) return __builtin_shufflevector(a, a, 0, 2, 4, 6, 1, 3, 5, 7);
  else return __builtin_shufflevector(a, a, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
}

// put_normal for the pixels of a row from x = 1 on, a vector of them at a
// time, lane by lane the same operations, with streaming stores where
// `streamed` (lanes::put); gives the first pixel left.
template <class V>
OLV_LANES_INLINE std::uint32_t put_normals(const float* mid, const float* up, const float* down, std::uint32_t w,
                                           float k, bool flip_green, bool height_in_alpha, float* out,
                                           bool streamed) {
  using namespace lanes;
  constexpr std::uint32_t L = width<V>;
  const V kk = splat<V>(k), half = splat<V>(0.5f), one = splat<V>(1.0f);
  std::uint32_t x = 1;
  // The load at x + 1 reaches mid[x + L], so x + L must stay below w. For w = 16 and L = 4 the
  // blocks start at 1, 5 and 9, and 13 is returned. A row too narrow for one block returns 1.
  for (; x + L < w; x += L) {
    // The slopes are reordered before the arithmetic, which works lane by lane, so red, green and
    // blue all inherit the same pixel order.
    const V dx = pixel_order((load<V>(mid + x + 1) - load<V>(mid + x - 1)) * half);
    const V dy = pixel_order((load<V>(down + x) - load<V>(up + x)) * half);
    const V nx = kk * (-dx);
    const V ny = dy * kk;
    const V len = sqrt((ny * ny + nx * nx) + one);
    const V g = flip_green ? -ny : ny;
    V r = nx / len * half + half, gg = g / len * half + half, b = one / len * half + half;
    // The height read for alpha needs the same reordering as the slopes, or it would land on other
    // pixels; the constant 1 does not.
    V a = height_in_alpha ? pixel_order(load<V>(mid + x)) : one;
    transpose4(r, gg, b, a);
    float* o = out + 4 * std::size_t{x};
    // Each vector now holds L / 4 whole RGBA pixels, so the four stores are L floats apart and
    // fill 4 L floats without gaps.
    put<V>(o, r, streamed);
    put<V>(o + L, gg, streamed);
    put<V>(o + 2 * L, b, streamed);
    put<V>(o + 3 * L, a, streamed);
  }
  end_streams(streamed);
  return x;
}

using NormalsRow = std::uint32_t (*)(const float*, const float*, const float*, std::uint32_t, float, bool, bool,
                                     float*, bool);

std::uint32_t put_normals4(const float* mid, const float* up, const float* down, std::uint32_t w, float k,
                           bool flip_green, bool height_in_alpha, float* out, bool streamed) {
  return put_normals<lanes::v4f>(mid, up, down, w, k, flip_green, height_in_alpha, out, streamed);
}
#if defined(__x86_64__)
// Built for AVX2, so it must run only on a processor that has it; normals_row hands it out after
// asking lanes::wide_lanes().
[[gnu::target("avx2")]] std::uint32_t put_normals8(const float* mid, const float* up, const float* down,
                                                    std::uint32_t w, float k, bool flip_green, bool height_in_alpha,
                                                    float* out, bool streamed) {
  return put_normals<lanes::v8f>(mid, up, down, w, k, flip_green, height_in_alpha, out, streamed);
}
[[gnu::target(OLV_LANES_WIDEST_TARGET)]] std::uint32_t put_normals16(const float* mid, const float* up,
                                                                     const float* down, std::uint32_t w, float k,
                                                                     bool flip_green, bool height_in_alpha,
                                                                     float* out, bool streamed) {
  return put_normals<lanes::v16f>(mid, up, down, w, k, flip_green, height_in_alpha, out, streamed);
}
#endif

NormalsRow normals_row() {
#if defined(__x86_64__)
  // Widest first: a processor that passes this test may pass the next one too, and would otherwise
  // get the narrower kernel.
  if (lanes::widest_lanes()) return &put_normals16;
  if (lanes::wide_lanes()) return &put_normals8;
#endif
  return &put_normals4;
}

}  // namespace

// Alpha holds the height, or its luma for a colour image, when height_in_alpha is set, and 1
// otherwise. The result is a colour image of the height's size.
Image normal_map_from_height(const Image& height, bool flip_green, bool wrap,
                             bool height_in_alpha, float k) {
  const std::uint32_t w = height.width();
  const std::uint32_t h = height.height();
  if (height.color()) {
    return Image::from_pixel_fn(w, h, true, [&](std::uint32_t x, std::uint32_t y) -> Rgba {
      const auto [dx, dy] = height_slope(height, x, y, wrap);
      const float alpha = height_in_alpha ? luma(height.texel(x, y, wrap)) : 1.0f;
      Rgba out;
      put_normal(dx, dy, k, flip_green, alpha, out.data());
      return out;
    });
  }
  // Grey heights row by row: the rows above and below and the neighbours in
  // the row read directly, the edges after the edge mode (the slope
  // height_slope gives).
  const NormalsRow row = normals_row();
  // Four floats make 16 bytes a pixel. The size_t factor comes first so the product is not formed
  // in 32 bits, which 16384 × 16384 pixels would already overflow.
  const std::size_t bytes = std::size_t{16} * w * h;
  return Image::from_row_fn(w, h, true, [&](std::uint32_t y, std::span<float> out) {
    const float* mid = height.row(y);
    // Widened to a signed 64-bit value before the subtraction, so row 0 asks for -1 rather than a
    // huge unsigned number.
    const float* up = height.row(static_cast<std::uint32_t>(Image::edge_coord(std::int64_t{y} - 1, h, wrap)));
    const float* down = height.row(static_cast<std::uint32_t>(Image::edge_coord(std::int64_t{y} + 1, h, wrap)));
    // Handles a pixel whose left or right neighbour may lie outside the row, by passing both
    // through edge_coord.
    auto edge = [&](std::uint32_t x) {
      const float left = mid[Image::edge_coord(std::int64_t{x} - 1, w, wrap)];
      const float right = mid[Image::edge_coord(std::int64_t{x} + 1, w, wrap)];
      put_normal((right - left) * 0.5f, (down[x] - up[x]) * 0.5f, k, flip_green,
                 height_in_alpha ? mid[x] : 1.0f, out.data() + 4 * std::size_t{x});
    };
    // The kernel starts at pixel 1, so pixel 0 is written here.
    edge(0);
    std::uint32_t x =
        row(mid, up, down, w, k, flip_green, height_in_alpha, out.data(), lanes::streamed_row(out.data(), bytes));
    // Finishes the inner pixels the kernel left over, stopping before the last one because mid[x +
    // 1] must exist.
    for (; x + 1 < w; ++x)
      put_normal((mid[x + 1] - mid[x - 1]) * 0.5f, (down[x] - up[x]) * 0.5f, k, flip_green,
                 height_in_alpha ? mid[x] : 1.0f, out.data() + 4 * std::size_t{x});
    // In a row one pixel wide, edge(0) has already written the only pixel.
    if (w > 1) edge(w - 1);
  });
}

CookResult cook_emboss(const CookContext& context) {
  const std::uint32_t w = clamp_image_side(context.width);
  const std::uint32_t h = clamp_image_side(context.height);
  std::optional<Image> input = context.input(0);
  // Without an input the emboss is drawn on opaque mid-grey, which makes the result a colour
  // image.
  if (!input) input = new_filled_image(w, h, true, {0.5f, 0.5f, 0.5f, 1.0f});
  const Image height = context.grey_input(1, 0.0f);
  // Slope gain: width × intensity / 64.
  const float k = (static_cast<float>(context.width) * context.float_("intensity")) * 0.015625f;
  return single_output(emboss_image(*input, height, context.float_("light_angle"), k,
                                    context.float4_or_zero("highlight"),
                                    context.float4_or_zero("shadow"), context.tiling));
}

CookResult cook_normal(const CookContext& context) {
  const Image height = context.grey_input(0, 0.0f);
  // The gain is width × intensity / 32, twice that of the emboss: intensity 1 at width 256 gives
  // 8.
  const float k = (context.float_("intensity") * static_cast<float>(context.width)) * 0.03125f;
  // The flag is inverted: with "opengl" set, green keeps the sign of dy × k, and without it green
  // is negated.
  return single_output(normal_map_from_height(height, !context.flag("opengl"), context.tiling,
                                              context.flag("height_alpha"), k));
}

}  // namespace olv
