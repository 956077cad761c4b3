#pragma once
// The dock renderer's entry and per-frame context.
//
// Until the drawing code is built on the GUI toolkit, the renderer lays the
// trees out without drawing: it gives each visible panel its body through
// the tab viewer, records no regions of its own, and returns the gestures
// scripted for the frame (`script_dock_gestures`). The geometry it offers
// the drop-target code (split layout, laid-out node rectangles, the
// feasibility of an operation) is the plain proportional layout of the trees.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "vrell-libs/ui/docking/filter.hpp"
#include "vrell-libs/ui/docking/model.hpp"
#include "vrell-libs/ui/docking/tab_viewer.hpp"

namespace vrell {

struct TabSlot {
  Panel panel = Panel::Graph;
  ScreenRect rect;
};

// One drop area recorded while drawing a viewport.
struct DropRegion {
  std::vector<TabSlot> tabs;
  ScreenRect rect;
  std::optional<ScreenRect> tab_bar;
  bool accepts_split = true;
  bool accepts_tabs = true;
  bool tabs_reversed = false;
  Panel panel = Panel::Graph;
};

struct ViewportRecord {
  std::vector<DropRegion> regions;
};

// The renderer's per-frame context.
struct DockRenderCtx {
  TabViewer* viewer = nullptr;
  bool lock = false;
  DockStyle style;
  Layout layout;
  ScreenRect dock_rect;
  std::map<std::uint64_t, ViewportRecord> viewports;
  std::vector<DropRegion> regions;  // the viewport being handled

  // The tab viewer's rules, with movable, floatable and closable withdrawn
  // under the frame lock.
  PanelRules panel_rules(Panel p) const;
  RuleSource rule_source() const;
};

// The item being dragged: 0 a floating window, 1 a group, 2 a dock column.
struct DragSource {
  std::uint8_t kind = 1;
  Panel panel = Panel::Graph;
  std::vector<Panel> carried;
  Point start;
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
// The rectangle of the tab group or stack the panel is drawn in this frame.
std::optional<ScreenRect> panel_entry(const DockRenderCtx& ctx, Panel p);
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
};

struct DockRenderResult {
  std::vector<DockOp> ops;
  std::optional<DockError> error;
};

// One scripted gesture: an operation from a drop goes through as it is;
// any other is first tried under the viewer's rules on a throwaway copy
// and dropped when that fails.
struct ScriptedGesture {
  DockOp op;
  bool from_drop = false;
};
void script_dock_gestures(std::vector<ScriptedGesture> gestures, std::optional<DockError> error = std::nullopt);
// The options of the last frame drawn, for inspection.
const DockRenderOptions& last_dock_render_options();

DockRenderResult dock_render(const DockRenderOptions& options, DockUi& ui, const Layout& layout, const DockStyle& style,
                             TabViewer& viewer);

}  // namespace vrell
