#include "vrell-libs/ui/docking/render/dock_helpers.hpp"

#include <algorithm>
#include <cmath>

namespace vrell {

std::optional<PendingTabPress> tab_drag_start(const std::optional<PendingTabPress>& pending, Point pointer) {
  if (!pending) return std::nullopt;
  const float d = std::hypot(pointer.x - pending->pos.x, pointer.y - pending->pos.y);
  if (!(d >= kTabDragStartDistance)) return std::nullopt;
  return pending;
}

std::string drag_bar_label(std::string_view tmpl, TabViewer& viewer, Panel tab) {
  return substitute_name(tmpl, viewer, tab);
}

tk::Id floating_area_id(Panel first) { return tk::Id::of("floating").with(static_cast<std::uint64_t>(first) + 1); }

namespace {
std::size_t area_position(const FloatingTree& t, std::span<const std::uint64_t> order) {
  const std::optional<Panel> first = t.root.first_panel();
  if (!first) return order.size();
  const std::uint64_t id = floating_area_id(*first).value();
  const auto it = std::find(order.begin(), order.end(), id);
  return static_cast<std::size_t>(it - order.begin());
}
}  // namespace

bool floating_order(const FloatingTree& a, const FloatingTree& b, std::span<const std::uint64_t> area_order) {
  return area_position(a, area_order) < area_position(b, area_order);
}

PanelRules panel_rules_for(bool locked, Panel panel) {
  if (panel == Panel::Graph) return {false, false, false, false, true};
  PanelRules r{};
  return locked ? r.locked() : r;
}

DockNode canonical_dock_tree(const DockNode& node) { return node.canonical(); }

}  // namespace vrell
