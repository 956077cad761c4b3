/*
 * Builds small dock trees, floating windows and layouts from short nested calls, so that a test
 * can state its layout in one expression. The node helpers take their children by value and move
 * them on, and root_only turns the finished tree into a Layout whose floating list the test may
 * still fill.
 */
#pragma once
// Small layouts shared by the docking tests.
#include "vrell-libs/ui/docking/model.hpp"

namespace vrell::test {

// The operation kind's name, for the messages of failed checks.
inline std::string_view dock_op_name(DockOpKind k) noexcept {
  // The enumerator's value is the index, so the names must stand in the enumerators' order; a
  // value past the end gives "?".
  static constexpr std::string_view names[] = {
      "MovePanel",      "FloatPanel",          "ClosePanel",          "ActivatePanel",     "ShowPanel",
      "PlacePanel",     "SetFloatingRect",     "SetSplitSize",        "SetFloatingSplitSize",
      "SetStackEntryOpen", "SetStackEntryHeight", "MoveGroup",        "MoveColumn",        "MoveWindow",
      "CloseGroup",     "CloseWindow",         "CloseOthers",         "SetMinimized",      "SetColumnIconic",
      "SetColumnWidth", "SetPanelHeight",      "SetGroupFlyoutWidth", "SetColumnIconicWidth",
      "SetNativeRect",  "SetMonitor",          "MovePanelTo"};
  auto i = static_cast<std::size_t>(k);
  return i < std::size(names) ? names[i] : std::string_view("?");
}


inline DockNode tabs(std::vector<Panel> ps, std::uint64_t active = 0) { return DockNode::tabs(std::move(ps), active); }
inline DockNode hsplit(DockNode a, DockNode b, float r = 0.5f) {
  return DockNode::split(SplitAxis::Horizontal, SplitSize::ratio(r), std::move(a), std::move(b));
}
inline DockNode vsplit(DockNode a, DockNode b, float r = 0.5f) {
  return DockNode::split(SplitAxis::Vertical, SplitSize::ratio(r), std::move(a), std::move(b));
}
inline Layout root_only(DockNode n) {
  Layout l;
  l.root = std::move(n);
  return l;
}
// The default rectangle is position and size: it spans x 900 to 1320 and y 120 to 440.
inline FloatingTree window(DockNode root, std::uint64_t id = 7, Rect r = {900, 120, 420, 320}) {
  FloatingTree t;
  t.id = id;
  t.root = std::move(root);
  t.rect = r;
  return t;
}
// The nesting is columns, then groups, then panels: {{{a, b}, {c}}} is one column of two groups.
// Each column is 240 wide.
inline DockNode dock(Side side, std::vector<std::vector<std::vector<Panel>>> columns) {
  DockAreaNode d;
  d.side = side;
  for (auto& col : columns) {
    Column c;
    c.width = 240;
    for (auto& g : col) c.groups.push_back(Group{g, 0, false, std::nullopt, std::nullopt});
    d.columns.push_back(std::move(c));
  }
  return DockNode(std::move(d));
}
// Graph | (Explorer, Library) on the right, Properties below the graph.
inline Layout sample_layout() {
  return root_only(hsplit(vsplit(tabs({Panel::Graph}), tabs({Panel::Properties})),
                          tabs({Panel::Explorer, Panel::Library}), 0.7f));
}

}  // namespace vrell::test
