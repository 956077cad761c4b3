#pragma once
// Size limits of dock tree nodes, the split between a dock column area and
// its neighbour, drop-zone geometry, and the drag state the dock area keeps
// in the toolkit's memory.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "vrell-libs/ui/docking/tab_viewer.hpp"

namespace vrell {

SizeLimits node_size_limits(const DockNode& node, const DockStyle& style, TabViewer& viewer);
// The total width of a dock's columns (iconic columns at their strip width).
float dock_columns_width(const std::vector<Column>& columns, const DockStyle& style);

struct DockColumnSplit {
  ScreenRect dock;
  ScreenRect other;
  float max_dock_width = 0;
};
DockColumnSplit dock_column_split_layout(Side side, const std::vector<Column>& columns, const DockNode& other,
                                         const ScreenRect& area, const DockStyle& style, TabViewer& viewer);

// Drop zones of a region.
std::optional<Zone> edge_zone_relative(const ScreenRect& rect, bool accepts_tabs, const std::array<bool, 4>& edge_mask,
                                       float header_height, float threshold, Point p);
std::optional<Zone> edge_zone_by_margin(const ScreenRect& rect, float header_height, float margin, Point p);
std::optional<ScreenRect> zone_edge_strip(const ScreenRect& rect, Zone zone, float thickness);
std::optional<ScreenRect> zone_half_rect(const ScreenRect& rect, Zone zone);
// The four corners of a zone's marker.
std::optional<std::array<Point, 4>> edge_zone_rects(const ScreenRect& rect, Zone zone, float header_height, float limit);
std::optional<SplitSize> split_size_from_divider(SplitKind kind, float divider, float total);

// Drag state in the toolkit's memory.
bool remember_drag_grab(DockToolkitMemory& mem, std::uint64_t id, std::uint8_t kind, const ScreenRect& rect);
void remember_dock_widget_id(DockToolkitMemory& mem, std::uint64_t dock_id, std::uint64_t widget_id);
void forget_dock_widget_state(DockToolkitMemory& mem, std::uint64_t dock_id);

}  // namespace vrell
