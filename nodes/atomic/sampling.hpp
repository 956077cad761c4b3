#pragma once
// Inlined bilinear reads for the hot loops of the directional filters. They
// compute exactly what Image::sample_bilinear computes, for the first C
// channels only (C = 1 for a grey image, 4 for a colour one), without a call
// per sample.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/numeric.hpp"
#include "image/image.hpp"

namespace olv::detail {

// The bilinear sample of `image` at normalized (u, v), channels 0 .. C − 1,
// written to out.
template <int C>
inline void read_bilinear(const Image& image, float u, float v, bool wrap, float* out) noexcept {
  const std::uint32_t w = image.width();
  const std::uint32_t h = image.height();
  float x = static_cast<float>(w) * u - 0.5f;
  float y = static_cast<float>(h) * v - 0.5f;
  if (!std::isfinite(x) || !std::isfinite(y)) {
    // (0, 0, 0, 1)
    for (int c = 0; c < C; ++c) out[c] = c == 3 ? 1.0f : 0.0f;
    return;
  }
  x = std::clamp(x, -1e9f, 1e9f);
  y = std::clamp(y, -1e9f, 1e9f);
  const float flx = std::floor(x), fly = std::floor(y);
  const auto x0 = saturating_cast<std::int64_t>(flx);
  const auto y0 = saturating_cast<std::int64_t>(fly);
  const float fx = x - flx, fy = y - fly;
  std::size_t c0, c1, r0, r1;
  if (x0 >= 0 && x0 + 1 < static_cast<std::int64_t>(w)) {
    c0 = static_cast<std::size_t>(x0);
    c1 = c0 + 1;
  } else {
    c0 = static_cast<std::size_t>(Image::edge_coord(x0, w, wrap));
    c1 = static_cast<std::size_t>(Image::edge_coord(x0 + 1, w, wrap));
  }
  if (y0 >= 0 && y0 + 1 < static_cast<std::int64_t>(h)) {
    r0 = static_cast<std::size_t>(y0);
    r1 = r0 + 1;
  } else {
    r0 = static_cast<std::size_t>(Image::edge_coord(y0, h, wrap));
    r1 = static_cast<std::size_t>(Image::edge_coord(y0 + 1, h, wrap));
  }
  const float* d = image.data();
  const std::size_t stride = std::size_t{w} * C;
  const float* p00 = d + r0 * stride + c0 * C;
  const float* p10 = d + r0 * stride + c1 * C;
  const float* p01 = d + r1 * stride + c0 * C;
  const float* p11 = d + r1 * stride + c1 * C;
  for (int c = 0; c < C; ++c) {
    const float top = (p10[c] - p00[c]) * fx + p00[c];
    const float bottom = (p11[c] - p01[c]) * fx + p01[c];
    out[c] = (bottom - top) * fy + top;
  }
}

}  // namespace olv::detail
