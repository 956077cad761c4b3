#pragma once
// Drawing the dock on the GUI toolkit: tab bars with their tabs, overflow
// lists, drag handles and menus; stacked panels and panel bodies; split
// layout, dividers and their drags; and the walk that draws a dock tree.
//
// Nothing here edits the layout: every decision of the user is appended to
// `DockRenderCtx::ops` (the pending operations), which the render entry
// hands back after drawing. Widget ids derive from `DockRenderCtx::id` and a
// (literal, panel) pair, and every id the dock makes is recorded with
// `remember_dock_widget_id`.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/ui/docking/render.hpp"

namespace vrell {

inline tk::Rect to_tk(const ScreenRect& r) { return {{r.min_x, r.min_y}, {r.max_x, r.max_y}}; }
inline ScreenRect to_screen(const tk::Rect& r) { return {r.min.x, r.min.y, r.max.x, r.max.y}; }

// ---------------------------------------------------------------------------
// Drawing records

// Where a tab group lives: 0 the root tree, 1 a dock-column group, 2 a
// floating tree (then `window` is the floating window's outer rectangle).
struct TabGroupHost {
  std::uint32_t kind = 0;
  ScreenRect window;
};
// What a tab bar hands to its tabs, drag handles and menus.
struct TabGroupContext {
  std::span<const Panel> panels;
  Panel active = Panel::Graph;
  ScreenRect rect;
  TabGroupHost host;
  bool collapsed = false;
};

// ---------------------------------------------------------------------------
// Labels

// Removes every "{name}" with the brackets around it and the mark after it,
// joins the two sides with one space and trims white space and , - : ; – —
// ， ： ； 、 at both ends ('Move «{name}» here' → 'Move here').
std::string remove_name_placeholder(std::string_view text);
// The template with "{name}" replaced by the panel's trimmed title; a blank
// title removes the placeholder, and a text left without a letter or digit
// becomes "Move tab group".
std::string substitute_name(std::string_view tmpl, TabViewer& viewer, Panel panel);
// The trimmed titles of the active panels of a column's groups, blank ones
// skipped.
std::vector<std::string> column_group_titles(const std::vector<Group>& groups, TabViewer& viewer);
struct AccessDescription {
  std::string label;
  bool enabled = true;
};
// The move handle of a dock column: `DockStyle::move_column_label` with
// "{name}" replaced by the column's titles joined with ", "; without titles
// the placeholder is removed, and a label left without a letter or digit
// is "Move panel column".
AccessDescription column_handle_info(tk::Ui& ui, DockRenderCtx& ctx, const std::vector<Group>& groups);
// A button naming a panel by its title (overflow list and move submenus).
tk::Response draw_tab_label(DockRenderCtx& ctx, tk::Ui& ui, Panel panel);
// One dock menu entry; true when chosen (click, keyboard or accessibility),
// which closes the innermost menu.
bool menu_entry_button(DockRenderCtx& ctx, tk::Ui& ui, std::string_view text);

// ---------------------------------------------------------------------------
// Menus

// The rectangle (x, y, width, height) of a new floating window for a group:
// its top-left corner plus (24, 24), fitted into `bounds` when the bounds
// are usable (the size cut to the bounds, the window pushed left and up).
Rect new_floating_rect(const ScreenRect& group, std::array<float, 2> size, const ScreenRect& bounds);
// The entries acting on a whole tab group, drawn into an open menu.
void tab_group_menu(DockRenderCtx& ctx, tk::Ui& ui, const TabGroupContext& group, Panel acting);
// What a tab gives its context menu.
struct TabMenuRecord {
  Panel panel = Panel::Graph;
  PanelRules rules;  // with the lock applied
  ScreenRect group;
  const TabGroupContext* group_ctx = nullptr;
};
// The context menu of a tab: the viewer's entries, "Float Panel", "Move
// Panel to Group", "Close Panel", then the group's entries.
void tab_context_menu(DockRenderCtx& ctx, const TabMenuRecord& record, tk::Ui& ui);
// Menu bodies whose entries are panels. Move: each target as its tab label;
// a click moves `moving` into the target's group as its last tab. Overflow:
// the hidden tabs (indices not below `count` skipped); a click activates the
// panel as a tab click does. Both close the innermost menu on a choice.
void move_panel_to_group_rows(DockRenderCtx& ctx, tk::Ui& ui, Panel moving, std::span<const Panel> targets);
void tab_overflow_menu_body(DockRenderCtx& ctx, tk::Ui& ui, std::span<const Panel> panels, std::size_t count,
                            std::span<const std::uint64_t> hidden);

// ---------------------------------------------------------------------------
// Tabs

// The style subset of a title strip.
struct TabVisuals {
  FontId font;
  Stroke window_stroke;
  Color32 window_fill;
  Color32 tab_bar_fill;
  Color32 text_color;
  Color32 weak_text_color;
  Color32 accent_color;
  Color32 active_fill;
  bool right_to_left = false;
  static TabVisuals of(const DockStyle& style);
};
struct TabStripRequest {
  std::optional<WidgetText> title;
  tk::Id id;
  std::string hover_text;
  std::optional<std::string> menu_label;
  std::optional<std::string> close_label;
  std::optional<std::pair<ScreenRect, ScreenRect>> close_geometry;  // button, icon
  bool draggable = false;
};
struct TabStripResult {
  tk::Response strip;
  std::optional<tk::Response> menu;
  std::optional<tk::Response> close;
  ScreenRect close_rect;  // the close button as placed (empty without one)
  ScreenRect close_icon;
};
struct IconButtonResult {
  tk::Response response;
  Stroke icon_stroke;
};

// One row of text no wider than `max_width`, elided with "…".
std::shared_ptr<const tk::Galley> elided_tab_title(tk::Ui& ui, const WidgetText& text, FontId font, float max_width);
// The viewer's label for the tab of `panel` titled `title`, in the style's
// font and `color`; kept in the frame's context until the next call.
const WidgetText& tab_label(DockRenderCtx& ctx, tk::Ui& ui, Panel panel, std::string_view title, Color32 color);
// One tab of a tab bar or the header of a stacked panel.
void draw_bar_tab(DockRenderCtx& ctx, tk::Ui& ui, Panel panel, const ScreenRect& tab, bool active,
                  const ScreenRect& group, const TabGroupContext* group_ctx);
// The title strip of a floating or native window.
TabStripResult draw_tab(const TabStripRequest& request, tk::Ui& ui, const ScreenRect& strip, const TabVisuals& visuals);
IconButtonResult tab_icon_button(tk::Id parent, const TabVisuals& visuals, tk::Ui& ui, const ScreenRect& rect,
                                 std::string_view name, std::string_view label);

// ---------------------------------------------------------------------------
// Splitter

struct SplitterValue {
  float value = 0, min = 0, max = 0;
};
struct SplitterSpec {
  ScreenRect rect;
  std::string label;
  std::optional<SplitterValue> value;
  tk::Id id;
  Color32 hover_color, drag_color, focus_color;
  float margin = 0;
  float step = 8;
  SplitAxis axis = SplitAxis::Horizontal;
  bool reversed = false;
};
struct SplitterOutput {
  tk::Response response;
  float delta = 0;
};
// The one divider handle: the signed distance the user moves it this frame
// by pointer, arrow keys (while focused) and accessibility actions.
SplitterOutput dock_splitter(tk::Ui& ui, const SplitterSpec& spec);
// One accessibility request addressed to a handle, applied to the frame's
// running deltas: Increment and Decrement move the accessibility delta by
// one step; SetValue with a finite number (for a handle with a value) sets
// it to the number clamped to the range less the current value and drops
// the pointer and keyboard delta. False when the request is used up (those
// three actions); true leaves it in the input.
bool apply_splitter_action(const tk::ev::AccessRequest& request, const SplitterSpec& spec, float& pointer,
                           float& access);
// A handle focused by its drag gives the focus up when the drag ends.
void focus_while_dragged(tk::Context& ctx, const tk::Response& response);

// ---------------------------------------------------------------------------
// Group drags

// A group drag, kept in the toolkit's memory under the dock's id.
struct DockDrag {
  std::vector<Panel> panels;
  Point origin;
  std::array<float, 2> size{};
  Point grab;
  ScreenRect source;
  std::uint8_t kind = 1;  // 0 a floating window, 1 a tab group, 2 a dock column
  Panel first = Panel::Graph;
  std::uint64_t dock = 0;
};
tk::Id dock_drag_key(std::uint64_t dock_id);
// The dragged group, column or window as the drop code sees it.
DragSource drag_source_of(const DockDrag& d);
// A drag handle of a tab bar ("drag-bar" or "drag-border"); false when the
// rectangle is not usable and no handle was made.
bool tab_bar_drag_handle(DockRenderCtx& ctx, tk::Ui& ui, std::string_view literal, const ScreenRect& rect,
                         const TabGroupContext& group, bool movable, bool announce);

// ---------------------------------------------------------------------------
// Stacked panels and bodies

struct StackRow {
  float height = 0, min = 0, max = 0;
};
// (lower, upper) for moving the boundary below open row k.
std::pair<float, float> stack_drag_limits(std::span<const StackRow> rows, std::size_t k);
// Every row's height after moving the boundary below row k by `delta`.
std::vector<float> stack_heights(std::span<const StackRow> rows, std::size_t k, float delta);
void draw_stack(DockRenderCtx& ctx, tk::Ui& ui, const StackNode& stack, const ScreenRect& rect);
// A panel's content through `TabViewer::tab_content`, on the panel fill.
void draw_panel_body(DockRenderCtx& ctx, tk::Ui& ui, Panel panel, const ScreenRect& rect);

// ---------------------------------------------------------------------------
// Tab bars

struct TabFit {
  std::vector<std::pair<std::uint64_t, float>> visible;  // (tab index, width), ascending
  std::vector<std::uint64_t> hidden;
  float overflow_width = 0;
  float trailing_width = 0;
};
inline constexpr float kOverflowWidth = 22.0f;
// `reuse`: an earlier fit whose lists' memory the result takes over.
TabFit fit_tab_strip(std::span<const float> widths, std::size_t count, std::size_t active, float available,
                     float trailing, float min_tab_width, TabFit reuse = {});
TabFit fit_tabs(std::span<const float> widths, std::size_t count, std::size_t active, float available,
                float min_tab_width, float overflow_width, TabFit reuse = {});
std::vector<std::pair<std::uint64_t, float>> shrink_tabs_to_fit(std::span<const float> widths, std::size_t count,
                                                                std::span<const std::uint64_t> chosen,
                                                                float available, float min_tab_width);
// One tab group; true only when the viewer drew the whole bar itself.
bool draw_tab_bar(DockRenderCtx& ctx, tk::Ui& ui, std::span<const Panel> panels, std::uint64_t active,
                  bool collapsed, const ScreenRect& rect, const TabGroupHost& host);

// ---------------------------------------------------------------------------
// Split layout

struct SplitRects {
  ScreenRect first, gap, second;
  float first_extent = 0;
  float available = 0;
};
std::optional<SplitRects> split_child_extent(const ScreenRect& rect, SplitAxis axis, SplitSize size, float gap,
                                             float common_min);
// The split laid out within both children's size limits.
std::optional<SplitRects> constrained_split(const DockRenderCtx& ctx, const SplitNode& split, const ScreenRect& rect);
struct NodeRoom {
  float shrink = 0, grow = 0;
};
NodeRoom node_resize_room(const DockRenderCtx& ctx, const DockNode& node, const ScreenRect& rect, SplitAxis axis,
                          int side);
struct LeafRect {
  const DockNode* node = nullptr;
  ScreenRect rect;
  SizeLimits limits;
};
std::vector<LeafRect> leaf_rects(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& rect);
using NodeChain = std::vector<std::pair<const DockNode*, ScreenRect>>;
std::optional<NodeChain> path_chain(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& rect,
                                    const NodePath& path);
// The same into `out` (`path.size() + 1` entries); false where `path` leaves
// the tree.
bool path_chain_into(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& rect, const NodePath& path,
                     std::span<std::pair<const DockNode*, ScreenRect>> out);
struct AncestorSplit {
  const DockNode* first = nullptr;
  ScreenRect first_rect;
  const DockNode* second = nullptr;
  ScreenRect second_rect;
  std::size_t depth = 0;
  int side = 0;
};
std::vector<AncestorSplit> same_axis_ancestors(const DockRenderCtx& ctx,
                                               std::span<const std::pair<const DockNode*, ScreenRect>> chain,
                                               const NodePath& path, SplitAxis axis);
// (lower ≤ 0, upper ≥ 0): how far the divider of the split at `path` moves.
std::pair<float, float> divider_drag_limits(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& rect,
                                            const NodePath& path);
// Whether every divider of `axis` on an edge of `rect` (a box of the tree,
// within 0.5) can move at least one point each way, counting the
// same-axis ancestors it may push and the grow limits beyond it. The fit
// check of a drop asks it for a box left with less than a point to spare.
bool dividers_movable_around(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& root_rect,
                             const ScreenRect& rect, SplitAxis axis);

// ---------------------------------------------------------------------------
// Divider drags

struct SplitSizeChange {
  NodePath path;
  SplitSize size;
};
// The split-size operations that move the divider of the split at `path` by
// `delta`, keeping panels within their limits; empty when nothing changes.
std::vector<DockOp> divider_drag_ops(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& rect,
                                     const NodePath& path, float delta);

// ---------------------------------------------------------------------------
// Node walk

// Draws one node of a dock tree and everything below it. `path` is the
// node's drawn path (extended and restored around each child).
void draw_dock_node(DockRenderCtx& ctx, tk::Ui& ui, const DockNode& node, const ScreenRect& rect, NodePath& path,
                    const DockNode& root, const ScreenRect& root_rect);

// ---------------------------------------------------------------------------
// Floating sizes

// The size a new floating window for the panel gets.
std::array<float, 2> floating_panel_size(const DockRenderCtx& ctx, Panel panel, float width, float height);
// The size of a new floating window for a whole group.
std::array<float, 2> group_floating_size(const DockRenderCtx& ctx, std::span<const Panel> panels, float width,
                                         float height);

// The rectangle a dragged source takes when dropped as a floating window
// under the pointer: the grab point stays under the pointer, and the
// rectangle is kept on the screen when the screen rectangle is usable.
ScreenRect floating_drag_rect(const DockRenderCtx& ctx, const DragSource& source, float x, float y);
// The visible trees with their rectangles: the root tree (when not empty)
// in the dock area, then each floating tree that is not minimized.
std::vector<std::pair<const DockNode*, ScreenRect>> visible_tree_rects(const DockRenderCtx& ctx, const Layout& layout);

}  // namespace vrell
