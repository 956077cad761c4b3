#pragma once
// Dock trees reduced to the panels a filter keeps, with the splits of the
// reduced tree mapped back to the full tree.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "vrell-libs/ui/docking/tab_viewer.hpp"

namespace vrell {

struct PanelFilter {
  // 0: every panel passes; 1: panels granting none of movable, closable and
  // accepts_tabs; 2: those, or the panels the extra test accepts.
  std::uint8_t mode = 0;
  std::function<bool(Panel)> extra;
  bool passes(Panel p, TabViewer& viewer) const;
};

using SplitPathMap = std::map<NodePath, NodePath>;

bool tree_has_kept_panel(const DockNode& node, const PanelFilter& f, TabViewer& viewer);
std::optional<Group> filter_group_panels(const Group& g, const PanelFilter& f, TabViewer& viewer);
// The columns that keep at least one group, each group filtered.
std::vector<Column> filter_dock_columns(const std::vector<Column>& columns, const PanelFilter& f, TabViewer& viewer);
std::optional<DockNode> filter_dock_tree(const DockNode& node, const NodePath& full_path, const NodePath& filtered_path,
                                         const PanelFilter& f, TabViewer& viewer, SplitPathMap& map);

}  // namespace vrell
