#pragma once
// Row kernels of the tonal nodes (levels, curve, HSL, grayscale conversion).
// Colour rows are handled one pixel per lane vector (lanes R, G, B, A), grey
// rows four pixels per lane vector; per-cook constants are hoisted by the
// caller and choices that are constant for a cook are template parameters.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/numeric.hpp"
#include "nodes/atomic/lanes.hpp"

namespace olv::tone_detail {

using lanes::v4f;
using lanes::v4i;

// ---------------------------------------------------------------- levels

// Per-channel constants of a levels cook; a grey image uses lane 0 of each
// spread over all four lanes.
struct LevelsLanes {
  v4f lo, hi, range, exponent, out_low, out_span;
  v4i step;  // lanes whose input range is (nearly) empty
};

template <bool Pow>
inline v4f levels_apply(v4f v, const LevelsLanes& k) {
  using namespace lanes;
  const v4f one = splat(1.0f), zero = splat(0.0f);
  const v4f stepped = select(v >= k.hi, one, zero);
  // clamp01 also turns a NaN ratio into 0.
  v4f t = select(k.step, stepped, clamp01((v - k.lo) / k.range));
  if constexpr (Pow) {
    // t^1 is t: lanes at the neutral midtone skip the power.
    for (int i = 0; i < 4; ++i)
      if (k.exponent[i] != 1.0f) t[i] = std::pow(t[i], k.exponent[i]);
  }
  return t * k.out_span + k.out_low;
}

template <bool Pow>
void levels_row_color(const float* in, float* out, std::size_t width, const LevelsLanes& k) {
  for (std::size_t x = 0; x < width; ++x)
    lanes::store(out + 4 * x, levels_apply<Pow>(lanes::load(in + 4 * x), k));
}

template <bool Pow>
void levels_row_grey(const float* in, float* out, std::size_t width, const LevelsLanes& k) {
  std::size_t x = 0;
  for (; x + 4 <= width; x += 4) lanes::store(out + x, levels_apply<Pow>(lanes::load(in + x), k));
  if (x < width) {
    const std::size_t n = width - x;
    lanes::store_partial(out + x, levels_apply<Pow>(lanes::load_partial(in + x, n), k), n);
  }
}

// ----------------------------------------------------------------- curve

// 1025 samples of the curve at i / 1024, plus a copy of the last one so that
// the upper neighbour of entry 1024 is entry 1024 itself.
using CurveTable = std::array<float, 1026>;

inline float curve_lookup(const CurveTable& table, float v) {
  const float p = fclamp_num(v, 0.0f, 1.0f) * 1024.0f;
  const int i = static_cast<int>(p);  // p is in 0..1024
  const float a = table[static_cast<std::size_t>(i)];
  const float b = table[static_cast<std::size_t>(i) + 1];
  return a + (b - a) * (p - static_cast<float>(i));
}

inline void curve_row_color(const float* in, float* out, std::size_t width, const CurveTable& t) {
  for (std::size_t x = 0; x < width; ++x) {
    const float* s = in + 4 * x;
    float* d = out + 4 * x;
    d[0] = curve_lookup(t, s[0]);
    d[1] = curve_lookup(t, s[1]);
    d[2] = curve_lookup(t, s[2]);
    d[3] = s[3];
  }
}

inline void curve_row_grey(const float* in, float* out, std::size_t width, const CurveTable& t) {
  for (std::size_t x = 0; x < width; ++x) out[x] = curve_lookup(t, in[x]);
}

// ------------------------------------------------------------------- HSL

struct HslConstants {
  float hue_shift;   // "hue" - 0.5
  float saturation;  // "saturation"
  float lightness;   // "lightness"
};

// Adjusts four pixels at once, given as separate R, G, B lane vectors
// (alpha is not touched). Every choice of the scalar formula is made per
// lane with selects, so the result equals the pixel-by-pixel computation.
template <bool SatLow, bool LightLow>
inline void hsl_apply(v4f& r, v4f& g, v4f& b, const HslConstants& p) {
  using namespace lanes;
  const v4f zero = splat(0.0f), one = splat(1.0f), two = splat(2.0f), half = splat(0.5f);
  const v4f six = splat(6.0f);

  const v4f mx = max_num(max_num(r, g), b);
  const v4f mn = min_num(min_num(r, g), b);
  const v4f d = mx - mn;
  const v4f l = (mx + mn) / two;
  const v4i flat = abs(d) < splat(1e-7f);

  // One division each: the operands are chosen first, as the scalar branches would.
  const v4f s_raw = d / select(l > half, (two - mx) - mn, mx + mn);
  const v4i r_max = r == mx, g_max = g == mx;
  const v4f h_num = select(r_max, g - b, select(g_max, b - r, r - g));
  const v4f h_add = select(r_max, select(g < b, six, zero), select(g_max, two, splat(4.0f)));
  const v4f h6 = h_num / d + h_add;
  const v4f s = select(flat, zero, s_raw);
  const v4f h = select(flat, zero, h6 / six);

  const float ps = p.saturation, pl = p.lightness;
  v4f s2, l2;
  if constexpr (SatLow) s2 = splat(2.0f * ps) * s;
  else s2 = s + splat(2.0f * (ps - 0.5f)) * (one - s);
  if constexpr (LightLow) l2 = splat(2.0f * pl) * l;
  else l2 = l + splat(2.0f * (pl - 0.5f)) * (one - l);
  s2 = clamp01(s2);
  l2 = clamp01(l2);

  const v4f q = select(l2 < half, (s2 + one) * l2, (l2 + s2) - l2 * s2);
  const v4f p0 = two * l2 - q;
  const v4f hh = h + splat(p.hue_shift);
  const v4f third = splat(0.33333334f);
  const v4f sixth = splat(1.0f / 6.0f), two_thirds = splat(2.0f / 3.0f);

  auto channel = [&](v4f t) {
    // Truncating remainder by 1: the fraction of a float is exact. Values of
    // 2^23 and beyond are whole numbers (and NaN stays NaN).
    const v4i small = abs(t) < splat(8388608.0f);  // false for NaN and infinities
    const v4f ts = select(small, t, zero);
    const v4f whole = __builtin_convertvector(__builtin_convertvector(ts, v4i), v4f);
    // t · 0 is ±0 for large finite t and NaN for NaN or infinite t, as fmod gives.
    const v4f frac = select(small, ts - whole, t * zero);
    t = select(frac < zero, frac + one, frac);
    const v4f rise = p0 + ((q - p0) * six) * t;
    const v4f fall = p0 + ((q - p0) * (two_thirds - t)) * six;
    return select(t < sixth, rise, select(t < half, q, select(t < two_thirds, fall, p0)));
  };
  const v4f grey_lanes = l2;
  const v4i grey = s2 <= zero;
  const v4f nr = channel(hh + third), ng = channel(hh), nb = channel(hh - third);
  r = select(grey, grey_lanes, nr);
  g = select(grey, grey_lanes, ng);
  b = select(grey, grey_lanes, nb);
}

// A row of colour pixels (the input is always colour), four pixels per step.
// SatLow / LightLow: "saturation" / "lightness" at most 0.5.
// Transposes four RGBA pixels into R, G, B, A lane vectors (and back: the
// transpose is its own inverse).
inline void transpose4(v4f& a, v4f& b, v4f& c, v4f& d) {
  const v4f t0 = __builtin_shuffle(a, b, v4i{0, 4, 1, 5});
  const v4f t1 = __builtin_shuffle(c, d, v4i{0, 4, 1, 5});
  const v4f t2 = __builtin_shuffle(a, b, v4i{2, 6, 3, 7});
  const v4f t3 = __builtin_shuffle(c, d, v4i{2, 6, 3, 7});
  a = __builtin_shuffle(t0, t1, v4i{0, 1, 4, 5});
  b = __builtin_shuffle(t0, t1, v4i{2, 3, 6, 7});
  c = __builtin_shuffle(t2, t3, v4i{0, 1, 4, 5});
  d = __builtin_shuffle(t2, t3, v4i{2, 3, 6, 7});
}

// Four RGBA pixels from `in` to `out`.
template <bool SatLow, bool LightLow>
inline void hsl_block(const float* in, float* out, const HslConstants& p) {
  v4f r = lanes::load(in), g = lanes::load(in + 4), b = lanes::load(in + 8), a = lanes::load(in + 12);
  transpose4(r, g, b, a);
  hsl_apply<SatLow, LightLow>(r, g, b, p);
  transpose4(r, g, b, a);
  lanes::store(out, r);
  lanes::store(out + 4, g);
  lanes::store(out + 8, b);
  lanes::store(out + 12, a);
}

// A row of colour pixels (the input is always colour), four pixels per step.
// SatLow / LightLow: "saturation" / "lightness" at most 0.5.
template <bool SatLow, bool LightLow>
void hsl_row(const float* in, float* out, std::size_t width, const HslConstants& p) {
  std::size_t x = 0;
  for (; x + 4 <= width; x += 4) hsl_block<SatLow, LightLow>(in + 4 * x, out + 4 * x, p);
  if (x < width) {
    float src[16] = {}, dst[16];
    const std::size_t n = 4 * (width - x);
    std::memcpy(src, in + 4 * x, n * sizeof(float));
    hsl_block<SatLow, LightLow>(src, dst, p);
    std::memcpy(out + 4 * x, dst, n * sizeof(float));
  }
}

// ---------------------------------------------------- grayscale conversion

struct GreyWeights {
  float red, green, blue, alpha, matte;
};

template <int Ch, bool Flatten>
void grayscale_row(const float* in, float* out, std::size_t width, const GreyWeights& w) {
  for (std::size_t x = 0; x < width; ++x) {
    float r, g, b, a;
    if constexpr (Ch == 4) {
      r = in[4 * x];
      g = in[4 * x + 1];
      b = in[4 * x + 2];
      a = in[4 * x + 3];
    } else {
      r = g = b = in[x];
      a = 1.0f;
    }
    float v = ((r * w.red + g * w.green) + b * w.blue) + a * w.alpha;
    if constexpr (Flatten) v = v * a + (1.0f - a) * w.matte;
    out[x] = v;
  }
}

}  // namespace olv::tone_detail
