/*
 * Applies four tonal adjustments, each by working out constants or tables once, choosing a row
 * kernel and running it over the rows of a new image. Levels, curve and HSL pick the widest vector
 * kernel available to them; the grayscale conversion picks by channel count and matte mixing
 * alone. The row lambdas capture the constants and tables by reference, so these must outlive the
 * row loop.
 */
#include "nodes/atomic/tone.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <utility>

#include "core/numeric.hpp"
#include "nodes/atomic/lanes_pow.hpp"
#include "nodes/atomic/tone_kernels.hpp"
#include "nodes/atomic/tone_levels.hpp"

namespace olv {
namespace {

using lanes::v4f;
using tone_detail::LevelsLanes;

// Vector lanes hold the four channels of a colour pixel but separate pixels of a grey image, so
// for grey the first component is repeated in every lane.
v4f to_lanes(const Rgba& c, bool grey) {
  return grey ? lanes::splat<v4f>(c[0]) : v4f{c[0], c[1], c[2], c[3]};
}

}  // namespace

Image levels_image(const Image& input, const LevelsParams& p) {
  const bool grey = !input.color();
  LevelsLanes<v4f> k;
  k.lo = to_lanes(p.in_low, grey);
  k.hi = to_lanes(p.in_high, grey);
  k.range = k.hi - k.lo;
  // A range narrower than 0.000001 is marked as a step, channel by channel. The absolute value
  // keeps inverted ranges out: low 1 and high 0 give −1, an ordinary range.
  k.step = lanes::abs(k.range) < lanes::splat<v4f>(0.000001f);
  k.out_low = to_lanes(p.out_low, grey);
  k.out_span = to_lanes(p.out_high, grey) - k.out_low;
  // The midtone powers' tables, for the channels whose exponent is not 1
  // (grey: the first only).
  unsigned pows = 0;
  std::unique_ptr<lanes::PowTable[]> tables;
  for (unsigned c = 0; c < (grey ? 1u : 4u); ++c) {
    // The clamp keeps the logarithm finite and away from zero, which 0 and 1 would not.
    const float m = fclamp_num(p.in_mid[c], 0.001f, 0.999f);
    // Chosen so that the midpoint maps to one half: in_mid 0.25 gives an exponent of 0.5, and 0.25
    // raised to 0.5 is 0.5. A midpoint of 0.5 gives exponent 1 and needs no table.
    const float exponent = -0.6931472f / std::log(m);
    if (exponent == 1.0f) continue;
    // Allocated on first need and left uninitialised; only entries whose bit is set in pows are
    // filled. The array must live as long as k, which points into it.
    if (!tables) tables = std::make_unique_for_overwrite<lanes::PowTable[]>(grey ? 1 : 4);
    lanes::make_pow_table(exponent, tables[c]);
    k.pow[c] = &tables[c];
    // One bit per channel: powers on red and alpha give 1 | 8 = 9.
    pows |= 1u << c;
  }
  using tone_detail::Ramp;
  Ramp ramp = Ramp::general;
  // One ramp serves the whole image, so a single step channel selects the step kernel for all, and
  // the unit kernel requires every lane to qualify.
  if (k.step[0] || k.step[1] || k.step[2] || k.step[3]) {
    ramp = Ramp::step;
  } else {
    bool unit = true;
    for (unsigned c = 0; c < 4; ++c) unit = unit && tone_detail::unit_range(k, c);
    if (unit) ramp = Ramp::unit;
  }
  // Grey needs only a yes or no, while colour passes the full channel mask.
  const unsigned which = grey ? (pows > 0 ? 1u : 0u) : pows;
  // A null result means no kernel at that width, so the choice falls through from widest to wide
  // to narrow.
  tone_detail::LevelsRow row = lanes::widest_lanes() ? tone_detail::levels_row_widest(which, !grey, ramp) : nullptr;
  if (row == nullptr && lanes::wide_lanes()) row = tone_detail::levels_row_wide(which, !grey, ramp);
  if (row == nullptr) row = tone_detail::levels_row_narrow(which, !grey, ramp);
  const std::uint32_t w = input.width();
  // The size of the whole image, not of one row, goes into the streaming decision.
  const std::size_t bytes = input.pixel_count() * input.channels() * sizeof(float);
  return Image::from_row_fn(w, input.height(), input.color(), [&](std::uint32_t y, std::span<float> out) {
    row(input.row(y), out.data(), w, k, lanes::streamed_row(out.data(), bytes));
  });
}

CurveSamples curve_samples(const Curve& curve) {
  CurveSamples s;
  // Dividing by 1024, a power of two, is exact in float, and the last index gives exactly 1, so
  // both ends of the curve are sampled.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = curve.evaluate(static_cast<float>(i) / 1024.0f);
  return s;
}

namespace {

using CurveRow = void (*)(const float*, float*, std::size_t, const tone_detail::CurveTable&, bool);

// The three variants share one kernel template and differ in lane type and target instructions;
// Color picks the kernel at compile time.
template <bool Color>
void curve4(const float* in, float* out, std::size_t n, const tone_detail::CurveTable& t, bool streamed) {
  if constexpr (Color) tone_detail::curve_row_color<v4f>(in, out, n, t, streamed);
  else tone_detail::curve_row_grey<v4f>(in, out, n, t, streamed);
}
#if defined(__x86_64__)
// Built for AVX2 regardless of the rest of the file, so it may run only on a CPU that has it;
// curve_row_for does that check.
template <bool Color>
[[gnu::target("avx2")]] void curve8(const float* in, float* out, std::size_t n, const tone_detail::CurveTable& t,
                                    bool streamed) {
  if constexpr (Color) tone_detail::curve_row_color<lanes::v8f>(in, out, n, t, streamed);
  else tone_detail::curve_row_grey<lanes::v8f>(in, out, n, t, streamed);
}
template <bool Color>
[[gnu::target(OLV_LANES_WIDEST_TARGET)]] void curve16(const float* in, float* out, std::size_t n,
                                                      const tone_detail::CurveTable& t, bool streamed) {
  if constexpr (Color) tone_detail::curve_row_color<lanes::v16f>(in, out, n, t, streamed);
  else tone_detail::curve_row_grey<lanes::v16f>(in, out, n, t, streamed);
}
#endif

template <bool Color>
CurveRow curve_row_for() {
#if defined(__x86_64__)
  // The widest is tested first, because the wide test may also pass on such a CPU. Other
  // architectures get the four-lane version.
  if (lanes::widest_lanes()) return &curve16<Color>;
  if (lanes::wide_lanes()) return &curve8<Color>;
#endif
  return &curve4<Color>;
}

}  // namespace

Image curve_image(const Image& input, const CurveSamples& samples) {
  // Built once before the loop and only read by the rows.
  const tone_detail::CurveTable table = tone_detail::curve_table(samples);
  const CurveRow row = input.color() ? curve_row_for<true>() : curve_row_for<false>();
  const std::uint32_t w = input.width();
  const std::size_t bytes = input.pixel_count() * input.channels() * sizeof(float);
  return Image::from_row_fn(w, input.height(), input.color(), [&](std::uint32_t y, std::span<float> out) {
    row(input.row(y), out.data(), w, table, lanes::streamed_row(out.data(), bytes));
  });
}

namespace {

using HslRow = void (*)(const float*, float*, std::size_t, const tone_detail::HslConstants&, bool);

// The flags tell which side of 0.5 saturation and lightness lie on, fixed at compile time so the
// kernel need not test them per pixel.
template <bool SatLow, bool LightLow>
void hsl4(const float* in, float* out, std::size_t n, const tone_detail::HslConstants& k, bool streamed) {
  tone_detail::hsl_row<SatLow, LightLow, v4f>(in, out, n, k, streamed);
}
#if defined(__x86_64__)
template <bool SatLow, bool LightLow>
[[gnu::target("avx2")]] void hsl8(const float* in, float* out, std::size_t n,
                                   const tone_detail::HslConstants& k, bool streamed) {
  tone_detail::hsl_row<SatLow, LightLow, lanes::v8f>(in, out, n, k, streamed);
}
// Like the AVX2 variant, reachable only through the CPU check in hsl_row_for.
template <bool SatLow, bool LightLow>
[[gnu::target(OLV_LANES_WIDEST_TARGET)]] void hsl16(const float* in, float* out, std::size_t n,
                                                    const tone_detail::HslConstants& k, bool streamed) {
  tone_detail::hsl_row<SatLow, LightLow, lanes::v16f>(in, out, n, k, streamed);
}
#endif

template <bool SatLow, bool LightLow>
HslRow hsl_row_for() {
#if defined(__x86_64__)
  if (lanes::widest_lanes()) return &hsl16<SatLow, LightLow>;
  if (lanes::wide_lanes()) return &hsl8<SatLow, LightLow>;
#endif
  return &hsl4<SatLow, LightLow>;
}

}  // namespace

Image hsl_image(const Image& input, const HslParams& p) {
  const Image src = input.to_color();
  // Hue is centred here: 0.75 becomes a shift of 0.25 turns and 0.5 becomes none. Saturation and
  // lightness go in unchanged.
  const tone_detail::HslConstants k{p.hue - 0.5f, p.saturation, p.lightness};
  // Exactly 0.5 belongs to the low side.
  const bool sat_low = p.saturation <= 0.5f, light_low = p.lightness <= 0.5f;
  HslRow row;
  // Template arguments can't come from run-time values, so the four combinations are spelled out.
  if (sat_low) row = light_low ? hsl_row_for<true, true>() : hsl_row_for<true, false>();
  else row = light_low ? hsl_row_for<false, true>() : hsl_row_for<false, false>();
  const std::uint32_t w = src.width();
  // Four channels are certain here, since src has been converted to colour.
  const std::size_t bytes = src.pixel_count() * 4 * sizeof(float);
  return Image::from_row_fn(w, src.height(), true, [&](std::uint32_t y, std::span<float> out) {
    row(src.row(y), out.data(), w, k, lanes::streamed_row(out.data(), bytes));
  });
}

Image grayscale_conversion_image(const Image& input, const GrayscaleParams& p) {
  using namespace tone_detail;
  const GreyWeights k{p.red, p.green, p.blue, p.alpha, p.matte};
  const std::uint32_t w = input.width();
  const bool color = input.color(), flatten = p.flatten_alpha;
  return Image::from_row_fn(w, input.height(), false, [&](std::uint32_t y, std::span<float> out) {
    const float* in = input.row(y);
    // The layout and matte choice are the same for every pixel, so they are settled once per row.
    // The first template argument is the number of floats per input pixel.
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
