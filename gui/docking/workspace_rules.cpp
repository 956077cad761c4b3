// The default workspace, the graph panel's rules, the view actions, and
// showing, hiding and toggling panels.
#include <algorithm>
#include <mutex>

#include "gui/docking/app_docking.hpp"
#include "vrell-libs/ui/docking/model.hpp"
#include "vrell-libs/ui/docking/stored_form.hpp"

namespace olv::gui {

using namespace vrell;

namespace {
// Guards `g_log_sink`, which is read and replaced under this lock.
std::mutex g_log_mutex;
DockLogSink g_log_sink;

Location floating_place(float x, float y) {
  Location loc;
  loc.floating = vrell::Rect{x, y, 420, 320};
  loc.placement = Placement::tab();
  return loc;
}
}  // namespace

// An empty function turns logging off again.
void set_dock_log_sink(DockLogSink sink) {
  std::lock_guard lock(g_log_mutex);
  g_log_sink = std::move(sink);
}

void dock_log(std::string message) {
  DockLogSink sink;
  {
    // The sink is copied under the lock and called after it is released. A sink that itself logs
    // or replaces the sink would otherwise lock this non-recursive mutex twice.
    std::lock_guard lock(g_log_mutex);
    sink = g_log_sink;
  }
  if (sink) sink(DockLogRecord{"olvenic_gui::docking", std::move(message)});
}

DockNode layout_node_split(SplitAxis axis, DockNode first, DockNode second, float ratio) {
  return DockNode::split(axis, SplitSize::ratio(ratio), std::move(first), std::move(second));
}

// Builds the tree from the inside out, moving each finished split into its parent. The graph sits
// alone in its tab group inside the main tree, as `check_graph_rules` demands. Console and History
// start hidden, and the other six panels are in the tree.
Workspace default_workspace() {
  auto one = [](Panel p) { return DockNode::tabs({p}, 0); };
  DockNode b = layout_node_split(SplitAxis::Horizontal, one(Panel::View3d), one(Panel::View2d), 0.5f);
  DockNode c = layout_node_split(SplitAxis::Vertical, one(Panel::Graph), std::move(b), 0.52f);
  DockNode d = layout_node_split(SplitAxis::Horizontal, std::move(c), one(Panel::Properties), 0.8f);
  DockNode a = layout_node_split(SplitAxis::Vertical, one(Panel::Explorer), one(Panel::Library), 0.36f);
  Workspace ws;
  ws.version = 2;
  ws.layout.root = layout_node_split(SplitAxis::Horizontal, std::move(a), std::move(d), 0.15f);
  ws.hidden.push_back(HiddenPanel{Panel::Console, floating_place(900, 120)});
  // Same size and x as the console's place but 50 lower, so the two rectangles do not coincide.
  ws.hidden.push_back(HiddenPanel{Panel::History, floating_place(900, 170)});
  return ws;
}

// An engaged result means a broken rule, so callers treat a true value as refusal. The general
// validation runs first, and the graph is then looked for in floating trees, among hidden panels
// and in the main tree.
std::optional<std::string> check_graph_rules(const Workspace& ws) {
  if (auto r = ws.validate(); r != kDockOk) return dock_error_text(r);
  for (const FloatingTree& t : ws.layout.floating) {
    auto ps = dock_tree_panels(t.root);
    if (std::find(ps.begin(), ps.end(), Panel::Graph) != ps.end()) return "The graph cannot float";
  }
  for (const HiddenPanel& h : ws.hidden)
    if (h.panel == Panel::Graph) return "The graph cannot be hidden";
  if (!ws.layout.root) return "The panel layout must contain the graph";
  bool found = false;
  // Depth-first walk with its own stack instead of recursion. The pointers refer into `ws`, which
  // must stay unchanged meanwhile.
  std::vector<const DockNode*> stack{&*ws.layout.root};
  while (!stack.empty()) {
    const DockNode* n = stack.back();
    stack.pop_back();
    if (const SplitNode* s = n->as_split()) {
      stack.push_back(&*s->first);
      stack.push_back(&*s->second);
    } else if (const TabsNode* t = n->as_tabs()) {
      if (std::find(t->panels.begin(), t->panels.end(), Panel::Graph) != t->panels.end()) {
        if (t->panels.size() > 1) return "The graph cannot share a tab group";
        found = true;
        // With nodes still waiting the walk goes on, so a second graph entry in a collapsed stack
        // or a dock is still reported.
        if (stack.empty()) return std::nullopt;
      }
    } else if (const StackNode* st = n->as_stack()) {
      for (const StackEntry& e : st->entries)
        if (e.panel == Panel::Graph) return "The graph cannot be collapsed";
    } else if (const DockAreaNode* d = n->as_dock()) {
      for (const Column& c : d->columns)
        for (const Group& g : c.groups)
          if (std::find(g.panels.begin(), g.panels.end(), Panel::Graph) != g.panels.end())
            return "The graph cannot be in a dock";
    }
  }
  if (found) return std::nullopt;
  return "The panel layout must contain the graph";
}

// The graph has no entry, so no view action can show or toggle it through this table. Unknown ids
// give none.
std::optional<Panel> panel_for_view_action(std::string_view id) {
  static constexpr std::pair<std::string_view, Panel> table[] = {
      {"ui.view.explorer", Panel::Explorer}, {"ui.view.properties", Panel::Properties},
      {"ui.view.console", Panel::Console},   {"ui.view.3d", Panel::View3d},
      {"ui.view.2d", Panel::View2d},         {"ui.view.library", Panel::Library},
      {"ui.view.history", Panel::History}};
  for (const auto& [action, panel] : table)
    if (action == id) return panel;
  return std::nullopt;
}

// Works on a copy and stores it only after both checks pass, so a refusal leaves the workspace and
// the focus request as they were.
void show_panel(WorkspaceState& state, Panel p) {
  Workspace copy = state.workspace;
  if (DockResult r = set_panel_shown(copy, p, true); r != kDockOk) {
    dock_log("panel " + std::string(panel_name(p)) + " was not opened: " + dock_error_text(r));
    return;
  }
  if (check_graph_rules(copy)) {
    dock_log("panel " + std::string(panel_name(p)) + " was not opened: it would break the graph's rules");
    return;
  }
  state.workspace = std::move(copy);
  // Picked up by the next `show_dock_area`, which passes it to the renderer once and clears it.
  state.focus_request = p;
}

void toggle_panel(WorkspaceState& state, Panel p) {
  if (!is_panel_shown(state.workspace, p)) {
    // Opening takes the checked route, which also asks for focus. Closing leaves the focus request
    // alone.
    show_panel(state, p);
    return;
  }
  if (DockResult r = set_panel_shown(state.workspace, p, false); r != kDockOk)
    dock_log("panel " + std::string(panel_name(p)) + " was not closed: " + dock_error_text(r));
}

// Replaces the whole state, so a pending focus request goes too.
void reset_layout(WorkspaceState& state) { state = WorkspaceState{default_workspace(), std::nullopt}; }

WorkspaceState read_workspace(const Json& value) {
  // The stored layout is read with the same rule check that guards panel moves and opening, and it
  // starts with no focus request.
  return WorkspaceState{vrell::read_workspace(value, default_workspace(), check_graph_rules), std::nullopt};
}

}  // namespace olv::gui
