#pragma once
// Dock columns: fitting column widths and group heights, where each column
// stands, the groups of a normal column with their height handles, and the
// column area with its drop zones and width handles.
//
// Like all dock drawing, nothing here edits the layout: width and height
// changes are appended to `DockRenderCtx::ops`, and the drop zones are left
// in the context for the drop code.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vrell-libs/ui/docking/render/dock_drawing.hpp"

namespace vrell {

// ---------------------------------------------------------------------------
// Fitting

// One column for `fit_widths`: the width it asks for, whether it may be
// narrowed, and the narrowest it may become.
struct FitRecord {
  float preferred = 0;
  bool flexible = true;
  float min = 0;
  bool operator==(const FitRecord&) const = default;
};
// Narrows the flexible columns by one common factor, never below their
// minimums and never widening, until the widths fit (at most once per
// column). Columns that may not be narrowed keep their width, so the sum
// can stay above `available`.
std::vector<float> fit_widths(std::span<const FitRecord> records, float available);

// One group of a column for `column_group_heights`. The hinted heights
// include the tab bar; `hint_cap` 0 means no cap.
struct GroupSizing {
  std::optional<float> height;  // the group's stored height
  bool hinted = false;
  float hint_full = 0;
  float hint_low = 0;
  float hint_cap = 0;
  float min_height = 0;  // tab bar plus the panels' largest minimum height
  bool minimized = false;
};
// One height per group: a minimized group gets exactly the tab bar height;
// groups with stored heights keep them, the others share what is left (at
// least their minimums), and groups give way toward their minimums when
// the column is too short.
std::vector<float> column_group_heights(std::span<const GroupSizing> groups, float tab_bar_height,
                                            float available);

// The path of the node a place refers to (for a column group: its dock
// node), as an owned copy.
NodePath group_place_path(const PanelAddress& place);

// ---------------------------------------------------------------------------
// Column layout

struct ColumnPlacement {
  std::size_t index = 0;  // in the column list
  float width = 0;
  ScreenRect rect;
};
struct ColumnLayout {
  std::vector<std::pair<float, float>> limits;  // minimum and maximum width per column
  std::vector<FitRecord> fit;
  std::vector<float> widths;
  // Columns with a first group holding a panel, in list order.
  std::vector<ColumnPlacement> placements;
  bool reversed = false;  // the outer edge is the right one
  float dir = 1.0f;       // +1 inward from the left edge, -1 from the right
};
// Whether the columns of `side` stand against the right edge.
bool columns_reversed(Side side, const DockStyle& style);
// Widths fitted into the rectangle and columns placed from the side's outer
// edge inward; a column that does not fit is cut to what is left.
ColumnLayout column_layout(const DockRenderCtx& ctx, Side side, const std::vector<Column>& columns,
                           const ScreenRect& rect);

// ---------------------------------------------------------------------------
// Column groups

struct ColumnGroupLayout {
  ScreenRect bar;     // the column bar across the top
  ScreenRect groups;  // the rest
  std::vector<float> heights;  // one per group; empty for an iconic or unusable column
};
// The sizing record of one group (minimum height and hints from the viewer).
GroupSizing group_sizing(const DockRenderCtx& ctx, const Group& group);
ColumnGroupLayout column_group_layout(const DockRenderCtx& ctx, const Column& column, const ScreenRect& rect);
// Draws the groups top to bottom in `content` (taller than `visible` when
// the column scrolls), registers their drop zones inside `visible` and
// draws the height handles between open groups.
void draw_column_groups(DockRenderCtx& ctx, tk::Ui& ui, const std::vector<Group>& groups,
                        std::span<const float> heights, const ScreenRect& content, const ScreenRect& visible);

// ---------------------------------------------------------------------------
// Column area

// Draws the columns of a `Dock` node in its rectangle; `max_columns_width`
// is the most all columns together may take.
void dock_column_area(DockRenderCtx& ctx, tk::Ui& ui, Side side, const std::vector<Column>& columns,
                      const ScreenRect& rect, float max_columns_width);
// Paints one drop marker above the windows; a marker inside an iconic
// column (not on the area's edge) also outlines that column.
void paint_drop_marker(const DockRenderCtx& ctx, tk::Context& toolkit, const ScreenRect& marker, bool area_edge);

// The bar across the top of a column: collapse button, grip and menu.
void draw_column_bar(DockRenderCtx& ctx, tk::Ui& ui, const Column& column, Panel first, const ScreenRect& bar,
                     const ScreenRect& column_rect, bool reversed);
// The icons of an iconic column, laid out in `content` and seen in `visible`.
void draw_icon_column(DockRenderCtx& ctx, tk::Ui& ui, const Column& column, const ScreenRect& content,
                      const ScreenRect& visible, Side side);

// The dock's open iconic flyout, kept in the toolkit's memory.
std::optional<Panel> open_iconic_flyout(tk::Context& toolkit, std::uint64_t dock_id);
void set_iconic_flyout(tk::Context& toolkit, std::uint64_t dock_id, Panel panel);
void close_iconic_flyout(tk::Context& toolkit, std::uint64_t dock_id);

}  // namespace vrell
