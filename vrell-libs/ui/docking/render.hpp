#pragma once
// The dock renderer's entry and per-frame context.
//
// The renderer draws the root tree on the GUI toolkit; floating trees,
// dock columns and drags come with their own code. Scripted gestures
// (`dock_detail::scripted_frame`) are added to what the user did in the frame.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "vrell-libs/ui/docking/filter.hpp"
#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/model.hpp"
#include "vrell-libs/ui/docking/render/native_window_drag.hpp"
#include "vrell-libs/ui/docking/tab_viewer.hpp"

namespace vrell::tk {
class Frame;
}

namespace vrell {

struct TabSlot {
  Panel panel = Panel::Graph;
  ScreenRect rect;
};

// One drawn tab group or stacked panel, left for the drop logic: its tabs
// (a hidden tab has the empty rectangle), its area, its tab bar (none for a
// group drawn without one), the active panel's `accepts_split` and
// `accepts_tabs`, whether the tabs run right to left, and the active panel.
struct DropRegion {
  std::vector<TabSlot> tabs;
  ScreenRect rect;
  std::optional<ScreenRect> tab_bar;
  bool accepts_split = true;
  bool accepts_tabs = true;
  bool tabs_reversed = false;
  Panel panel = Panel::Graph;
};
using DockTarget = DropRegion;
// The rectangle of a tab that is not drawn: +inf minimum, -inf maximum.
ScreenRect empty_screen_rect();

struct ViewportRecord {
  std::vector<DropRegion> regions;
  ScreenRect rect;  // the viewport's area, in its own points
};

// A panel with a size (floating sizes of the drawn panels and groups).
struct PanelSize {
  Panel panel = Panel::Graph;
  float width = 0, height = 0;
  bool operator==(const PanelSize&) const = default;
};
// What a panel's content used when last drawn.
struct ContentFit {
  bool fits = false;
  float height = 0;
};
// A divider drawn this frame: its path as drawn, gap and axis.
struct SplitterEntry {
  NodePath path;
  ScreenRect gap;
  SplitAxis axis = SplitAxis::Horizontal;
};
// A question about a root-tree node's drawn rectangle.
struct NodeRectQuery {
  NodePath path;
  std::vector<Panel> panels;
  std::optional<ScreenRect> rect;
  bool prefer_fixed = false;
};
// A tab bar drawn this frame: its panels and its rectangle.
struct TabBarRecord {
  std::vector<Panel> panels;
  ScreenRect rect;
};

// A minimized group of an iconic column to be shown as a flyout.
struct IconicFlyoutRequest {
  std::vector<Panel> panels;
  std::uint64_t active = 0;
  ScreenRect column;  // the column's rectangle
  ScreenRect anchor;  // the clicked icon
  Side side = Side::Start;
  float column_width = 0;
  std::optional<float> flyout_width;  // the group's stored sizes
  std::optional<float> height;
  bool minimized = false;
};

// Where a dragged panel, group or column lands among dock columns: kind 0
// a column edge (`panel` the column's first panel, `after` 1 on its inner
// side), 1 the gap below a group (`panel` the group's first panel), 2 a
// group edge (`after` 1 below the group), 3 an empty column area (`panel`
// holds the `Side`). Kind 255 is no target.
struct ColumnDropTarget {
  std::uint8_t kind = 255;
  std::uint8_t panel = 0xFF;
  std::uint8_t after = 0;
  bool operator==(const ColumnDropTarget&) const = default;
};
// One drop zone of a column area: where the pointer hits it, the marker
// painted for it, its target and whether it lies on the area's outer edge.
struct ColumnDropZone {
  ScreenRect hit;
  ScreenRect marker;
  ColumnDropTarget target;
  bool area_edge = false;
  bool operator==(const ColumnDropZone&) const = default;
};
// One alternative of a group slot: its target (kind 255: absent) and marker.
struct SlotAlternative {
  ColumnDropTarget target;
  ScreenRect marker;
  bool operator==(const SlotAlternative&) const = default;
};
// The body of a column group with its four ways of placing something beside
// it: the column's left and right edges, above and below the group.
struct GroupSlotZone {
  SlotAlternative left, right, above, below;
  ScreenRect body;
  bool accepts_tabs = false;
  bool operator==(const GroupSlotZone&) const = default;
};

// A floating tree drawn this frame: its panels, content and outer rectangle.
struct DrawnTree {
  std::vector<Panel> panels;
  ScreenRect content, outer;
};

// What the frame knows about a dock drag or a moving native window.
struct NativeDragReport {
  std::optional<std::uint64_t> source_tree, target_tree;
  std::optional<Point> position, grab_point;
  bool dragging = false;
  bool released = false;
  bool cancelled = false;
  bool undock_modifier = false;
  bool from_tab_drag = false;
  bool operator==(const NativeDragReport&) const = default;
};
// What one native window's content hands back to the frame. An embedded
// window's report carries no lists (`has_lists` false) and nothing else.
struct NativeWindowReport {
  bool has_lists = false;
  std::vector<DropRegion> targets;
  std::vector<ColumnDropZone> column_records;
  std::vector<DrawnTree> drawn_trees;
  std::uint64_t tree = 0;
  ScreenRect content;
  std::optional<Point> window_position;
  Point frame_offset;
  std::optional<Rect> window_rect;  // the OS window's inner area
  std::optional<std::array<float, 2>> monitor_size;
  bool close_requested = false;
};

// Files over or dropped on a native window this frame, for the panel they
// were aimed at: the panel under the pointer, else the window's title panel.
struct NativeFileDrop {
  struct Hovered {
    std::string mime;
    std::optional<std::string> path;
    bool operator==(const Hovered&) const = default;
  };
  std::vector<Hovered> hovered;
  std::vector<std::string> dropped;  // paths, in drop order
  std::uint64_t viewport = 0;
  std::uint64_t tree = 0;
  std::optional<Point> pointer;
  Panel target = Panel::Graph;
  bool operator==(const NativeFileDrop&) const = default;
};

// One of `spare`'s lists, empty, or a new one when none is left.
template <class List>
List take_spare(std::vector<List>& spare) {
  if (spare.empty()) return List{};
  List list = std::move(spare.back());
  spare.pop_back();
  list.clear();
  return list;
}

// The renderer's per-frame context, shared by all dock drawing code.
struct DockRenderCtx {
  DockRenderCtx() = default;
  // Takes over `style`'s texts (the renderer hands in the copy it keeps
  // across frames, so that a frame copies no label).
  explicit DockRenderCtx(DockStyle&& kept_style) : style(std::move(kept_style)) {}

  // ---- identity and inputs
  tk::Context* toolkit = nullptr;
  std::uint64_t id = 0;  // the dock's toolkit id; every dock widget id derives from it
  DockStyle style;
  TabViewer* viewer = nullptr;
  // The layout being drawn: `layout_view` when set (the render entry's,
  // not copied), else `layout`.
  Layout layout;
  const Layout* layout_view = nullptr;
  ScreenRect dock_rect;  // the dock area
  // Where new floating windows must fit (used when usable).
  ScreenRect screen_rect{-kMaxExtent, -kMaxExtent, kMaxExtent, kMaxExtent};
  bool locked = false;           // withdraws movable, floatable and closable
  bool actions_blocked = false;  // the application's action gate is not open
  std::optional<Panel> maximized_panel;
  // ---- frame tables
  std::map<Panel, PanelAddress> panel_places;
  std::map<Panel, ContentFit> content_heights;
  SplitPathMap root_path_map;
  std::map<Panel, SplitPathMap> floating_path_maps;
  // ---- drawing state
  std::optional<Panel> tree_key;  // the floating tree being drawn (none: the root tree)
  ScreenRect tree_window;         // its window's outer rectangle
  std::map<std::uint64_t, ViewportRecord> viewports;
  std::vector<DropRegion> regions;  // the viewport being handled
  std::vector<std::uint64_t> widget_ids;
  IdSet widget_id_set;
  std::vector<PanelSize> floating_sizes, group_sizes;
  std::vector<SplitterEntry> splitter_registry;
  std::optional<std::array<NodeRectQuery, 4>> node_rect_queries;
  std::vector<std::pair<std::uint8_t, Panel>> panel_requests;
  std::vector<TabBarRecord> tab_bar_rects;
  // The lists of the last frame's drop regions, tab bars and dividers,
  // emptied with their room kept: the records drawn take theirs from here
  // (`take_spare`) rather than from the heap.
  std::vector<std::vector<TabSlot>> spare_tab_lists;
  std::vector<std::vector<Panel>> spare_panel_lists;
  std::vector<NodePath> spare_paths;
  // The label of the tab drawn last (`tab_label`), its text's room kept.
  WidgetText label;
  std::optional<Panel> activated_panel;
  std::optional<Panel> hovered_panel;
  // The paths from the root along its top, bottom, left and right sides to
  // the outermost node without pinned panels (none: no such node).
  std::array<std::optional<NodePath>, 4> edge_paths;
  std::vector<DrawnTree> drawn_trees;
  std::optional<IconicFlyoutRequest> flyout_request;
  // ---- dock columns
  std::vector<ColumnDropZone> drop_zones;
  std::vector<GroupSlotZone> group_slot_zones;
  std::vector<PanelSize> docked_sizes;
  std::vector<ScreenRect> iconic_rects;                // group areas of iconic columns
  std::vector<std::pair<Panel, float>> iconic_panels;  // panel, its iconic column's width
  std::vector<std::pair<Panel, float>> column_scroll;  // first panel, vertical scroll offset
  std::optional<ScreenRect> flyout_rect;  // the flyout drawn this frame
  // Events for the application, (kind, panel) as `DockPanelEvent`.
  std::vector<std::array<std::uint8_t, 2>> panel_events;
  bool flyout_auto_close = false;
  std::optional<Panel> raise_panel;
  // The opacity each in-area floating window was drawn at (first panel).
  std::vector<std::pair<Panel, float>> window_opacity;
  // ---- windows on the screen
  // The native dock windows (id, screen rectangle), front to back; the
  // first `windows_in_front` of them lie in front of the main window.
  std::vector<std::pair<std::uint64_t, ScreenRect>> native_window_rects;
  std::size_t windows_in_front = 0;
  std::optional<ScreenRect> main_window_rect;  // the main window on the screen
  // ---- native windows
  // The host window's frame: shows extra OS windows (none: every floating
  // tree stays in the area).
  tk::Frame* frame = nullptr;
  std::uint8_t native_mode = 2;  // 0 off, 1 on, 2 automatic
  bool native_windows_on = false;
  bool app_focus_lost = false;  // the application lost the keyboard focus this frame
  std::vector<Monitor> monitors;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> native_window_viewports;  // tree id, viewport id
  std::optional<NativeDragReport> native_drag;
  // The move that ended this frame, with the report of that frame.
  std::optional<std::pair<WindowDrag, NativeDragReport>> native_drop;
  std::optional<Point> moved_window_position;
  std::vector<NativeWindowReport> native_reports;
  // Per floating tree of the layout: shown in an OS window this frame.
  std::vector<bool> native_shown;
  // Keyboard input of native windows that no widget there took.
  std::vector<tk::Event> forwarded_events;
  tk::Modifiers forwarded_modifiers;
  std::vector<NativeFileDrop> native_file_drops;  // one per native window viewport
  bool native_widget_dragged = false;
  bool drop_handled = false;
  bool docking_requested = false;
  // ---- drags
  std::vector<ScreenRect> blocked_rects;  // no drop is accepted in these
  // The panel and pointer of the last placement that reached the floating step.
  std::optional<std::pair<Panel, Point>> float_point;
  std::optional<Panel> overlay_panel;
  // Set only while a drop is resolved for a dragged floating window: whether
  // it may dock beside (edges, sized splits) and join (centre) docked panels.
  bool window_dock_enabled = false;
  bool window_tab_enabled = false;
  // ---- results
  std::vector<DockOp> ops;
  std::optional<Panel> acted_panel;

  const Layout& drawn_layout() const { return layout_view != nullptr ? *layout_view : layout; }

  // The same fields under the names the drawing Parts use.
  std::uint64_t base_id() const { return id; }
  std::vector<DockOp>& pending_ops() { return ops; }
  bool blocked() const { return actions_blocked; }
  const ScreenRect& float_bounds() const { return screen_rect; }
  std::vector<DropRegion>& targets() { return regions; }
  std::vector<DropRegion>& window_rects() { return regions; }
  const ScreenRect& area_rect() const { return dock_rect; }

  // The tab viewer's rules, with movable, floatable and closable withdrawn
  // while the workspace is locked.
  PanelRules panel_rules(Panel p) const;
  RuleSource rule_source() const;
  // The model path of a drawn path of the tree being drawn: `drawn` itself
  // when the tree is drawn as it is, else the path map's entry.
  const NodePath& model_path(const NodePath& drawn) const;
};

// Tries the operation on a copy of the layout; when it applies and the
// result validates, queues it and makes the panel the acted one.
bool request_op(DockRenderCtx& ctx, DockOp op, Panel panel);
// Records a toolkit id as used by the dock, in the context and in the
// dock's list in the toolkit's memory (each once, at most 32768).
void remember_dock_widget_id(DockRenderCtx& ctx, tk::Context& toolkit, std::uint64_t id);
// The dock widget id of (literal, panel) or (literal) under the dock's id.
tk::Id dock_widget_id(const DockRenderCtx& ctx, std::string_view literal, std::optional<Panel> panel);

// The item being dragged: 0 a floating window, 1 a group, 2 a dock column.
struct DragSource {
  std::uint8_t kind = 1;
  Panel panel = Panel::Graph;
  std::vector<Panel> carried{};
  Point start{};
  // Where the dragged item was and where the pointer took hold of it.
  ScreenRect source_rect{};
  Point grab_point{};
};

struct NodeRect {
  std::optional<std::size_t> tree;  // none: the root tree
  NodePath path;
  ScreenRect rect;
};

ScreenRect floating_tree_rect(const FloatingTree& t);
std::optional<std::pair<ScreenRect, ScreenRect>> split_layout(const DockRenderCtx& ctx, const SplitNode& s,
                                                              const ScreenRect& area);
std::vector<NodeRect> laid_out_node_rects(const DockRenderCtx& ctx, const Layout& l);
float layout_tree_rects(const DockRenderCtx& ctx, const DockNode& node, const ScreenRect& area, bool vertical);
// The panel's place this frame (its entry of `panel_places`), or none.
std::optional<PanelAddress> panel_entry(const DockRenderCtx& ctx, Panel p);
bool dock_op_feasible(const DockRenderCtx& ctx, const DockOp& op);

// The dock renderer's options for one frame.
struct DockRenderOptions {
  PanelFilter filter;
  std::vector<ScreenRect> blocked_rects;  // no drop is accepted in these
  std::vector<Monitor> monitors;          // the current monitors, for placing native windows
  std::uint64_t id = 0;                   // the dock's fixed toolkit id
  std::optional<ScreenRect> clip;
  bool locked = false;
  bool flyout_auto_close = false;
  bool lock = false;  // the frame lock: the application's actions are blocked
  std::uint8_t mode = 2;
  std::optional<Panel> focus;        // the window holding this panel is raised this frame
  std::optional<Panel> focus_panel;  // none in this application
  // The host window's frame, for extra OS windows (none: no OS windows).
  tk::Frame* frame = nullptr;
};

// An event for the application: kind 1 toggles the flyout auto-close
// option, kind 2 says the active panel changed (`panel` 0xFF: none).
struct DockPanelEvent {
  std::uint8_t kind = 2;
  std::uint8_t panel = 0xFF;
  bool operator==(const DockPanelEvent&) const = default;
};
inline constexpr std::uint8_t kNoPanel = 0xFF;

struct DockRenderResult {
  std::vector<DockOp> ops;
  std::vector<DockPanelEvent> panel_events;
  std::optional<Panel> acted_panel;
  // The last panel that reached the floating step of a drop, and where.
  std::optional<std::pair<Panel, Point>> float_point;
  // The dragged panel whose drop overlay was drawn this frame.
  std::optional<Panel> overlay_panel;
  // Keyboard input of native windows that no widget there took, for the
  // main window, with the modifiers held there.
  std::vector<tk::Event> forwarded_events;
  tk::Modifiers forwarded_modifiers;
  // Files hovered over or dropped on native windows this frame.
  std::vector<NativeFileDrop> native_file_drops;
  std::optional<DockError> error;
};

// One scripted gesture: an operation from a drop goes through as it is;
// any other is first tried under the viewer's rules on a throwaway copy
// and dropped when that fails.
struct ScriptedGesture {
  DockOp op;
  bool from_drop = false;
};
namespace dock_detail {
// What the next dock_render call on this thread adds to what the user did
// in its frame (the gestures, and an error as if one of them had failed),
// then clears: how tests of the docking area's callers drive operations
// and errors that no gesture of theirs can make.
struct ScriptedFrame {
  std::vector<ScriptedGesture> gestures;
  std::optional<DockError> error;
};
extern thread_local ScriptedFrame scripted_frame;
}  // namespace dock_detail

// Pinned panels grant none of movable, closable and accepts_tabs.
bool panel_pinned(const PanelRules& rules);
// For the sides top, bottom, left and right: the path from the root along
// that side (at most 64 splits deep) to the outermost node none of whose
// panels is pinned.
std::array<std::optional<NodePath>, 4> edge_paths(const Layout& layout, const std::function<bool(Panel)>& pinned);

// Removes the dock's interaction state kept between frames (drags, the
// replay record, the tab drag start), ending a drag in progress.
void clear_dock_memory(tk::Context& toolkit, std::uint64_t dock_id);

// Draws the dock into the ui's area and returns the operations the user
// asked for; the layout is never changed. An invalid layout returns its
// code, an invalid style or area GeometryInvalid, both without operations.
// Between frames the dock keeps its state in the toolkit's memory under ids
// derived from `DockRenderOptions::id`.
DockRenderResult dock_render(const DockRenderOptions& options, tk::Ui& ui, const Layout& layout,
                             const DockStyle& style, TabViewer& viewer);

}  // namespace vrell
