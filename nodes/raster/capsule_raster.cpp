#include "nodes/raster/capsule_raster.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/numeric.hpp"

namespace olv {
namespace {

// Cell index of a grown bound: floor of the quotient, kept in a range where
// the index arithmetic below cannot overflow.
std::int64_t cell_floor(double q) noexcept {
  constexpr double kLimit = 1e12;
  const double f = std::floor(q);
  return static_cast<std::int64_t>(std::clamp(f, -kLimit, kLimit));
}

std::uint32_t wrap_cell(std::int64_t c, std::int64_t n) noexcept {
  std::int64_t m = c % n;
  if (m < 0) m += n;
  return static_cast<std::uint32_t>(m);
}

// Narrows [t0, t1] to the part of a + t·d (one coordinate of a segment) that
// lies within [lo, hi]; false when nothing is left.
bool clip_axis(double a, double d, double lo, double hi, double& t0, double& t1) noexcept {
  if (d == 0.0) return a >= lo && a <= hi;
  double ta = (lo - a) / d;
  double tb = (hi - a) / d;
  if (ta > tb) std::swap(ta, tb);
  t0 = std::max(t0, ta);
  t1 = std::min(t1, tb);
  return t0 <= t1;
}

// Finds the cells a segment is entered in. A cell is entered when the
// segment's grown bounding box touches it (modulo the grid with tiling, at
// most once per cell) and the segment comes near enough to one of its pixels
// to cover it: a long stroke is entered along its path, not in every cell of
// its box. The nearness test is conservative: it allows for the rounding of
// the float distance that coverage() computes, so leaving a cell out never
// changes a pixel.
class CellFinder {
 public:
  CellFinder(const SegmentGrid& grid, float width, float height, float radius, bool tiling)
      : g_(grid), width_(width), height_(height), radius_(radius), tiling_(tiling),
        rows_(grid.n) {}

  // Calls visit(cell index) once for every cell the segment is entered in.
  template <class Visit>
  void cells_of(const StrokeSegment& s, Visit&& visit) {
    if (!std::isfinite(s.ax) || !std::isfinite(s.ay) || !std::isfinite(s.bx) ||
        !std::isfinite(s.by))
      return;
    // The grown bounding box in cells, computed in floats.
    const float grow = 1.0f + radius_;
    const float x0 = std::min(s.ax, s.bx) - grow;
    const float x1 = std::max(s.ax, s.bx) + grow;
    const float y0 = std::min(s.ay, s.by) - grow;
    const float y1 = std::max(s.ay, s.by) + grow;
    Range box{cell_floor(x0 / g_.cell_width), cell_floor(x1 / g_.cell_width),
              cell_floor(y0 / g_.cell_height), cell_floor(y1 / g_.cell_height)};
    const std::int64_t n = g_.n;

    // Reach of the stroke: the grown radius plus a bound on the rounding of
    // coverage()'s distance, which grows with the coordinates' magnitude
    // (2^-21 is eight float epsilons per unit of magnitude, twice a bound of the
    // few roundings the distance takes).
    const double qx = static_cast<double>(s.bx) - s.ax;
    const double qy = static_cast<double>(s.by) - s.ay;
    const double slack = 0x1p-21 * (std::fabs(double{s.ax}) + std::fabs(double{s.ay}) +
                                    std::fabs(qx) + std::fabs(qy) + width_ + height_ +
                                    radius_ + 1.0);
    const double reach = double{grow} + slack;

    if (!tiling_) {
      box.cx0 = std::max<std::int64_t>(box.cx0, 0);
      box.cy0 = std::max<std::int64_t>(box.cy0, 0);
      box.cx1 = std::min(box.cx1, n - 1);
      box.cy1 = std::min(box.cy1, n - 1);
      if (box.cx0 > box.cx1 || box.cy0 > box.cy1) return;
      // Only the part of the segment near the image matters.
      double t0 = 0.0, t1 = 1.0;
      if (!clip_axis(s.ax, qx, -reach, width_ + reach, t0, t1) ||
          !clip_axis(s.ay, qy, -reach, height_ + reach, t0, t1))
        return;
      const Line line{s.ax + t0 * qx, s.ay + t0 * qy, (t1 - t0) * qx, (t1 - t0) * qy};
      const std::int64_t r0 = std::max(box.cy0, cell_floor((line.min_y() - reach) / g_.cell_height));
      const std::int64_t r1 = std::min(box.cy1, cell_floor((line.max_y() + reach) / g_.cell_height));
      for (std::int64_t cy = r0; cy <= r1; ++cy) {
        std::int64_t c0, c1;
        if (!columns_of_row(line, cy, reach, c0, c1)) continue;
        c0 = std::max(c0, box.cx0);
        c1 = std::min(c1, box.cx1);
        const std::size_t row = static_cast<std::size_t>(cy) * g_.n;
        for (std::int64_t cx = c0; cx <= c1; ++cx) visit(row + static_cast<std::size_t>(cx));
      }
      return;
    }

    // With tiling a box wider than the grid covers every column once.
    box.cx1 = std::min(box.cx1, box.cx0 + n - 1);
    box.cy1 = std::min(box.cy1, box.cy0 + n - 1);
    Bits box_columns{};
    Bits box_rows{};
    set_wrapped(box_columns, box.cx0, box.cx1);
    set_wrapped(box_rows, box.cy0, box.cy1);
    const auto visit_box = [&] {
      for (std::int64_t cy = box.cy0; cy <= box.cy1; ++cy) {
        const std::size_t row = static_cast<std::size_t>(wrap_cell(cy, n)) * g_.n;
        for (std::int64_t cx = box.cx0; cx <= box.cx1; ++cx) visit(row + wrap_cell(cx, n));
      }
    };
    // Coordinates so large that the rounding allowance spans the image: the
    // whole box.
    if (reach >= 0.25 * std::min(width_, height_)) {
      visit_box();
      return;
    }
    // A pixel measures the copy of the segment whose start lies nearest to
    // it: relative to the start, pixels lie within half a period on each
    // axis. Only the part of the segment near that window matters.
    const double hx = 0.5 * width_ + reach + slack;
    const double hy = 0.5 * height_ + reach + slack;
    double t0 = 0.0, t1 = 1.0;
    if (!clip_axis(0.0, qx, -hx, hx, t0, t1) || !clip_axis(0.0, qy, -hy, hy, t0, t1)) return;
    double lx = s.ax + t0 * qx;
    double ly = s.ay + t0 * qy;
    const double dx = (t1 - t0) * qx;
    const double dy = (t1 - t0) * qy;
    // Shift by whole periods next to the image, so the cell arithmetic works
    // on small numbers.
    lx -= std::floor(std::min(lx, lx + dx) / width_) * width_;
    ly -= std::floor(std::min(ly, ly + dy) / height_) * height_;
    const Line line{lx, ly, dx, dy};
    const std::int64_t r0 = cell_floor((line.min_y() - reach) / g_.cell_height);
    const std::int64_t r1 = cell_floor((line.max_y() + reach) / g_.cell_height);
    if (r1 - r0 >= 4 * n) {
      visit_box();
      return;
    }
    touched_.clear();
    for (std::int64_t cy = r0; cy <= r1; ++cy) {
      const std::uint32_t wy = wrap_cell(cy, n);
      if (!test(box_rows, wy)) continue;
      std::int64_t c0, c1;
      if (!columns_of_row(line, cy, reach, c0, c1)) continue;
      Bits& bits = rows_[wy];
      if (bits[0] == 0 && bits[1] == 0) touched_.push_back(wy);
      set_wrapped(bits, c0, std::min(c1, c0 + n - 1));
      bits[0] &= box_columns[0];
      bits[1] &= box_columns[1];
    }
    for (const std::uint32_t wy : touched_) {
      Bits& bits = rows_[wy];
      const std::size_t row = static_cast<std::size_t>(wy) * g_.n;
      for (std::uint32_t cx = 0; cx < g_.n; ++cx)
        if (test(bits, cx)) visit(row + cx);
      bits = Bits{};
    }
  }

 private:
  using Bits = std::array<std::uint64_t, 2>;  // one bit per cell of a row (N <= 128)
  struct Range {
    std::int64_t cx0, cx1, cy0, cy1;
  };
  // (x, y) + t (dx, dy) for t in 0..1, in doubles.
  struct Line {
    double x, y, dx, dy;
    double min_y() const noexcept { return std::min(y, y + dy); }
    double max_y() const noexcept { return std::max(y, y + dy); }
  };

  static bool test(const Bits& bits, std::uint32_t i) noexcept {
    return (bits[i >> 6] >> (i & 63)) & 1u;
  }
  // Sets cells c0..c1 (at most N of them) modulo N.
  void set_wrapped(Bits& bits, std::int64_t c0, std::int64_t c1) const noexcept {
    for (std::int64_t c = c0; c <= c1; ++c) {
      const std::uint32_t i = wrap_cell(c, g_.n);
      bits[i >> 6] |= std::uint64_t{1} << (i & 63);
    }
  }
  // The columns of cells in row cy that a pixel within `reach` of the line
  // may lie in: those of the line's part inside the row's band grown by
  // `reach`, grown by `reach` again. False when the line misses the band.
  bool columns_of_row(const Line& line, std::int64_t cy, double reach, std::int64_t& c0,
                      std::int64_t& c1) const noexcept {
    const double top = static_cast<double>(cy) * g_.cell_height - reach;
    const double bottom = static_cast<double>(cy + 1) * g_.cell_height + reach;
    double t0 = 0.0, t1 = 1.0;
    if (!clip_axis(line.y, line.dy, top, bottom, t0, t1)) return false;
    const double xa = line.x + t0 * line.dx;
    const double xb = line.x + t1 * line.dx;
    c0 = cell_floor((std::min(xa, xb) - reach) / g_.cell_width);
    c1 = cell_floor((std::max(xa, xb) + reach) / g_.cell_width);
    return true;
  }

  const SegmentGrid& g_;
  double width_;
  double height_;
  float radius_;
  bool tiling_;
  std::vector<Bits> rows_;
  std::vector<std::uint32_t> touched_;
};

}  // namespace

std::uint32_t segment_grid_cells(std::uint32_t width, std::uint32_t height, float radius) noexcept {
  const float side = static_cast<float>(std::max(width, height));
  const float cell = fmax_num(4.0f * (1.0f + radius), 8.0f);
  const std::uint32_t n = saturating_cast<std::uint32_t>(side / cell);
  return std::clamp<std::uint32_t>(n, 1, 128);
}

std::uint64_t segment_grid_entry_limit(std::uint32_t width, std::uint32_t height,
                                       float radius) noexcept {
  const std::uint64_t w = std::max<std::uint32_t>(width, 1);
  const std::uint64_t h = std::max<std::uint32_t>(height, 1);
  const std::uint64_t n = segment_grid_cells(width, height, radius);
  const std::uint64_t cell_pixels = ((w + n - 1) / n) * ((h + n - 1) / n);
  return std::min(kSegmentGridEntryLimit, kSegmentTestLimit / cell_pixels);
}

CapsuleRaster::CapsuleRaster(std::vector<StrokeSegment> segments, std::uint32_t width,
                             std::uint32_t height, float radius, bool tiling)
    : segments_(std::move(segments)),
      width_(static_cast<float>(std::max<std::uint32_t>(width, 1))),
      height_(static_cast<float>(std::max<std::uint32_t>(height, 1))),
      radius_(std::isfinite(radius) ? fmax_num(radius, 0.0f) : 0.0f),
      tiling_(tiling) {
  grid_.n = segment_grid_cells(width, height, radius_);
  grid_.cell_width = width_ / static_cast<float>(grid_.n);
  grid_.cell_height = height_ / static_cast<float>(grid_.n);
}

std::expected<CapsuleRaster, std::string> CapsuleRaster::build(std::vector<StrokeSegment> segments,
                                                               std::uint32_t width,
                                                               std::uint32_t height, float radius,
                                                               bool tiling) {
  CapsuleRaster raster(std::move(segments), width, height, radius, tiling);
  SegmentGrid& g = raster.grid_;
  const std::size_t cells = static_cast<std::size_t>(g.n) * g.n;
  const std::uint64_t limit = segment_grid_entry_limit(width, height, raster.radius_);
  CellFinder finder(g, raster.width_, raster.height_, raster.radius_, tiling);

  // Two passes: count per cell (stopping as soon as the limit is passed),
  // then fill, so the lists are one block.
  g.offsets.assign(cells + 1, 0);
  std::uint64_t total = 0;
  for (const StrokeSegment& s : raster.segments_) {
    finder.cells_of(s, [&](std::size_t c) {
      ++g.offsets[c + 1];
      ++total;
    });
    if (total > limit)
      return std::unexpected("text strokes need more than " + std::to_string(limit) +
                             " grid entries at this size (the limit); shorten the text or reduce "
                             "its size or matrix");
  }
  for (std::size_t i = 0; i < cells; ++i) g.offsets[i + 1] += g.offsets[i];
  g.indices.resize(g.offsets[cells]);
  std::vector<std::size_t> fill(g.offsets.begin(), g.offsets.end() - 1);
  for (std::size_t i = 0; i < raster.segments_.size(); ++i)
    finder.cells_of(raster.segments_[i],
                    [&](std::size_t c) { g.indices[fill[c]++] = static_cast<std::uint32_t>(i); });
  return raster;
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
