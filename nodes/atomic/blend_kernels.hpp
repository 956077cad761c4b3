#pragma once
// Row kernels of the blend node. The mode, the channel layout of each input
// and the source-alpha switch are template parameters, so the pixel loops
// carry no branch on anything that is constant for a cook.
#include <cstddef>

#include "nodes/atomic/lanes.hpp"

namespace olv::blend_detail {

using lanes::v4f;

// Mode numbers 0..15 are the blending modes; kCopyKeepAlpha stands for every
// other number (foreground colour, background alpha).
inline constexpr int kCopyKeepAlpha = 16;

// f(x, y) of a mode, lane-wise: x the foreground channel, y the background.
template <int Mode>
inline v4f blend_fn(v4f x, v4f y) {
  using namespace lanes;
  const v4f one = splat(1.0f), zero = splat(0.0f), two = splat(2.0f), half = splat(0.5f);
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
    const v4f tiny = select(y > zero, one, zero);
    return select(abs(x) < splat(0.000001f), tiny, y / x);
  } else if constexpr (Mode == 9 || Mode == 15) {
    // Overlay tests the background, hard light the foreground.
    const v4f low = (two * x) * y;
    const v4f high = one - (two * (one - x)) * (one - y);
    if constexpr (Mode == 9) return select(y < half, low, high);
    else return select(x < half, low, high);
  } else if constexpr (Mode == 10) {
    return one - (one - x) * (one - y);
  } else if constexpr (Mode == 11) {
    const v4f dark = y - ((one - two * x) * y) * (one - y);
    const v4f d_low = ((splat(16.0f) * y - splat(12.0f)) * y + splat(4.0f)) * y;
    const v4f d_high = lanes::sqrt(max_num(y, zero));
    const v4f d = select(y <= splat(0.25f), d_low, d_high);
    const v4f light = y + (two * x - one) * (d - y);
    return select(x <= half, dark, light);
  } else if constexpr (Mode == 12) {
    return abs(y - x);
  } else if constexpr (Mode == 13) {
    const v4f edge = select(y > zero, one, zero);
    return select(x >= one, edge, min_num(y / (one - x), one));
  } else if constexpr (Mode == 14) {
    const v4f edge = select(y < one, zero, one);
    return select(x <= zero, edge, one - min_num((one - y) / x, one));
  } else {
    static_assert(Mode < 0, "unknown blend mode");
  }
}

template <int Ch>
inline v4f read_pixel(const float* row, std::size_t x) {
  if constexpr (Ch == 4) {
    return lanes::load(row + 4 * x);
  } else {
    const float v = row[x];
    return v4f{v, v, v, 1.0f};
  }
}

// One row of a colour output. FCh / BCh are the channel counts of the
// foreground and background rows (1 reads as (v, v, v, 1)). `mask` holds the
// per-pixel mask value (a row of ones when the node has no mask).
template <int Mode, int FCh, int BCh, bool UseAlpha>
void blend_row_color(const float* fg, const float* bg, const float* mask, float* out,
                     std::size_t width, float opacity) {
  using namespace lanes;
  for (std::size_t x = 0; x < width; ++x) {
    const v4f f = read_pixel<FCh>(fg, x);
    const v4f b = read_pixel<BCh>(bg, x);
    const float mo = mask[x] * opacity;
    float w = mo;
    if constexpr (UseAlpha) w = mo * f[3];
    v4f r = b + splat(w) * (clamp01(blend_fn<Mode>(f, b)) - b);
    if constexpr (Mode == 0 || Mode == 7) {
      r[3] = b[3] + mo * (f[3] - b[3]);
    } else {
      r[3] = b[3];
    }
    store(out + 4 * x, r);
  }
}

// One row of a grey output (both inputs grey): four pixels per lane vector.
template <int Mode>
void blend_row_grey(const float* fg, const float* bg, const float* mask, float* out,
                    std::size_t width, float opacity) {
  using namespace lanes;
  const v4f op = splat(opacity);
  std::size_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const v4f f = load(fg + x), b = load(bg + x);
    const v4f w = load(mask + x) * op;
    store(out + x, b + w * (clamp01(blend_fn<Mode>(f, b)) - b));
  }
  if (x < width) {
    const std::size_t n = width - x;
    const v4f f = load_partial(fg + x, n), b = load_partial(bg + x, n);
    const v4f w = load_partial(mask + x, n) * op;
    store_partial(out + x, b + w * (clamp01(blend_fn<Mode>(f, b)) - b), n);
  }
}

}  // namespace olv::blend_detail
