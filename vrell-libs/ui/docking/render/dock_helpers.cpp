/*
 * Turns docking state into small decisions for the dock's drawing code: drag start, hover text,
 * floating-window order and panel rules. Sorting goes from `floating_order` through
 * `floating_area_position` to `floating_area_id`, so both sides must build ids alike.
 */
#include "vrell-libs/ui/docking/render/dock_helpers.hpp"

#include <algorithm>
#include <cmath>

namespace vrell {

std::optional<PendingTabPress> tab_drag_start(const std::optional<PendingTabPress>& pending, Point pointer) {
  if (!pending) return std::nullopt;
  const float d = std::hypot(pointer.x - pending->pos.x, pointer.y - pending->pos.y);
  // Negated so that a NaN distance also counts as no drag; `d < kTabDragStartDistance` would let
  // it through.
  if (!(d >= kTabDragStartDistance)) return std::nullopt;
  return pending;
}

std::string drag_bar_label(std::string_view tmpl, TabViewer& viewer, Panel tab) {
  return substitute_name(tmpl, viewer, tab);
}

tk::Id floating_area_id(std::uint64_t dock_id, Panel first) {
  return tk::Id::from_raw(dock_id).with("floating").with(static_cast<std::uint64_t>(first) + 1);
}

std::size_t floating_area_position(const FloatingTree& t, std::uint64_t dock_id, std::span<const tk::Id> order) {
  const std::optional<Panel> first = t.root.first_panel();
  // Same result as a failed `std::find` below, so empty and unknown windows tie.
  if (!first) return order.size();
  const tk::Id id = floating_area_id(dock_id, *first);
  return static_cast<std::size_t>(std::find(order.begin(), order.end(), id) - order.begin());
}

bool floating_order(const FloatingTree& a, const FloatingTree& b, std::span<const tk::Id> area_order,
                    std::uint64_t dock_id) {
  return floating_area_position(a, dock_id, area_order) < floating_area_position(b, dock_id, area_order);
}

PanelRules panel_rules_for(bool locked, Panel panel) {
  if (panel == Panel::Graph) return {false, false, false, false, true};
  PanelRules r{};
  return locked ? r.locked() : r;
}

}  // namespace vrell
