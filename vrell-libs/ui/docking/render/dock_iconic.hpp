#pragma once
// Dock columns' own handles and their iconic form: the bar across the top of
// every column (collapse button, grip, menu), the icon strip of a column
// collapsed to icons with the flyout it opens, and the drop zones above and
// below each of its groups.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/ui/docking/render/dock_columns.hpp"

namespace vrell {

// The open flyout (`open_iconic_flyout`, `set_iconic_flyout` and
// `close_iconic_flyout`) lives in the toolkit's memory under this id; the
// flyout's layer has the same id.
tk::Id iconic_flyout_id(std::uint64_t dock_id);

// ---------------------------------------------------------------------------
// Column bar

// The collapse button sits at the column area's outer end of the bar and is
// at most 18 points wide; the grip is the rest of the bar.
struct ColumnBarParts {
  ScreenRect button, grip;
};
ColumnBarParts column_bar_parts(const ScreenRect& bar, bool reversed);
// "»" when exactly one of `reversed` and `iconic` is set, else "«".
std::string_view column_bar_glyph(bool reversed, bool iconic);
// The grip's hover text: the style's label with "{name}" replaced by the
// titles of all the column's panels joined with ", ".
std::string column_grip_hover_text(const DockStyle& style, TabViewer& viewer, const Column& column);
// Draws the bar of a column whose first panel is `first`; `reversed` is set
// when the column area's outer edge is on the right.
void draw_column_bar(DockRenderCtx& ctx, tk::Ui& ui, const Column& column, Panel first, const ScreenRect& bar,
                     const ScreenRect& column_rect, bool reversed);

// ---------------------------------------------------------------------------
// Iconic column

// The height of one icon row.
float icon_row_height(const DockStyle& style);
// Where one group's icons go: the grip from `grip_top`, the rows from
// `top` to `bottom`; `separator` is the line above the group (NaN for the
// first position of the list).
struct IconGroupPlace {
  std::size_t group = 0;
  float grip_top = 0, top = 0, bottom = 0;
  float separator = 0;
};
// The groups with panels, in order, laid out from `top`; groups without
// panels keep their position in the list (a gap still precedes the next).
std::vector<IconGroupPlace> icon_group_places(const Column& column, float top, const DockStyle& style);
// The glyph standing in for a missing icon: the title's first character in
// upper case ("é" gives "É", "ß" gives "SS"); empty for an empty title.
std::string icon_fallback_glyph(std::string_view title);

// What the drop zones need of one drawn group: its first panel, the content
// rectangle's left and right edges and the group's rows from top to bottom.
struct IconStripRecord {
  Panel first = Panel::Graph;
  float left = 0, top = 0, right = 0, bottom = 0;
};
// The zones above and below each group, tiling the visible rectangle from
// top to bottom, with markers `marker_width` high at the groups' edges.
std::vector<ColumnDropZone> iconic_drop_zones(std::span<const IconStripRecord> strips, const ScreenRect& visible,
                                              float marker_width);

// Draws an iconic column's icons into `content`; `visible` is the part on
// screen (equal to `content` unless the caller scrolls).
void draw_icon_column(DockRenderCtx& ctx, tk::Ui& ui, const Column& column, const ScreenRect& content,
                      const ScreenRect& visible, Side side);

}  // namespace vrell
