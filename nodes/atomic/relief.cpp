#include "nodes/atomic/relief.hpp"

#include <cmath>
#include <span>

#include "core/numeric.hpp"
#include "nodes/atomic/cooks.hpp"
#include "nodes/atomic/lanes.hpp"

namespace olv {

Image emboss_image(const Image& input, const Image& height, float light_angle, float k,
                   const Rgba& highlight, const Rgba& shadow, bool wrap) {
  const float a = light_angle * 6.2831855f;
  const float lx = std::cos(a);
  const float ly = -std::sin(a);
  auto weight = [&](std::uint32_t x, std::uint32_t y) {
    const auto [dx, dy] = height_slope(height, x, y, wrap);
    return fclamp_num(-(dy * ly + dx * lx) * k, -1.0f, 1.0f);
  };
  if (!input.color()) {
    const float* src = input.data();
    const std::uint32_t w = input.width();
    return Image::from_pixel_fn(input.width(), input.height(), false,
                                [&](std::uint32_t x, std::uint32_t y) -> Rgba {
                                  const float e = weight(x, y);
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
                                return {d[0] + m * (c[0] - d[0]), d[1] + m * (c[1] - d[1]),
                                        d[2] + m * (c[2] - d[2]), d[3]};
                              });
}

namespace {

// One normal from the height's slope (dx, dy) and the alpha it carries.
[[gnu::always_inline]] inline void put_normal(float dx, float dy, float k, bool flip_green,
                                              float alpha, float* out) {
  const float nx = k * (-dx);
  const float ny = dy * k;
  const float len = std::sqrt((ny * ny + nx * nx) + 1.0f);
  const float g = flip_green ? -ny : ny;
  out[0] = nx / len * 0.5f + 0.5f;
  out[1] = g / len * 0.5f + 0.5f;
  out[2] = 1.0f / len * 0.5f + 0.5f;
  out[3] = alpha;
}

// put_normal for four neighbouring pixels at once, lane by lane the same
// operations.
[[gnu::always_inline]] inline void put_normals4(lanes::v4f dx, lanes::v4f dy, float k,
                                                bool flip_green, lanes::v4f alpha, float* out) {
  using namespace lanes;
  const v4f kk = splat<v4f>(k), half = splat<v4f>(0.5f), one = splat<v4f>(1.0f);
  const v4f nx = kk * (-dx);
  const v4f ny = dy * kk;
  const v4f len = sqrt((ny * ny + nx * nx) + one);
  const v4f g = flip_green ? -ny : ny;
  v4f r = nx / len * half + half, gg = g / len * half + half, b = one / len * half + half, a = alpha;
  transpose4(r, gg, b, a);
  store<v4f>(out, r);
  store<v4f>(out + 4, gg);
  store<v4f>(out + 8, b);
  store<v4f>(out + 12, a);
}

}  // namespace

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
  return Image::from_row_fn(w, h, true, [&](std::uint32_t y, std::span<float> out) {
    const float* mid = height.row(y);
    const float* up = height.row(static_cast<std::uint32_t>(Image::edge_coord(std::int64_t{y} - 1, h, wrap)));
    const float* down = height.row(static_cast<std::uint32_t>(Image::edge_coord(std::int64_t{y} + 1, h, wrap)));
    auto edge = [&](std::uint32_t x) {
      const float left = mid[Image::edge_coord(std::int64_t{x} - 1, w, wrap)];
      const float right = mid[Image::edge_coord(std::int64_t{x} + 1, w, wrap)];
      put_normal((right - left) * 0.5f, (down[x] - up[x]) * 0.5f, k, flip_green,
                 height_in_alpha ? mid[x] : 1.0f, out.data() + 4 * std::size_t{x});
    };
    edge(0);
    std::uint32_t x = 1;
    for (; x + 4 < w; x += 4) {
      using lanes::load;
      using lanes::v4f;
      const v4f half = lanes::splat<v4f>(0.5f);
      const v4f dx = (load<v4f>(mid + x + 1) - load<v4f>(mid + x - 1)) * half;
      const v4f dy = (load<v4f>(down + x) - load<v4f>(up + x)) * half;
      put_normals4(dx, dy, k, flip_green,
                   height_in_alpha ? load<v4f>(mid + x) : lanes::splat<v4f>(1.0f),
                   out.data() + 4 * std::size_t{x});
    }
    for (; x + 1 < w; ++x)
      put_normal((mid[x + 1] - mid[x - 1]) * 0.5f, (down[x] - up[x]) * 0.5f, k, flip_green,
                 height_in_alpha ? mid[x] : 1.0f, out.data() + 4 * std::size_t{x});
    if (w > 1) edge(w - 1);
  });
}

CookResult cook_emboss(const CookContext& context) {
  const std::uint32_t w = clamp_image_side(context.width);
  const std::uint32_t h = clamp_image_side(context.height);
  std::optional<Image> input = context.input(0);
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
  const float k = (context.float_("intensity") * static_cast<float>(context.width)) * 0.03125f;
  return single_output(normal_map_from_height(height, !context.flag("opengl"), context.tiling,
                                              context.flag("height_alpha"), k));
}

}  // namespace olv
