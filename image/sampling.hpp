#pragma once
// Inlined bilinear reads of images, for hot loops (directional filters,
// gradient lookups) and for Image::sample_bilinear itself: the first C
// channels only (C = 1 for a grey image, 4 for a colour one), without a call
// per sample; the four channels of a colour pixel go through one vector.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/numeric.hpp"
#include "image/image.hpp"

namespace olv::detail {

using Lanes4 = float __attribute__((vector_size(16)));

inline Lanes4 load4(const float* p) noexcept {
  Lanes4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The bilinear sample of `image` at normalized (u, v), channels 0 .. C − 1,
// written to out; for C = 4, Out is either float (four floats written) or
// Lanes4 (one vector written).
template <int C, class Out>
[[gnu::always_inline]] inline void read_bilinear(const Image& image, float u, float v, bool wrap,
                                                 Out* out) noexcept {
  static_assert(C == 1 || C == 4);
  static_assert(std::is_same_v<Out, float> || (C == 4 && std::is_same_v<Out, Lanes4>));
  const std::uint32_t w = image.width();
  const std::uint32_t h = image.height();
  float x = static_cast<float>(w) * u - 0.5f;
  float y = static_cast<float>(h) * v - 0.5f;
  if (!std::isfinite(x) || !std::isfinite(y)) [[unlikely]] {
    // (0, 0, 0, 1)
    if constexpr (C == 4) {
      const Lanes4 r{0.0f, 0.0f, 0.0f, 1.0f};
      std::memcpy(out, &r, sizeof r);
    } else {
      out[0] = 0.0f;
    }
    return;
  }
  x = std::clamp(x, -1e9f, 1e9f);
  y = std::clamp(y, -1e9f, 1e9f);
  const float flx = std::floor(x), fly = std::floor(y);
  // Exact: |flx| and |fly| are at most 1e9.
  const auto x0 = static_cast<std::int64_t>(flx);
  const auto y0 = static_cast<std::int64_t>(fly);
  const float fx = x - flx, fy = y - fly;
  std::size_t c0, c1, r0, r1;
  if (x0 >= 0 && x0 + 1 < static_cast<std::int64_t>(w)) [[likely]] {
    c0 = static_cast<std::size_t>(x0);
    c1 = c0 + 1;
  } else {
    c0 = static_cast<std::size_t>(Image::edge_coord(x0, w, wrap));
    c1 = static_cast<std::size_t>(Image::edge_coord(x0 + 1, w, wrap));
  }
  if (y0 >= 0 && y0 + 1 < static_cast<std::int64_t>(h)) [[likely]] {
    r0 = static_cast<std::size_t>(y0);
    r1 = r0 + 1;
  } else {
    r0 = static_cast<std::size_t>(Image::edge_coord(y0, h, wrap));
    r1 = static_cast<std::size_t>(Image::edge_coord(y0 + 1, h, wrap));
  }
  const float* d = image.data();
  const std::size_t stride = std::size_t{w} * C;
  const float* row0 = d + r0 * stride;
  const float* row1 = d + r1 * stride;
  if constexpr (C == 4) {
    const Lanes4 p00 = load4(row0 + c0 * 4), p10 = load4(row0 + c1 * 4);
    const Lanes4 p01 = load4(row1 + c0 * 4), p11 = load4(row1 + c1 * 4);
    const Lanes4 top = (p10 - p00) * fx + p00;
    const Lanes4 bottom = (p11 - p01) * fx + p01;
    const Lanes4 r = (bottom - top) * fy + top;
    std::memcpy(out, &r, sizeof r);
  } else {
    for (int c = 0; c < C; ++c) {
      const float p00 = row0[c0 * C + c], p10 = row0[c1 * C + c];
      const float p01 = row1[c0 * C + c], p11 = row1[c1 * C + c];
      const float top = (p10 - p00) * fx + p00;
      const float bottom = (p11 - p01) * fx + p01;
      out[c] = (bottom - top) * fy + top;
    }
  }
}

// read_bilinear for a position known to lie strictly inside the pixel
// centres: x = width · u − 0.5 in (0, width − 1) and y likewise, so no edge
// mode, clamp or finiteness check applies and truncation equals floor.
template <int C, class Out>
[[gnu::always_inline]] inline void read_bilinear_inside(const Image& image, float u, float v,
                                                        Out* out) noexcept {
  const std::uint32_t w = image.width();
  const float x = static_cast<float>(w) * u - 0.5f;
  const float y = static_cast<float>(image.height()) * v - 0.5f;
  const auto x0 = static_cast<std::int32_t>(x);
  const auto y0 = static_cast<std::int32_t>(y);
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const std::size_t stride = std::size_t{w} * C;
  const float* row0 = image.data() + static_cast<std::size_t>(y0) * stride +
                      static_cast<std::size_t>(x0) * C;
  const float* row1 = row0 + stride;
  if constexpr (C == 4) {
    const Lanes4 p00 = load4(row0), p10 = load4(row0 + 4);
    const Lanes4 p01 = load4(row1), p11 = load4(row1 + 4);
    const Lanes4 top = (p10 - p00) * fx + p00;
    const Lanes4 bottom = (p11 - p01) * fx + p01;
    const Lanes4 r = (bottom - top) * fy + top;
    std::memcpy(out, &r, sizeof r);
  } else {
    const float top = (row0[1] - row0[0]) * fx + row0[0];
    const float bottom = (row1[1] - row1[0]) * fx + row1[0];
    out[0] = (bottom - top) * fy + top;
  }
}

}  // namespace olv::detail
