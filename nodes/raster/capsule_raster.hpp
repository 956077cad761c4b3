#pragma once
// Anti-aliased capsule rasteriser: every stroke segment is a line segment
// with round ends of radius r. A uniform grid of cells lists, per cell, the
// segments that can reach a pixel of it, so a pixel only looks at the
// segments near it.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace olv {

// A stroke segment in pixel space; a dot is a segment whose ends are equal.
struct StrokeSegment {
  float ax, ay;  // start
  float bx, by;  // end
  float weight = 1.0f;
};

// N x N cells over the output, row-major (cell (cx, cy) at cx + N * cy),
// each listing segment indices. Stored compactly: the indices of cell i are
// indices[offsets[i] .. offsets[i + 1]).
struct SegmentGrid {
  std::uint32_t n = 1;
  float cell_width = 1.0f;
  float cell_height = 1.0f;
  std::vector<std::size_t> offsets;  // N × N + 1 entries
  std::vector<std::uint32_t> indices;

  std::span<const std::uint32_t> cell(std::uint32_t cx, std::uint32_t cy) const noexcept {
    const std::size_t i = cx + static_cast<std::size_t>(n) * cy;
    return {indices.data() + offsets[i], indices.data() + offsets[i + 1]};
  }
};

// Bounds of one grid: at most this many cell entries (64 MiB of indices)...
inline constexpr std::uint64_t kSegmentGridEntryLimit = std::uint64_t{1} << 24;
// ... and at most this many segment tests over all pixels (entries times the
// pixels of a cell), so that the per-pixel work stays bounded as well.
inline constexpr std::uint64_t kSegmentTestLimit = std::uint64_t{1} << 30;

// The segments, their grid and the rasterising settings; read-only once
// built, so pixel rows may query it concurrently.
class CapsuleRaster {
 public:
  // width and height are the output size in pixels; radius is the stroke
  // radius (a non-finite or negative radius counts as 0); with tiling the
  // strokes repeat across the borders. Fails, before filling the grid, when
  // it would need more entries than segment_grid_entry_limit allows.
  static std::expected<CapsuleRaster, std::string> build(std::vector<StrokeSegment> segments,
                                                         std::uint32_t width, std::uint32_t height,
                                                         float radius, bool tiling);

  // Coverage in 0..1 of the pixel whose centre is (x + 0.5, y + 0.5).
  float coverage(std::uint32_t x, std::uint32_t y) const noexcept;

  const SegmentGrid& grid() const noexcept { return grid_; }
  const std::vector<StrokeSegment>& segments() const noexcept { return segments_; }
  float radius() const noexcept { return radius_; }

 private:
  CapsuleRaster(std::vector<StrokeSegment> segments, std::uint32_t width, std::uint32_t height,
                float radius, bool tiling);

  std::vector<StrokeSegment> segments_;
  SegmentGrid grid_;
  float width_;
  float height_;
  float radius_;
  bool tiling_;
};

// Cells per axis for an output of width x height and stroke radius r: cells
// are never smaller than 8 pixels or 4 (1 + r) pixels, and there are 1..128.
std::uint32_t segment_grid_cells(std::uint32_t width, std::uint32_t height, float radius) noexcept;

// The most cell entries a grid for this output may hold: the entry limit, or
// fewer where large cells would make the segment tests exceed their limit.
std::uint64_t segment_grid_entry_limit(std::uint32_t width, std::uint32_t height,
                                       float radius) noexcept;

}  // namespace olv
