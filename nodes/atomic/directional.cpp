/*
 * Computes each output pixel by gathering bilinear samples of the input at displaced normalized
 * positions. The cook functions read the slots and parameters, the public functions pick the one-
 * or four-channel template from the input's layout, and directional_loop drives the per-pixel
 * code. The output thus has the input's size and channel count, whatever the map looks like. Where
 * an angle is used, its cosine is added to u and its sine subtracted from v.
 */
#include "nodes/atomic/directional.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/numeric.hpp"
#include "image/sampling.hpp"
#include "nodes/atomic/cooks.hpp"

namespace olv {
namespace {

// Radians in one turn: an angle of 0.25 becomes about 1.5708, where the cosine is near 0 and the
// sine near 1.
constexpr float kTurn = 6.2831855f;

// Runs f(x, y, cu, cv, out) per pixel, with the pixel's normalized centre and
// the output's channel count as a compile-time constant.
template <int C, class F>
Image directional_loop(std::uint32_t width, std::uint32_t height, F&& f) {
  // At least 1, so that the divisions below stay defined for an empty side.
  const float wd = static_cast<float>(std::max<std::uint32_t>(width, 1));
  const float hd = static_cast<float>(std::max<std::uint32_t>(height, 1));
  return Image::from_row_fn(width, height, C == 4, [&](std::uint32_t y, std::span<float> row) {
    const float cv = (static_cast<float>(y) + 0.5f) / hd;
    const std::uint32_t w = static_cast<std::uint32_t>(row.size() / C);
    for (std::uint32_t x = 0; x < w; ++x) {
      // The half puts the position at the pixel's centre: at width 4 the centres are 0.125, 0.375,
      // 0.625 and 0.875.
      const float cu = (static_cast<float>(x) + 0.5f) / wd;
      f(x, y, cu, cv, row.data() + std::size_t{x} * C);
    }
  });
}

// One bilinear sample written as C floats.
template <int C>
inline void sample_into(const Image& image, float u, float v, bool wrap, float* out) noexcept {
  detail::read_bilinear<C>(image, u, v, wrap, out);
}

// Box average along a line: the 2n + 1 taps are evenly spaced, symmetric about the pixel and
// equally weighted. taps.n must be at least 1, since the offsets divide by it;
// directional_blur_taps guarantees that.
template <int C>
Image blur_impl(const Image& input, const DirectionalBlurTaps& taps, float angle, bool wrap) {
  const float theta = angle * kTurn;
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  const float wf = static_cast<float>(input.width());
  const float hf = static_cast<float>(input.height());
  // The offsets of the taps are the same for every pixel.
  const std::uint32_t n = taps.n;
  const std::size_t count = 2 * std::size_t{n} + 1;
  std::vector<float> du(count), dv(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The subtraction is signed because the first n indices give negative steps, which would wrap
    // around in std::size_t.
    const float k = static_cast<float>(static_cast<std::int64_t>(i) - static_cast<std::int64_t>(n));
    // t is in pixels and runs from -L/2 to L/2: a length of 2 with n = 2 gives -1, -0.5, 0, 0.5
    // and 1. The spacing L / 2n is at most half a pixel until n reaches its cap of 512; a length
    // of 2048 spaces the taps 2 pixels apart.
    const float t = (k / static_cast<float>(n)) * taps.length * 0.5f;
    // Each axis is divided by its own side, so the blur keeps its angle and its length in pixels
    // on images that are not square.
    du[i] = c * t / wf;
    dv[i] = s * t / hf;
  }
  const float scale = static_cast<float>(count);
  return directional_loop<C>(input.width(), input.height(),
                             [&](std::uint32_t, std::uint32_t, float cu, float cv, float* out) {
                               const float* pu = du.data();
                               const float* pv = dv.data();
                               // Tap positions are monotone in the tap index, so
                               // the end taps bound them all: when both lie
                               // strictly inside the pixel centres, every tap
                               // does and the edge handling can be skipped.
                               const float x_first = wf * (cu + pu[0]) - 0.5f;
                               const float x_last = wf * (cu + pu[count - 1]) - 0.5f;
                               const float y_first = hf * (cv - pv[0]) - 0.5f;
                               const float y_last = hf * (cv - pv[count - 1]) - 0.5f;
                               // Strictly between 0 and side - 1, both bilinear neighbours on each
                               // axis exist: at width 4, position 2.9 reads columns 2 and 3. Only
                               // the other path needs the wrap flag.
                               const bool inside =
                                   std::min(x_first, x_last) > 0.0f &&
                                   std::max(x_first, x_last) < wf - 1.0f &&
                                   std::min(y_first, y_last) > 0.0f &&
                                   std::max(y_first, y_last) < hf - 1.0f;
                               if constexpr (C == 4) {
                                 detail::Lanes4 acc{0.0f, 0.0f, 0.0f, 0.0f};
                                 detail::Lanes4 sample;
                                 if (inside) {
                                   for (std::size_t i = 0; i < count; ++i) {
                                     detail::read_bilinear_inside<4>(input, cu + pu[i],
                                                                     cv - pv[i], &sample);
                                     acc += sample;
                                   }
                                 } else {
                                   for (std::size_t i = 0; i < count; ++i) {
                                     detail::read_bilinear<4>(input, cu + pu[i], cv - pv[i],
                                                              wrap, &sample);
                                     acc += sample;
                                   }
                                 }
                                 const detail::Lanes4 mean = acc / scale;
                                 // Copying the bytes asks for no vector alignment of out, which
                                 // points into a row of plain floats.
                                 std::memcpy(out, &mean, sizeof mean);
                               } else {
                                 float acc = 0.0f;
                                 float sample;
                                 if (inside) {
                                   for (std::size_t i = 0; i < count; ++i) {
                                     detail::read_bilinear_inside<1>(input, cu + pu[i],
                                                                     cv - pv[i], &sample);
                                     acc += sample;
                                   }
                                 } else {
                                   for (std::size_t i = 0; i < count; ++i) {
                                     detail::read_bilinear<1>(input, cu + pu[i], cv - pv[i],
                                                              wrap, &sample);
                                     acc += sample;
                                   }
                                 }
                                 out[0] = acc / scale;
                               }
                             });
}

// The slope is taken at the integer pixel (x, y), so the map has to match the input's size. Both
// components are added, with no sign flip for v: a slope dx of 0.1 at intensity 0.5 makes the
// pixel at u = 0.5 read from u = 0.55.
template <int C>
Image warp_impl(const Image& input, const Image& map, float intensity, bool wrap) {
  return directional_loop<C>(
      input.width(), input.height(),
      [&](std::uint32_t x, std::uint32_t y, float cu, float cv, float* out) {
        const auto [dx, dy] = height_slope(map, x, y, wrap);
        sample_into<C>(input, cu + dx * intensity, cv + dy * intensity, wrap, out);
      });
}

template <int C>
Image directional_warp_impl(const Image& input, const Image& map, float intensity, float angle,
                            bool wrap) {
  const float theta = angle * kTurn;
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  // The shift is a fraction of the image, not a pixel count: a map value of 1 at intensity 64
  // gives d = 0.25, which on a 512 × 256 image is 128 pixels across but 64 pixels vertically.
  const float k = intensity * 0.00390625f;
  return directional_loop<C>(input.width(), input.height(),
                             [&](std::uint32_t, std::uint32_t, float cu, float cv, float* out) {
                               float m;
                               if (map.color()) {
                                 Rgba px;
                                 sample_into<4>(map, cu, cv, wrap, px.data());
                                 m = luma(px);
                               } else {
                                 detail::read_bilinear<1>(map, cu, cv, wrap, &m);
                               }
                               // A map value of 0 leaves the pixel reading its own centre; a
                               // negative product reverses the direction.
                               const float d = m * k;
                               sample_into<C>(input, cu + c * d, cv - s * d, wrap, out);
                             });
}

}  // namespace

// Intensity 10 at width 512 gives a length of 20 and n = 20, hence 41 samples. A plain cast of a
// float beyond the integer's range would be undefined, so saturating_cast comes before the clamp.
DirectionalBlurTaps directional_blur_taps(float intensity, std::uint32_t width) {
  const float length = fmax_num(intensity, 0.0f) * static_cast<float>(width) * 0.00390625f;
  const float up = std::ceil(length);
  const std::uint32_t n = std::clamp<std::uint32_t>(saturating_cast<std::uint32_t>(up), 1, 512);
  return {length, n};
}

Image directional_blur(const Image& input, float intensity, float angle, bool wrap) {
  const DirectionalBlurTaps taps = directional_blur_taps(intensity, input.width());
  // Written as a negated comparison so that a NaN length also returns the input. Intensity 1 at
  // width 100 gives 0.39 and no blur; at width 128 it gives exactly 0.5 and blurs with three taps.
  if (!(taps.length >= 0.5f)) return input;
  return input.color() ? blur_impl<4>(input, taps, angle, wrap)
                       : blur_impl<1>(input, taps, angle, wrap);
}

Image warp_image(const Image& input, const Image& map, float intensity, bool wrap) {
  return input.color() ? warp_impl<4>(input, map, intensity, wrap)
                       : warp_impl<1>(input, map, intensity, wrap);
}

Image directional_warp_image(const Image& input, const Image& map, float intensity, float angle,
                             bool wrap) {
  return input.color() ? directional_warp_impl<4>(input, map, intensity, angle, wrap)
                       : directional_warp_impl<1>(input, map, intensity, angle, wrap);
}


CookResult cook_directional_blur(const CookContext& context) {
  const Image input = context.input_or(0, false, {0.0f, 0.0f, 0.0f, 0.0f});
  return single_output(
      directional_blur(input, context.float_("intensity"), context.float_("angle"), context.tiling));
}

// Unlike the directional blur, which treats a negative intensity as 0, both warps accept one and
// displace the opposite way.
CookResult cook_warp(const CookContext& context) {
  const Image input = context.input_or(0, false, {0.0f, 0.0f, 0.0f, 0.0f});
  return single_output(warp_image(input, context.grey_input(1, 0.0f), context.float_("intensity"),
                                  context.tiling));
}

CookResult cook_directional_warp(const CookContext& context) {
  const Image input = context.input_or(0, false, {0.0f, 0.0f, 0.0f, 0.0f});
  return single_output(directional_warp_image(input, context.grey_input(1, 0.0f),
                                              context.float_("intensity"), context.float_("angle"),
                                              context.tiling));
}

}  // namespace olv
