#include "nodes/atomic/tone.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/numeric.hpp"
#include "nodes/atomic/tone_kernels.hpp"

namespace olv {
namespace {

using lanes::v4f;
using lanes::v4i;

v4f to_lanes(const Rgba& c, bool grey) {
  return grey ? lanes::splat(c[0]) : v4f{c[0], c[1], c[2], c[3]};
}

}  // namespace

Image levels_image(const Image& input, const LevelsParams& p) {
  using namespace tone_detail;
  const bool grey = !input.color();
  LevelsLanes k;
  k.lo = to_lanes(p.in_low, grey);
  k.hi = to_lanes(p.in_high, grey);
  k.range = k.hi - k.lo;
  k.step = lanes::abs(k.range) < lanes::splat(0.000001f);
  k.out_low = to_lanes(p.out_low, grey);
  k.out_span = to_lanes(p.out_high, grey) - k.out_low;
  bool pow_needed = false;
  for (int c = 0; c < 4; ++c) {
    const float m = fclamp_num(grey ? p.in_mid[0] : p.in_mid[static_cast<std::size_t>(c)], 0.001f, 0.999f);
    k.exponent[c] = -0.6931472f / std::log(m);
    pow_needed = pow_needed || k.exponent[c] != 1.0f;
  }
  const std::uint32_t w = input.width();
  return Image::from_row_fn(w, input.height(), input.color(), [&](std::uint32_t y, std::span<float> out) {
    const float* in = input.row(y);
    if (grey) {
      if (pow_needed) levels_row_grey<true>(in, out.data(), w, k);
      else levels_row_grey<false>(in, out.data(), w, k);
    } else {
      if (pow_needed) levels_row_color<true>(in, out.data(), w, k);
      else levels_row_color<false>(in, out.data(), w, k);
    }
  });
}

CurveSamples curve_samples(const Curve& curve) {
  CurveSamples s;
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = curve.evaluate(static_cast<float>(i) / 1024.0f);
  return s;
}

Image curve_image(const Image& input, const CurveSamples& samples) {
  using namespace tone_detail;
  CurveTable table;
  std::copy(samples.begin(), samples.end(), table.begin());
  table[1025] = samples[1024];
  const std::uint32_t w = input.width();
  if (input.color()) {
    return Image::from_row_fn(w, input.height(), true, [&](std::uint32_t y, std::span<float> out) {
      curve_row_color(input.row(y), out.data(), w, table);
    });
  }
  return Image::from_row_fn(w, input.height(), false, [&](std::uint32_t y, std::span<float> out) {
    curve_row_grey(input.row(y), out.data(), w, table);
  });
}

namespace {
template <bool SatLow, bool LightLow>
Image hsl_rows(const Image& input, const tone_detail::HslConstants& k) {
  const std::uint32_t w = input.width();
  return Image::from_row_fn(w, input.height(), true, [&](std::uint32_t y, std::span<float> out) {
    tone_detail::hsl_row<SatLow, LightLow>(input.row(y), out.data(), w, k);
  });
}
}  // namespace

Image hsl_image(const Image& input, const HslParams& p) {
  const Image src = input.to_color();
  const tone_detail::HslConstants k{p.hue - 0.5f, p.saturation, p.lightness};
  const bool sat_low = p.saturation <= 0.5f, light_low = p.lightness <= 0.5f;
  if (sat_low) return light_low ? hsl_rows<true, true>(src, k) : hsl_rows<true, false>(src, k);
  return light_low ? hsl_rows<false, true>(src, k) : hsl_rows<false, false>(src, k);
}

Image grayscale_conversion_image(const Image& input, const GrayscaleParams& p) {
  using namespace tone_detail;
  const GreyWeights k{p.red, p.green, p.blue, p.alpha, p.matte};
  const std::uint32_t w = input.width();
  const bool color = input.color(), flatten = p.flatten_alpha;
  return Image::from_row_fn(w, input.height(), false, [&](std::uint32_t y, std::span<float> out) {
    const float* in = input.row(y);
    if (color) {
      if (flatten) grayscale_row<4, true>(in, out.data(), w, k);
      else grayscale_row<4, false>(in, out.data(), w, k);
    } else {
      if (flatten) grayscale_row<1, true>(in, out.data(), w, k);
      else grayscale_row<1, false>(in, out.data(), w, k);
    }
  });
}

}  // namespace olv
