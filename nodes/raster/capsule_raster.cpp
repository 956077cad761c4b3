#include "nodes/raster/capsule_raster.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"

namespace olv {
namespace {

// Cell index of a grown bound: floor of the quotient, kept in a range where
// the index arithmetic below cannot overflow.
std::int64_t cell_floor(float q) noexcept {
  constexpr double kLimit = 1e12;
  const double f = std::floor(static_cast<double>(q));
  return static_cast<std::int64_t>(std::clamp(f, -kLimit, kLimit));
}

std::uint32_t wrap_cell(std::int64_t c, std::int64_t n) noexcept {
  std::int64_t m = c % n;
  if (m < 0) m += n;
  return static_cast<std::uint32_t>(m);
}

// Calls visit(cell index) for every cell a segment is entered in.
template <class Visit>
void for_each_cell_of(const StrokeSegment& s, const SegmentGrid& g, float grow, bool tiling,
                      Visit&& visit) {
  if (!std::isfinite(s.ax) || !std::isfinite(s.ay) || !std::isfinite(s.bx) ||
      !std::isfinite(s.by))
    return;
  const float x0 = std::min(s.ax, s.bx) - grow;
  const float x1 = std::max(s.ax, s.bx) + grow;
  const float y0 = std::min(s.ay, s.by) - grow;
  const float y1 = std::max(s.ay, s.by) + grow;
  std::int64_t cx0 = cell_floor(x0 / g.cell_width);
  std::int64_t cx1 = cell_floor(x1 / g.cell_width);
  std::int64_t cy0 = cell_floor(y0 / g.cell_height);
  std::int64_t cy1 = cell_floor(y1 / g.cell_height);
  const std::int64_t n = g.n;
  if (tiling) {
    // A box wider than the grid covers every column once.
    cx1 = std::min(cx1, cx0 + n - 1);
    cy1 = std::min(cy1, cy0 + n - 1);
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
      const std::size_t row = static_cast<std::size_t>(wrap_cell(cy, n)) * g.n;
      for (std::int64_t cx = cx0; cx <= cx1; ++cx) visit(row + wrap_cell(cx, n));
    }
    return;
  }
  // Without tiling only the image's own cells matter: clip the range to
  // them, so that a long stroke starting far outside still reaches the
  // cells it crosses.
  cx0 = std::max<std::int64_t>(cx0, 0);
  cy0 = std::max<std::int64_t>(cy0, 0);
  cx1 = std::min(cx1, n - 1);
  cy1 = std::min(cy1, n - 1);
  for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
    const std::size_t row = static_cast<std::size_t>(cy) * g.n;
    for (std::int64_t cx = cx0; cx <= cx1; ++cx) visit(row + static_cast<std::size_t>(cx));
  }
}

}  // namespace

std::uint32_t segment_grid_cells(std::uint32_t width, std::uint32_t height, float radius) noexcept {
  const float side = static_cast<float>(std::max(width, height));
  const float cell = fmax_num(4.0f * (1.0f + radius), 8.0f);
  const std::uint32_t n = saturating_cast<std::uint32_t>(side / cell);
  return std::clamp<std::uint32_t>(n, 1, 128);
}

CapsuleRaster::CapsuleRaster(std::vector<StrokeSegment> segments, std::uint32_t width,
                             std::uint32_t height, float radius, bool tiling)
    : segments_(std::move(segments)),
      width_(static_cast<float>(std::max<std::uint32_t>(width, 1))),
      height_(static_cast<float>(std::max<std::uint32_t>(height, 1))),
      radius_(std::isfinite(radius) ? fmax_num(radius, 0.0f) : 0.0f),
      tiling_(tiling) {
  SegmentGrid& g = grid_;
  g.n = segment_grid_cells(width, height, radius_);
  g.cell_width = width_ / static_cast<float>(g.n);
  g.cell_height = height_ / static_cast<float>(g.n);
  const std::size_t cells = static_cast<std::size_t>(g.n) * g.n;
  const float grow = 1.0f + radius_;

  // Two passes: count per cell, then fill, so the lists are one block.
  g.offsets.assign(cells + 1, 0);
  for (const StrokeSegment& s : segments_)
    for_each_cell_of(s, g, grow, tiling_, [&](std::size_t c) { ++g.offsets[c + 1]; });
  for (std::size_t i = 0; i < cells; ++i) g.offsets[i + 1] += g.offsets[i];
  g.indices.resize(g.offsets[cells]);
  std::vector<std::size_t> fill(g.offsets.begin(), g.offsets.end() - 1);
  for (std::size_t i = 0; i < segments_.size(); ++i)
    for_each_cell_of(segments_[i], g, grow, tiling_,
                     [&](std::size_t c) { g.indices[fill[c]++] = static_cast<std::uint32_t>(i); });
}

float CapsuleRaster::coverage(std::uint32_t x, std::uint32_t y) const noexcept {
  const float px = static_cast<float>(x) + 0.5f;
  const float py = static_cast<float>(y) + 0.5f;
  const std::uint32_t last = grid_.n - 1;
  const std::uint32_t cx = std::min(last, saturating_cast<std::uint32_t>(px / grid_.cell_width));
  const std::uint32_t cy = std::min(last, saturating_cast<std::uint32_t>(py / grid_.cell_height));
  const float reach = radius_ + 1.5f;
  float c = 0.0f;
  for (const std::uint32_t index : grid_.cell(cx, cy)) {
    const StrokeSegment& s = segments_[index];
    float dx = px - s.ax;
    float dy = py - s.ay;
    if (tiling_) {
      // The nearest periodic copy of the segment.
      dx = dx - std::round(dx / width_) * width_;
      dy = dy - std::round(dy / height_) * height_;
    }
    const float qx = s.bx - s.ax;
    const float qy = s.by - s.ay;
    // Skip segments whose box is clearly farther than the stroke reaches:
    // they would add coverage 0. The margin is far above the rounding error
    // of the distance below, so no result changes.
    const float margin = reach + 0x1p-10f * ((std::fabs(dx) + std::fabs(dy)) +
                                             (std::fabs(qx) + std::fabs(qy)));
    if (dx < std::min(0.0f, qx) - margin || dx > std::max(0.0f, qx) + margin ||
        dy < std::min(0.0f, qy) - margin || dy > std::max(0.0f, qy) + margin)
      continue;
    const float qq = qx * qx + qy * qy;
    const float t = fclamp_num((dx * qx + dy * qy) / fmax_num(qq, 1e-12f), 0.0f, 1.0f);
    const float ex = dx - t * qx;
    const float ey = dy - t * qy;
    const float d = std::sqrt(ex * ex + ey * ey);
    const float k = fclamp_num(radius_ - d + 0.5f, 0.0f, 1.0f) * s.weight;
    c = fmax_num(c, k);
    // The result is clamped to 1, so once it is reached the rest of the list
    // cannot change it.
    if (c >= 1.0f) break;
  }
  return fclamp_num(c, 0.0f, 1.0f);
}

}  // namespace olv
