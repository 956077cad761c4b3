#pragma once
// Row kernels of the tonal nodes (levels, curve, HSL, grayscale conversion).
// Levels, curve and HSL are written over the lane vector type V (lanes.hpp): colour
// rows hold whole RGBA pixels per vector, grey rows one pixel per lane.
// Per-cook constants are hoisted by the caller and choices that are constant
// for a cook are template parameters.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/numeric.hpp"
#include "nodes/atomic/lanes.hpp"
#include "nodes/atomic/lanes_pow.hpp"

namespace olv::tone_detail {

using lanes::v4f;


// ---------------------------------------------------------------- levels

// Per-channel constants of a levels cook, repeated for every pixel of a
// vector; a grey image uses the first channel's constants in every lane.
// pow: the table of each channel's midtone power (null where it has none;
// the same for every width, so only the four-lane constants' is read).
template <class V>
struct LevelsLanes {
  V lo, hi, range, out_low, out_span;
  lanes::mask_t<V> step;  // lanes whose input range is (nearly) empty
  std::array<const lanes::PowTable*, 4> pow{};
};

template <class V>
OLV_LANES_INLINE LevelsLanes<V> widen(const LevelsLanes<v4f>& k) {
  LevelsLanes<V> w;
  for (std::size_t i = 0; i < lanes::width<V>; ++i) {
    w.lo[i] = k.lo[i % 4];
    w.hi[i] = k.hi[i % 4];
    w.range[i] = k.range[i % 4];
    w.out_low[i] = k.out_low[i % 4];
    w.out_span[i] = k.out_span[i % 4];
    w.step[i] = k.step[i % 4];
  }
  w.pow = k.pow;
  return w;
}

// How a cook maps its input range to 0 .. 1. step: some lane's range is
// empty (k.step is all zeros otherwise, and the step is left out). unit:
// every lane's range is +0 .. 1, where (v - +0) / 1 is v itself, bit for
// bit (-0 and NaN included), so the subtraction and the division are left
// out. (A low end of -0 would turn v = -0 into +0, so it takes the general
// ramp.)
enum class Ramp { general, step, unit };

// Whether channel c's input range is +0 .. 1 (the bits of +0, not -0).
inline bool unit_range(const LevelsLanes<v4f>& k, std::size_t c) {
  return std::bit_cast<std::uint32_t>(k.lo[c]) == 0 && k.range[c] == 1.0f;
}

// The input range's ratio (v - low) / range, or its step (0 or 1) where the
// range is empty, before the clamp to 0 .. 1.
// (The range goes by its parts: the colour kernels hold one for each
// channel, and as four LevelsLanes there they ran a fifteenth slower than
// as arrays of vectors.)
template <Ramp R, class V>
OLV_LANES_INLINE V levels_ratio(V v, V lo, V hi, V range, lanes::mask_t<V> step) {
  using namespace lanes;
  if constexpr (R == Ramp::unit) return v;
  const V ratio = (v - lo) / range;
  if constexpr (R == Ramp::general) return ratio;
  return select<V>(step, select<V>(v >= hi, splat<V>(1.0f), splat<V>(0.0f)), ratio);
}
template <Ramp R, class V>
OLV_LANES_INLINE V levels_ratio(V v, const LevelsLanes<V>& k) {
  return levels_ratio<R>(v, k.lo, k.hi, k.range, k.step);
}

// The input range mapped to 0 .. 1 (clamp01 also turns a NaN ratio into 0).
template <Ramp R, class V>
OLV_LANES_INLINE V levels_ramp(V v, const LevelsLanes<V>& k) {
  return lanes::clamp01(levels_ratio<R>(v, k));
}
// The same for the midtone power, whose domain has no -0.
template <Ramp R, class V>
OLV_LANES_INLINE V levels_power_ramp(V v, const LevelsLanes<V>& k) {
  return lanes::clamp01_positive(levels_ratio<R>(v, k));
}

// Levels without a midtone power.
template <Ramp R, class V>
OLV_LANES_INLINE V levels_apply(V v, const LevelsLanes<V>& k) {
  return levels_ramp<R>(v, k) * k.out_span + k.out_low;
}

// The channels set in a mask of bits 1 << channel, in order.
template <unsigned Mask>
inline constexpr auto mask_channels = [] {
  std::array<unsigned, std::popcount(Mask)> ch{};
  for (unsigned c = 0, j = 0; c < 4; ++c)
    if (Mask & (1u << c)) ch[j++] = c;
  return ch;
}();

// Rows with a midtone power go in runs of up to 64 pixels through two
// loops: the first maps the run's pixels to the input range and takes the
// power's first half (lanes::pow_reduce), leaving them in a small buffer;
// the second takes the second half and the output range. Each loop's chain
// of dependent steps is then half as long, so the processor, which holds
// only so many steps in flight, overlaps more pixels instead of waiting on
// them, and the second loop reads the table indices from the buffer as
// integers (together an eighth faster than one loop). The way of the power
// (lanes::PowWay) is chosen once a row.
inline constexpr std::size_t kLevelsRun = 64;
// On many threads the processor's own prefetching falls behind the colour
// loops' reads of their input; they ask for the lines this many floats (2
// KiB) ahead themselves (4 % faster on four threads, where every core reads
// its rows at once).
inline constexpr std::size_t kLevelsAhead = 512;

// Drives run(src, dst, steps, streamed) over a row from pixel x on: whole
// runs, then the whole steps left, then the last pixels through a whole step
// in buffers. Steps of Block pixels of C floats. (One place calls run: its
// loops are long.)
template <std::size_t Block, std::size_t C, class Run>
OLV_LANES_INLINE void levels_runs(const float* in, float* out, std::size_t x, std::size_t width, bool streamed,
                                  Run&& run) {
  constexpr std::size_t Steps = kLevelsRun / Block;
  float src_tail[C * Block], dst_tail[C * Block];
  while (x < width) {
    const std::size_t left = width - x;
    const bool tail = left < Block;
    const std::size_t steps = tail ? 1 : std::min(Steps, left / Block);
    const float* src = in + C * x;
    float* dst = out + C * x;
    if (tail) {
      std::memset(src_tail, 0, sizeof src_tail);
      std::memcpy(src_tail, src, C * left * sizeof(float));
      src = src_tail;
      dst = dst_tail;
    }
    run(src, dst, steps, streamed && !tail);
    if (tail) std::memcpy(out + C * x, dst_tail, C * left * sizeof(float));
    x += tail ? left : steps * Block;
  }
}

// Colour rows; PowMask has bit 1 << c set for each channel c with a midtone
// power.
template <unsigned PowMask, Ramp R, class V>
OLV_LANES_INLINE void levels_row_color(const float* in, float* out, std::size_t width,
                                       const LevelsLanes<v4f>& k4, bool streamed) {
  const LevelsLanes<V> k = widen<V>(k4);
  constexpr std::size_t L = lanes::width<V>;
  constexpr std::size_t P = L / 4;
  constexpr auto pow_channels = mask_channels<PowMask>;
  constexpr std::size_t Pows = pow_channels.size();
  std::size_t x = 0;
  if constexpr (Pows > 0) {
    // A step: four vectors of pixels turned into one vector per channel,
    // so that the power is taken only for the channels whose midtone is not
    // neutral, all of them in one go.
    constexpr auto kept_channels = mask_channels<15u & ~PowMask>;
    constexpr std::size_t Block = 4 * P;  // pixels a step
    constexpr std::size_t Steps = kLevelsRun / Block;
    struct Step {
      lanes::PowReduced<V> pow[Pows];
      V kept[4 - Pows];
    };
    const lanes::PowTable* tables[Pows];
    for (std::size_t j = 0; j < Pows; ++j) tables[j] = k4.pow[pow_channels[j]];
    // The ranges per channel. The input range is taken after the pixels are
    // turned into channels, so that channels whose range is +0 .. 1 (alpha,
    // mostly) are left without its division (see Ramp::unit). Where the
    // output range is 0 .. 1 on every powered channel it leaves their powers
    // as they are (t 1 + 0 is t, and a power is never -0), and is left out.
    V lo[4], hi[4], range[4], span[4], low[4];
    lanes::mask_t<V> step[4];
    bool unit[4];
    bool identity = true;
    for (std::size_t c = 0; c < 4; ++c) {
      lo[c] = lanes::splat<V>(k4.lo[c]);
      hi[c] = lanes::splat<V>(k4.hi[c]);
      range[c] = lanes::splat<V>(k4.range[c]);
      for (std::size_t i = 0; i < L; ++i) step[c][i] = k4.step[c];
      unit[c] = R == Ramp::unit || unit_range(k4, c);
      span[c] = lanes::splat<V>(k4.out_span[c]);
      low[c] = lanes::splat<V>(k4.out_low[c]);
    }
    for (const unsigned c : pow_channels) identity = identity && k4.out_span[c] == 1.0f && k4.out_low[c] == 0.0f;
    const auto loops = [&]<lanes::PowWay W>() __attribute__((always_inline)) {
      // `steps` steps from src to dst.
      const auto run = [&](const float* src, float* dst, std::size_t steps,
                           bool stream) __attribute__((always_inline)) {
        Step buffer[Steps];
        for (std::size_t i = 0; i < steps; ++i) {
          V c[4];
#pragma GCC unroll 4
          for (std::size_t j = 0; j < 4; ++j) c[j] = lanes::load<V>(src + 4 * Block * i + j * L);
          for (std::size_t j = 0; j < 4 * Block; j += 16)
            lanes::prefetch_past(src + 4 * Block * i + j, kLevelsAhead * sizeof(float));
          lanes::transpose4(c[0], c[1], c[2], c[3]);
#pragma GCC unroll 4
          for (std::size_t ch = 0; ch < 4; ++ch)
            if (!unit[ch]) c[ch] = levels_ratio<R>(c[ch], lo[ch], hi[ch], range[ch], step[ch]);
#pragma GCC unroll 4
          for (std::size_t j = 0; j < Pows; ++j) {
            const unsigned ch = pow_channels[j];
            lanes::pow_reduce(lanes::clamp01_positive(c[ch]), buffer[i].pow[j]);
          }
#pragma GCC unroll 4
          for (std::size_t j = 0; j < 4 - Pows; ++j) {
            const unsigned ch = kept_channels[j];
            buffer[i].kept[j] = lanes::clamp01(c[ch]) * span[ch] + low[ch];
          }
        }
        for (std::size_t i = 0; i < steps; ++i) {
          V c[4], t[Pows];
          lanes::pow_finish<W>(buffer[i].pow, tables, t);
#pragma GCC unroll 4
          for (std::size_t j = 0; j < Pows; ++j) {
            const unsigned ch = pow_channels[j];
            c[ch] = identity ? t[j] : t[j] * span[ch] + low[ch];
          }
#pragma GCC unroll 4
          for (std::size_t j = 0; j < 4 - Pows; ++j) c[kept_channels[j]] = buffer[i].kept[j];
          lanes::transpose4(c[0], c[1], c[2], c[3]);
#pragma GCC unroll 4
          for (std::size_t j = 0; j < 4; ++j) lanes::put<V>(dst + 4 * Block * i + j * L, c[j], stream);
        }
      };
      levels_runs<Block, 4>(in, out, x, width, streamed, run);
    };
    lanes::with_pow_way(tables, loops);
  } else {
    for (; x + P <= width; x += P)
      lanes::put<V>(out + 4 * x, levels_apply<R>(lanes::load<V>(in + 4 * x), k), streamed);
    for (; x < width; ++x)
      lanes::put<v4f>(out + 4 * x, levels_apply<R>(lanes::load<v4f>(in + 4 * x), k4), streamed);
  }
  lanes::end_streams(streamed);
}

template <bool Pow, Ramp R, class V>
OLV_LANES_INLINE void levels_row_grey(const float* in, float* out, std::size_t width,
                                      const LevelsLanes<v4f>& k4, bool streamed) {
  const LevelsLanes<V> k = widen<V>(k4);
  constexpr std::size_t L = lanes::width<V>;
  std::size_t x = 0;
  if constexpr (Pow) {
    // One vector a step, in runs (see levels_row_color).
    constexpr std::size_t Steps = kLevelsRun / L;
    const lanes::PowTable* const tables[1] = {k4.pow[0]};
    // An output range of 0 .. 1 is left out (see levels_row_color).
    const bool identity = k4.out_span[0] == 1.0f && k4.out_low[0] == 0.0f;
    const auto loops = [&]<lanes::PowWay W>() __attribute__((always_inline)) {
      const auto run = [&](const float* src, float* dst, std::size_t steps,
                           bool stream) __attribute__((always_inline)) {
        lanes::PowReduced<V> buffer[Steps][1];
        for (std::size_t i = 0; i < steps; ++i)
          lanes::pow_reduce(levels_power_ramp<R>(lanes::load<V>(src + i * L), k), buffer[i][0]);
        for (std::size_t i = 0; i < steps; ++i) {
          V t[1];
          lanes::pow_finish<W>(buffer[i], tables, t);
          lanes::put<V>(dst + i * L, identity ? t[0] : t[0] * k.out_span + k.out_low, stream);
        }
      };
      levels_runs<L, 1>(in, out, x, width, streamed, run);
    };
    lanes::with_pow_way(tables, loops);
  } else {
    for (; x + L <= width; x += L) lanes::put<V>(out + x, levels_apply<R>(lanes::load<V>(in + x), k), streamed);
    if (x < width) {
      const std::size_t n = width - x;
      lanes::store_partial<V>(out + x, levels_apply<R>(lanes::load_partial<V>(in + x, n), k), n);
    }
  }
  lanes::end_streams(streamed);
}

// ----------------------------------------------------------------- curve

// Entry i of the 1025 samples of the curve at i / 1024, and the step to the
// next one (0 past the last), side by side: one 8-byte load gives both ends
// of an interpolation.
using CurveTable = std::array<float, 2 * 1025>;

inline CurveTable curve_table(const std::array<float, 1025>& samples) {
  CurveTable t;
  for (std::size_t i = 0; i < 1025; ++i) {
    t[2 * i] = samples[i];
    t[2 * i + 1] = (i < 1024 ? samples[i + 1] : samples[i]) - samples[i];
  }
  return t;
}

inline float curve_lookup(const CurveTable& table, float v) {
  const float p = fclamp_num(v, 0.0f, 1.0f) * 1024.0f;
  const int i = static_cast<int>(p);  // p is in 0..1024
  const float a = table[2 * static_cast<std::size_t>(i)];
  const float d = table[2 * static_cast<std::size_t>(i) + 1];
  return a + d * (p - static_cast<float>(i));
}

// Entries i and j: (a_i, d_i, a_j, d_j).
OLV_LANES_INLINE lanes::v4f curve_entries(const CurveTable& t, std::uint32_t i, std::uint32_t j) {
  const float* a = &t[2 * std::size_t{i}];
  const float* b = &t[2 * std::size_t{j}];
#if defined(__x86_64__)
  // Two loads straight into the vector's halves.
  return _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a)),
                      reinterpret_cast<const __m64*>(b));
#else
  return lanes::v4f{a[0], a[1], b[0], b[1]};
#endif
}

#if defined(__x86_64__)
// Sixteen entries in two gathers of eight pairs (a_i, d_i), split apart.
[[gnu::target("avx512f")]] inline void curve_gather16(const float* t, const lanes::v16i& index, lanes::v16f& a,
                                                     lanes::v16f& d) {
  // (The masked forms over all lanes: see lanes::max16.)
  const lanes::v8i i_lo = __builtin_shufflevector(index, index, 0, 1, 2, 3, 4, 5, 6, 7);
  const lanes::v8i i_hi = __builtin_shufflevector(index, index, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512d lo = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), __mmask8(0xff), __m256i(i_lo), t, 8);
  const __m512d hi = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), __mmask8(0xff), __m256i(i_hi), t, 8);
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  a = lanes::v16f(_mm512_permutex2var_ps(_mm512_castpd_ps(lo), even, _mm512_castpd_ps(hi)));
  d = lanes::v16f(_mm512_permutex2var_ps(_mm512_castpd_ps(lo), odd, _mm512_castpd_ps(hi)));
}
#endif

// The samples (a) and steps (d) of the entries i, lane by lane.
template <class V>
OLV_LANES_INLINE void curve_fetch(const CurveTable& t, lanes::mask_t<V> index, V& a, V& d) {
  // Unsigned (they are 0 .. 1024): the offsets then need no sign extension.
  std::uint32_t i[lanes::width<V>];
  if constexpr (lanes::width<V> == 16) {
    curve_gather16(t.data(), index, a, d);
  } else if constexpr (lanes::width<V> == 4) {
    std::memcpy(i, &index, sizeof i);
    const V lo = curve_entries(t, i[0], i[1]), hi = curve_entries(t, i[2], i[3]);
    a = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
    d = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
  } else {
    // Taken out of the vector two at a time, as 64-bit integers split by a
    // shift: fewer operations than one extraction per lane.
    const std::uint64_t i01 = lanes::low_pair(index, 0), i23 = lanes::low_pair(index, 1),
                        i45 = lanes::low_pair(index, 2), i67 = lanes::low_pair(index, 3);
    i[0] = static_cast<std::uint32_t>(i01);
    i[1] = static_cast<std::uint32_t>(i01 >> 32);
    i[2] = static_cast<std::uint32_t>(i23);
    i[3] = static_cast<std::uint32_t>(i23 >> 32);
    i[4] = static_cast<std::uint32_t>(i45);
    i[5] = static_cast<std::uint32_t>(i45 >> 32);
    i[6] = static_cast<std::uint32_t>(i67);
    i[7] = static_cast<std::uint32_t>(i67 >> 32);
    // Entries 0, 1, 4, 5 and 2, 3, 6, 7: the shuffles within each half then
    // put them in order.
    V lo, hi;
    lanes::join_halves(curve_entries(t, i[0], i[1]), curve_entries(t, i[4], i[5]), lo);
    lanes::join_halves(curve_entries(t, i[2], i[3]), curve_entries(t, i[6], i[7]), hi);
    a = __builtin_shufflevector(lo, hi, 0, 2, 8, 10, 4, 6, 12, 14);
    d = __builtin_shufflevector(lo, hi, 1, 3, 9, 11, 5, 7, 13, 15);
  }
}

// The same steps as curve_lookup, lane by lane (index truncation of a
// non-negative value is its floor).
template <class V>
OLV_LANES_INLINE V curve_lanes(V v, const CurveTable& t) {
  using namespace lanes;
  const V p = clamp01(v) * splat<V>(1024.0f);
  const mask_t<V> i = __builtin_convertvector(p, mask_t<V>);
  V a, d;
  curve_fetch<V>(t, i, a, d);
  return a + d * (p - __builtin_convertvector(i, V));
}

// width<V> RGBA pixels from `in` as one lane vector per channel, and back
// to `out` (put, streamed or not).
template <class V>
OLV_LANES_INLINE void load_channels(const float* in, V& r, V& g, V& b, V& a) {
  constexpr std::size_t L = lanes::width<V>;
  r = lanes::load<V>(in), g = lanes::load<V>(in + L), b = lanes::load<V>(in + 2 * L), a = lanes::load<V>(in + 3 * L);
  lanes::transpose4(r, g, b, a);
}
template <class V>
OLV_LANES_INLINE void put_channels(float* out, V r, V g, V b, V a, bool streamed) {
  constexpr std::size_t L = lanes::width<V>;
  lanes::transpose4(r, g, b, a);
  lanes::put<V>(out, r, streamed);
  lanes::put<V>(out + L, g, streamed);
  lanes::put<V>(out + 2 * L, b, streamed);
  lanes::put<V>(out + 3 * L, a, streamed);
}

// A colour row, width<V> pixels a step turned into one vector per channel
// (alpha passes through), the tail a pixel at a time.
template <class V>
OLV_LANES_INLINE void curve_row_color(const float* in, float* out, std::size_t width, const CurveTable& t,
                                      bool streamed) {
  using namespace lanes;
  constexpr std::size_t L = lanes::width<V>;
  std::size_t x = 0;
  for (; x + L <= width; x += L) {
    V r, g, b, a;
    load_channels(in + 4 * x, r, g, b, a);
    put_channels(out + 4 * x, curve_lanes(r, t), curve_lanes(g, t), curve_lanes(b, t), a, streamed);
  }
  const mask_t<v4f> alpha = alpha_lanes<v4f>();
  for (; x < width; ++x) {
    const v4f v = load<v4f>(in + 4 * x);
    put<v4f>(out + 4 * x, select<v4f>(alpha, v, curve_lanes(v, t)), streamed);
  }
  end_streams(streamed);
}

template <class V>
OLV_LANES_INLINE void curve_row_grey(const float* in, float* out, std::size_t width, const CurveTable& t,
                                     bool streamed) {
  constexpr std::size_t L = lanes::width<V>;
  std::size_t x = 0;
  for (; x + L <= width; x += L) lanes::put<V>(out + x, curve_lanes(lanes::load<V>(in + x), t), streamed);
  for (; x < width; ++x) out[x] = curve_lookup(t, in[x]);
  lanes::end_streams(streamed);
}

// ------------------------------------------------------------------- HSL

struct HslConstants {
  float hue_shift;   // "hue" - 0.5
  float saturation;  // "saturation"
  float lightness;   // "lightness"
};

// HSL adjusts width<V> pixels at once, given as separate R, G, B lane
// vectors (alpha is not touched), in two halves: hsl_analyse takes the
// pixels to hue, saturation and lightness and adjusts them, hsl_compose
// takes those back to colours. Every choice of the scalar formula is made
// per lane with selects, so the result equals the pixel-by-pixel
// computation.
template <class V>
struct HslLanes {
  V hue;         // shifted, not yet wrapped
  V saturation;  // adjusted, in 0 .. 1
  V lightness;   // adjusted, in 0 .. 1
};

template <bool SatLow, bool LightLow, class V>
OLV_LANES_INLINE HslLanes<V> hsl_analyse(V r, V g, V b, const HslConstants& p) {
  using namespace lanes;
  using M = mask_t<V>;
  const V zero = splat<V>(0.0f), one = splat<V>(1.0f), two = splat<V>(2.0f), half = splat<V>(0.5f);
  const V six = splat<V>(6.0f);

  const V mx = max_num(max_num(r, g), b);
  const V mn = min_num(min_num(r, g), b);
  const V d = mx - mn;
  const V l = (mx + mn) / two;
  const M flat = abs(d) < splat<V>(1e-7f);

  // One division each: the operands are chosen first, as the scalar branches would.
  const V s_raw = d / select<V>(l > half, (two - mx) - mn, mx + mn);
  const M r_max = r == mx, g_max = g == mx;
  const V h_num = select<V>(r_max, g - b, select<V>(g_max, b - r, r - g));
  const V h_add = select<V>(r_max, select<V>(g < b, six, zero), select<V>(g_max, two, splat<V>(4.0f)));
  const V h6 = h_num / d + h_add;
  const V s = select<V>(flat, zero, s_raw);
  const V h = select<V>(flat, zero, h6 / six);

  const float ps = p.saturation, pl = p.lightness;
  V s2, l2;
  if constexpr (SatLow) s2 = splat<V>(2.0f * ps) * s;
  else s2 = s + splat<V>(2.0f * (ps - 0.5f)) * (one - s);
  if constexpr (LightLow) l2 = splat<V>(2.0f * pl) * l;
  else l2 = l + splat<V>(2.0f * (pl - 0.5f)) * (one - l);
  return {h + splat<V>(p.hue_shift), clamp01(s2), clamp01(l2)};
}

template <class V>
OLV_LANES_INLINE void hsl_compose(const HslLanes<V>& a, V& r, V& g, V& b) {
  using namespace lanes;
  using M = mask_t<V>;
  const V zero = splat<V>(0.0f), one = splat<V>(1.0f), two = splat<V>(2.0f), half = splat<V>(0.5f);
  const V six = splat<V>(6.0f);
  const V hh = a.hue, s2 = a.saturation, l2 = a.lightness;
  const V q = select<V>(l2 < half, (s2 + one) * l2, (l2 + s2) - l2 * s2);
  const V p0 = two * l2 - q;
  const V third = splat<V>(0.33333334f);
  const V sixth = splat<V>(1.0f / 6.0f), two_thirds = splat<V>(2.0f / 3.0f);

  // Forced inline like the helpers: it takes eight-lane vectors by value.
  auto channel = [&](V t) __attribute__((always_inline)) {
    // The remainder by 1 made non-negative, in one step. Where it is zero
    // its sign is lost, which changes nothing: t then gives p0 + k · ±0
    // with k finite, and p0 is never -0 (2 l2 - q is -0 only for l2 = -0
    // and q = +0, while l2 = -0 makes q = (s2 + 1) l2 = -0).
    t = wrap_unit(t);
    const V rise = p0 + ((q - p0) * six) * t;
    const V fall = p0 + ((q - p0) * (two_thirds - t)) * six;
    return select<V>(t < sixth, rise, select<V>(t < half, q, select<V>(t < two_thirds, fall, p0)));
  };
  const M grey = s2 <= zero;
  const V nr = channel(hh + third), ng = channel(hh), nb = channel(hh - third);
  r = select<V>(grey, l2, nr);
  g = select<V>(grey, l2, ng);
  b = select<V>(grey, l2, nb);
}

template <bool SatLow, bool LightLow, class V>
OLV_LANES_INLINE void hsl_apply(V& r, V& g, V& b, const HslConstants& p) {
  hsl_compose(hsl_analyse<SatLow, LightLow>(r, g, b, p), r, g, b);
}

// width<V> RGBA pixels from `in` to `out`, both halves in one go.
template <bool SatLow, bool LightLow, class V>
OLV_LANES_INLINE void hsl_block(const float* in, float* out, const HslConstants& p, bool streamed) {
  V r, g, b, a;
  load_channels(in, r, g, b, a);
  hsl_apply<SatLow, LightLow>(r, g, b, p);
  put_channels(out, r, g, b, a, streamed);
}

// A row of colour pixels (the input is always colour), width<V> pixels per
// step. SatLow / LightLow: "saturation" / "lightness" at most 0.5.
//
// The two halves run as loops of their own over a run of pixels, the first
// leaving its lanes in a small buffer: each loop's chain of dependent steps
// is then half as long, so the processor, which holds only so many steps in
// flight, overlaps enough pixels to keep busy instead of waiting on them
// (a third faster in cache than both halves in one loop).
template <bool SatLow, bool LightLow, class V>
OLV_LANES_INLINE void hsl_row(const float* in, float* out, std::size_t width, const HslConstants& settings,
                              bool streamed) {
  // A copy the stores to `out` cannot alias: the constants then stay in
  // registers instead of being read and worked out again for every block.
  const HslConstants p = settings;
  constexpr std::size_t L = lanes::width<V>;
  constexpr std::size_t Run = 64;  // pixels
  constexpr std::size_t Blocks = Run / L;
  struct Block {
    HslLanes<V> hsl;
    V alpha;
  };
  Block run[Blocks];
  std::size_t x = 0;
  for (; x + Run <= width; x += Run) {
    for (std::size_t i = 0; i < Blocks; ++i) {
      V r, g, b;
      load_channels(in + 4 * (x + i * L), r, g, b, run[i].alpha);
      run[i].hsl = hsl_analyse<SatLow, LightLow>(r, g, b, p);
    }
    for (std::size_t i = 0; i < Blocks; ++i) {
      V r, g, b;
      hsl_compose(run[i].hsl, r, g, b);
      put_channels(out + 4 * (x + i * L), r, g, b, run[i].alpha, streamed);
    }
  }
  for (; x + L <= width; x += L) hsl_block<SatLow, LightLow, V>(in + 4 * x, out + 4 * x, p, streamed);
  if (x < width) {
    float src[4 * L] = {}, dst[4 * L];
    const std::size_t n = 4 * (width - x);
    std::memcpy(src, in + 4 * x, n * sizeof(float));
    hsl_block<SatLow, LightLow, V>(src, dst, p, false);
    std::memcpy(out + 4 * x, dst, n * sizeof(float));
  }
  lanes::end_streams(streamed);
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
