#include "vrell-libs/ui/docking/filter.hpp"

#include <algorithm>

namespace vrell {

bool PanelFilter::passes(Panel p, TabViewer& viewer) const {
  if (mode == 0) return true;
  const PanelRules r = viewer.tab_rules(p);
  const bool bare = !r.movable && !r.closable && !r.accepts_tabs;
  if (bare) return true;
  return mode == 2 && extra && extra(p);
}

bool tree_has_kept_panel(const DockNode& node, const PanelFilter& f, TabViewer& viewer) {
  if (const SplitNode* s = node.as_split())
    return tree_has_kept_panel(*s->first, f, viewer) || tree_has_kept_panel(*s->second, f, viewer);
  std::vector<Panel> ps;
  node.collect_panels(ps);
  return std::any_of(ps.begin(), ps.end(), [&](Panel p) { return f.passes(p, viewer); });
}

std::optional<Group> filter_group_panels(const Group& g, const PanelFilter& f, TabViewer& viewer) {
  Group out = g;
  out.panels.clear();
  std::optional<std::uint64_t> active;
  for (std::size_t i = 0; i < g.panels.size(); ++i) {
    if (!f.passes(g.panels[i], viewer)) continue;
    if (i == g.active) active = out.panels.size();
    out.panels.push_back(g.panels[i]);
  }
  if (out.panels.empty()) return std::nullopt;
  out.active = active.value_or(0);
  return out;
}

std::vector<Column> filter_dock_columns(const std::vector<Column>& columns, const PanelFilter& f, TabViewer& viewer) {
  std::vector<Column> out;
  for (const Column& c : columns) {
    Column k = c;
    k.groups.clear();
    for (const Group& g : c.groups)
      if (auto fg = filter_group_panels(g, f, viewer)) k.groups.push_back(std::move(*fg));
    if (!k.groups.empty()) out.push_back(std::move(k));
  }
  return out;
}

std::optional<DockNode> filter_dock_tree(const DockNode& node, const NodePath& full_path, const NodePath& filtered_path,
                                         const PanelFilter& f, TabViewer& viewer, SplitPathMap& map) {
  if (const TabsNode* t = node.as_tabs()) {
    auto g = filter_group_panels(Group{t->panels, t->active, false, std::nullopt, std::nullopt}, f, viewer);
    if (!g) return std::nullopt;
    return DockNode::tabs(std::move(g->panels), g->active);
  }
  if (const StackNode* st = node.as_stack()) {
    StackNode out;
    for (const StackEntry& e : st->entries)
      if (f.passes(e.panel, viewer)) out.entries.push_back(e);
    if (out.entries.empty()) return std::nullopt;
    return DockNode(std::move(out));
  }
  if (const DockAreaNode* d = node.as_dock()) {
    auto cols = filter_dock_columns(d->columns, f, viewer);
    if (cols.empty()) return std::nullopt;
    return DockNode(DockAreaNode{d->side, std::move(cols)});
  }
  const SplitNode& s = *node.as_split();
  const bool a = tree_has_kept_panel(*s.first, f, viewer);
  const bool b = tree_has_kept_panel(*s.second, f, viewer);
  auto ext = [](NodePath p, std::uint8_t step) {
    p.push_back(step);
    return p;
  };
  if (a && b) {
    auto first = filter_dock_tree(*s.first, ext(full_path, 0), ext(filtered_path, 0), f, viewer, map);
    auto second = filter_dock_tree(*s.second, ext(full_path, 1), ext(filtered_path, 1), f, viewer, map);
    if (!first || !second) return std::nullopt;
    map[filtered_path] = full_path;
    return DockNode::split(s.axis, s.size, std::move(*first), std::move(*second));
  }
  if (a) return filter_dock_tree(*s.first, ext(full_path, 0), filtered_path, f, viewer, map);
  if (b) return filter_dock_tree(*s.second, ext(full_path, 1), filtered_path, f, viewer, map);
  return std::nullopt;
}

}  // namespace vrell
