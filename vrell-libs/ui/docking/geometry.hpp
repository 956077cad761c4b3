#pragma once
// Size limits of dock tree nodes, the split between a dock column area and
// its neighbour, drop-zone geometry, and the drag state the dock area keeps
// in the toolkit's memory.
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>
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
std::optional<ScreenRect> edge_strip_rect(const ScreenRect& rect, Zone zone, float thickness);
std::optional<ScreenRect> zone_half_rect(const ScreenRect& rect, Zone zone);
// The four corners of a zone's marker.
std::optional<std::array<Point, 4>> edge_zone_rects(const ScreenRect& rect, Zone zone, float header_height, float limit);
std::optional<SplitSize> split_size_from_divider(SplitKind kind, float divider, float total);

// A single-panel (tab) drag, kept in the toolkit's memory under a key
// derived from the dock's id: the source (group) rectangle, the press
// position, the grab offset within the source and the panel.
struct PanelDrag {
  ScreenRect source;
  Point press;
  Point grab;
  Panel panel = Panel::Graph;
  bool undocking = false;
};
tk::Id panel_drag_key(std::uint64_t dock_id);
// Stores a PanelDrag when the toolkit reports a finite press position and
// the group rectangle is usable (replacing an earlier one); false otherwise.
bool begin_panel_drag(tk::Context& ctx, std::uint64_t dock_id, Panel panel, const ScreenRect& group);

// A set of toolkit ids in one open-addressed table: emptied, it keeps its
// room, so that a set filled again every frame allocates only while it
// grows past the most it held.
class IdSet {
 public:
  // False when the id was in already.
  bool insert(std::uint64_t id);
  bool contains(std::uint64_t id) const;
  void clear();
  std::size_t size() const { return size_; }

 private:
  static std::size_t slot_of(std::uint64_t id, std::size_t mask);
  // Ids by slot, 0 marking a free slot (the id 0 is held by `zero_`).
  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
  bool zero_ = false;
};

// The toolkit ids the dock used, kept across frames: a list in first-use
// order with a set beside it, at most 32768 ids.
struct DockWidgetIds {
  std::vector<std::uint64_t> list;
  std::unordered_set<std::uint64_t> set;
  // Appends the id unless present or full.
  void add(std::uint64_t id);
};
inline constexpr std::size_t kMaxDockWidgetIds = 32768;
tk::Id dock_widget_ids_key(std::uint64_t dock_id);
// Removes the dock's drag records and its widget id list, and stops a drag
// of one of its widgets.
void forget_dock_widget_state(tk::Context& ctx, std::uint64_t dock_id);

}  // namespace vrell
