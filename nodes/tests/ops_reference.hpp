#pragma once
// Per-line reference forms of the separable passes in nodes/ops.hpp: plain
// loops that the whole-image passes must agree with.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/image.hpp"
#include "nodes/ops.hpp"

namespace olv::test {

// The box-filtered floats of one row (horizontal) or column, channels
// interleaved, with the window scale given: one line of box_blur_pass.
inline std::vector<float> box_blur_line(const Image& image, std::size_t line, std::int64_t r, bool horizontal,
                                 bool wrap, float scale, std::int64_t phase = 0) {
  r = std::max<std::int64_t>(r, 0);
  const unsigned ch = image.channels();
  const std::size_t L = horizontal ? image.width() : image.height();
  auto sample = [&](std::int64_t p, unsigned c) {
    const std::int64_t q = Image::edge_coord(p, static_cast<std::uint32_t>(L), wrap);
    const std::size_t x = horizontal ? static_cast<std::size_t>(q) : line;
    const std::size_t y = horizontal ? line : static_cast<std::size_t>(q);
    return image.data()[(x + y * image.width()) * ch + c];
  };
  std::vector<float> out(L * ch);
  for (unsigned c = 0; c < ch; ++c) {
    const auto period = static_cast<std::size_t>(box_restart_period(r));
    float sum = 0.f;
    for (std::size_t i = 0; i < L; ++i) {
      // Columns take their sum anew every period rows, shifted by the
      // phase; rows carry it along.
      if (i == 0 || (!horizontal && (i + static_cast<std::size_t>(phase)) % period == 0)) {
        const auto ii = static_cast<std::int64_t>(i);
        sum = sample(ii - r, c);
        for (std::int64_t p = ii - r + 1; p <= ii + r; ++p) sum += sample(p, c);
      }
      out[i * ch + c] = scale * sum;
      const auto ii = static_cast<std::int64_t>(i);
      sum += sample(ii + r + 1, c) - sample(ii - r, c);
    }
  }
  return out;
}

// One column x of a grey mask through the line transform (seeds: values
// above 0.5). With `tiling` the column is repeated three times and the middle
// copy's H results are kept; the nearest seeds of the _nearest form are
// positions along that repeated line (0 .. 3H − 1), or 0 .. H − 1 without
// tiling.
//
// One row y of the column results (columns[x] is the record of column x, all
// of the same length H), repeated three times with `tiling`. The nearest
// seeds of the _nearest form are flat pixel indices x + W·y (W the number of
// columns), kNoSeed where there is none; the columns must then be tracked.
template <bool Nearest>
inline DistanceLine column_line(const Image& mask, std::uint32_t x, bool tiling) {
  const std::size_t H = mask.height(), C = tiling ? 3 : 1, L = C * H;
  const float far = static_cast<float>(kDistanceFar);
  std::vector<float> f(L);
  for (std::size_t i = 0; i < L; ++i) {
    const Rgba t = mask.texel(x, static_cast<std::int64_t>(i % H), false);
    f[i] = (mask.color() ? luma(t) : t[0]) > 0.5f ? 0.f : far;
  }
  DistanceLine line = Nearest ? squared_distance_line_nearest(f) : DistanceLine{squared_distance_line(f), {}};
  const std::size_t keep = tiling ? H : 0;
  DistanceLine out;
  out.d.assign(line.d.begin() + static_cast<std::ptrdiff_t>(keep), line.d.begin() + static_cast<std::ptrdiff_t>(keep + H));
  if constexpr (Nearest)
    out.nearest.assign(line.nearest.begin() + static_cast<std::ptrdiff_t>(keep),
                       line.nearest.begin() + static_cast<std::ptrdiff_t>(keep + H));
  return out;
}

template <bool Nearest>
inline DistanceLine row_line(std::span<const DistanceLine> columns, std::uint32_t y, bool tiling) {
  const std::size_t W = columns.size(), C = tiling ? 3 : 1, L = C * W;
  DistanceLine out;
  if (W == 0) return out;
  const std::size_t H = columns[0].d.size();
  std::vector<float> g(L);
  for (std::size_t i = 0; i < L; ++i) g[i] = columns[i % W].d[y];
  DistanceLine line = Nearest ? squared_distance_line_nearest(g) : DistanceLine{squared_distance_line(g), {}};
  const std::size_t keep = tiling ? W : 0;
  out.d.assign(line.d.begin() + static_cast<std::ptrdiff_t>(keep), line.d.begin() + static_cast<std::ptrdiff_t>(keep + W));
  if constexpr (Nearest) {
    out.nearest.assign(W, kNoSeed);
    for (std::size_t x = 0; x < W; ++x) {
      const std::uint32_t m = line.nearest[keep + x];
      if (m == kNoSeed) continue;
      const std::size_t xs = m % W;
      const std::uint32_t t = columns[xs].nearest[y];
      if (t != kNoSeed) out.nearest[x] = static_cast<std::uint32_t>(xs + W * (t % H));
    }
  }
  return out;
}

inline DistanceLine distance_column(const Image& grey_mask, std::uint32_t x, bool tiling) {
  return column_line<false>(grey_mask, x, tiling);
}

inline DistanceLine distance_column_nearest(const Image& grey_mask, std::uint32_t x, bool tiling) {
  return column_line<true>(grey_mask, x, tiling);
}

inline DistanceLine distance_row(std::span<const DistanceLine> columns, std::uint32_t y, bool tiling) {
  return row_line<false>(columns, y, tiling);
}

inline DistanceLine distance_row_nearest(std::span<const DistanceLine> columns, std::uint32_t y, bool tiling) {
  return row_line<true>(columns, y, tiling);
}

}  // namespace olv::test
