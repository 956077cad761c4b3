#pragma once
// Row kernels of the blend node, written over the lane vector type V (see
// lanes.hpp). The mode, the channel layout of each input and the
// source-alpha switch are template parameters, so the pixel loops carry no
// branch on anything that is constant for a cook.
#include <cstddef>

#include "nodes/atomic/lanes.hpp"

namespace olv::blend_detail {

// Mode numbers 0..15 are the blending modes; kCopyKeepAlpha stands for every
// other number (foreground colour, background alpha).
inline constexpr int kCopyKeepAlpha = 16;

// f(x, y) of a mode, lane-wise: x the foreground channel, y the background.
template <int Mode, class V>
OLV_LANES_INLINE V blend_fn(V x, V y) {
  using namespace lanes;
  const V one = splat<V>(1.0f), zero = splat<V>(0.0f), two = splat<V>(2.0f), half = splat<V>(0.5f);
  if constexpr (Mode == 0 || Mode == 7 || Mode == kCopyKeepAlpha) {
    (void)y;
    return x;
  } else if constexpr (Mode == 1) {
    return x + y;
  } else if constexpr (Mode == 2) {
    return y - x;
  } else if constexpr (Mode == 3) {
    return x * y;
  } else if constexpr (Mode == 4) {
    return (y + two * x) - one;
  } else if constexpr (Mode == 5) {
    return max_num(x, y);
  } else if constexpr (Mode == 6) {
    return min_num(x, y);
  } else if constexpr (Mode == 8) {
    const V tiny = select<V>(y > zero, one, zero);
    return select<V>(abs(x) < splat<V>(0.000001f), tiny, y / x);
  } else if constexpr (Mode == 9 || Mode == 15) {
    // Overlay tests the background, hard light the foreground.
    const V low = (two * x) * y;
    const V high = one - (two * (one - x)) * (one - y);
    if constexpr (Mode == 9) return select<V>(y < half, low, high);
    else return select<V>(x < half, low, high);
  } else if constexpr (Mode == 10) {
    return one - (one - x) * (one - y);
  } else if constexpr (Mode == 11) {
    const V dark = y - ((one - two * x) * y) * (one - y);
    const V d_low = ((splat<V>(16.0f) * y - splat<V>(12.0f)) * y + splat<V>(4.0f)) * y;
    const V d_high = lanes::sqrt(max_num(y, zero));
    const V d = select<V>(y <= splat<V>(0.25f), d_low, d_high);
    const V light = y + (two * x - one) * (d - y);
    return select<V>(x <= half, dark, light);
  } else if constexpr (Mode == 12) {
    return abs(y - x);
  } else if constexpr (Mode == 13) {
    const V edge = select<V>(y > zero, one, zero);
    return select<V>(x >= one, edge, min_num(y / (one - x), one));
  } else if constexpr (Mode == 14) {
    const V edge = select<V>(y < one, zero, one);
    return select<V>(x <= zero, edge, one - min_num((one - y) / x, one));
  } else {
    static_assert(Mode < 0, "unknown blend mode");
  }
}

// width<V> / 4 pixels from x on as RGBA lanes; a grey row (Ch 1) reads
// (v, v, v, 1).
template <int Ch, class V>
OLV_LANES_INLINE V read_pixels(const float* row, std::size_t x) {
  if constexpr (Ch == 4) {
    return lanes::load<V>(row + 4 * x);
  } else {
    V v = lanes::spread_pixels<V>(row + x);
    return lanes::select<V>(lanes::alpha_lanes<V>(), lanes::splat<V>(1.0f), v);
  }
}

// Pixels [x, x + width<V> / 4) of a colour output. FCh / BCh are the channel
// counts of the foreground and background rows; `mask` holds the per-pixel
// mask value (a row of ones when the node has no mask).
template <int Mode, int FCh, int BCh, bool UseAlpha, class V>
OLV_LANES_INLINE void blend_color_step(const float* fg, const float* bg, const float* mask,
                                       float* out, std::size_t x, V opacity) {
  using namespace lanes;
  const V f = read_pixels<FCh, V>(fg, x);
  const V b = read_pixels<BCh, V>(bg, x);
  const V mo = spread_pixels<V>(mask + x) * opacity;
  V w = mo;
  if constexpr (UseAlpha) w = mo * spread_alpha(f);
  const V r = b + w * (clamp01(blend_fn<Mode>(f, b)) - b);
  V a = b;
  if constexpr (Mode == 0 || Mode == 7) a = b + mo * (f - b);
  store<V>(out + 4 * x, select<V>(alpha_lanes<V>(), a, r));
}

template <int Mode, int FCh, int BCh, bool UseAlpha, class V>
OLV_LANES_INLINE void blend_row_color(const float* fg, const float* bg, const float* mask,
                                      float* out, std::size_t width, float opacity) {
  constexpr std::size_t P = lanes::width<V> / 4;
  std::size_t x = 0;
  for (; x + P <= width; x += P)
    blend_color_step<Mode, FCh, BCh, UseAlpha, V>(fg, bg, mask, out, x, lanes::splat<V>(opacity));
  for (; x < width; ++x)
    blend_color_step<Mode, FCh, BCh, UseAlpha, lanes::v4f>(fg, bg, mask, out, x,
                                                           lanes::splat<lanes::v4f>(opacity));
}

// A row of a grey output (both inputs grey): width<V> pixels per vector.
template <int Mode, class V>
OLV_LANES_INLINE void blend_row_grey(const float* fg, const float* bg, const float* mask,
                                     float* out, std::size_t width, float opacity) {
  using namespace lanes;
  constexpr std::size_t L = lanes::width<V>;
  const V op = splat<V>(opacity);
  std::size_t x = 0;
  for (; x + L <= width; x += L) {
    const V f = load<V>(fg + x), b = load<V>(bg + x);
    const V w = load<V>(mask + x) * op;
    store<V>(out + x, b + w * (clamp01(blend_fn<Mode>(f, b)) - b));
  }
  if (x < width) {
    const std::size_t n = width - x;
    const V f = load_partial<V>(fg + x, n), b = load_partial<V>(bg + x, n);
    const V w = load_partial<V>(mask + x, n) * op;
    store_partial<V>(out + x, b + w * (clamp01(blend_fn<Mode>(f, b)) - b), n);
  }
}

}  // namespace olv::blend_detail
