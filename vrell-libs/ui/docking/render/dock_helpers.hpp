#pragma once
// Small docking rules applied on behalf of the application's panels: when
// a pressed tab becomes a drag, the drag bar's hover text, the drawing
// order of floating windows, per-panel state, the panels' rules and the
// canonical form of a dock tree.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vrell-libs/ui/docking/render/dock_drawing.hpp"

namespace vrell {

inline constexpr float kTabDragStartDistance = 2.0f;

// A press on a tab that has not become a drag yet.
struct PendingTabPress {
  Panel panel = Panel::Graph;
  Point pos;
};
// The press, once the pointer is 2.0 points or more away from it.
std::optional<PendingTabPress> tab_drag_start(const std::optional<PendingTabPress>& pending, Point pointer);
// The hover text of a drag bar: the template with "{name}" replaced by the
// tab's title (see `substitute_name`).
std::string drag_bar_label(std::string_view tmpl, TabViewer& viewer, Panel tab);
// The toolkit id of the layer of a dock's floating window (by its first
// panel), as it appears in the toolkit's layer order.
tk::Id floating_area_id(std::uint64_t dock_id, Panel first);
// A tree's place in the layer order back to front; the order's size for a
// window the toolkit does not know (or a tree without panels).
std::size_t floating_area_position(const FloatingTree& t, std::uint64_t dock_id, std::span<const tk::Id> area_order);
// Whether `a` is drawn below `b`, given the layer order back to front (a
// window not in it comes after every one that is); a stable sort with it
// keeps windows never shown in their order at the end.
bool floating_order(const FloatingTree& a, const FloatingTree& b, std::span<const tk::Id> area_order,
                    std::uint64_t dock_id);
// Every panel of a tab group or stack gets an entry made by `make`.
template <class State, class Make>
void ensure_panel_states(std::map<Panel, State>& states, const DockNode& node, Make&& make) {
  if (const TabsNode* t = node.as_tabs()) {
    for (Panel p : t->panels)
      if (!states.contains(p)) states.emplace(p, make(p));
  } else if (const StackNode* s = node.as_stack()) {
    for (const StackEntry& e : s->entries)
      if (!states.contains(e.panel)) states.emplace(e.panel, make(e.panel));
  }
}
// The Graph panel grants only splits beside it; every other panel all five
// rules, less moving, floating and closing while the workspace is locked.
PanelRules panel_rules_for(bool locked, Panel panel);

}  // namespace vrell
