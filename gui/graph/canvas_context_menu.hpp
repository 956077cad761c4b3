#pragma once
// The node-graph canvas's context menu, opened on a node or on the empty
// canvas at a graph position. Right-clicking a node first makes it the
// last (primary) selected node; a graph instance node gets the instance
// menu instead. The entries add items at the menu position, show outputs
// in the views, run the thumbnail and pin actions and the edit commands of
// the selection.
#include <cstdint>
#include <optional>
#include <vector>

#include "gui/graph/view_output_2d_menu.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

class OlvenicApp;
struct AppShell;

// What the menu was opened on: the canvas (no node) or a node.
struct MenuTarget {
  std::optional<std::uint64_t> node;
  static MenuTarget canvas() { return {}; }
  static MenuTarget on_node(std::uint64_t id) { return {id}; }
};

// The selection after right-clicking `node`: none when `node` already is
// the last selected node; else the selection without `node` and with it
// appended when it was selected, or `node` alone when it was not.
std::optional<std::vector<std::uint64_t>> context_selection(const std::vector<std::uint64_t>& selection,
                                                            std::uint64_t node);

// The outputs "View output in 2D view" offers, in node order: for a node
// target that node only, for the canvas every "output" node. An "output"
// node gives one entry titled with its title; any other node one entry
// per output port, "title / port label".
std::vector<OutputEntry> view_output_2d_entries(const AppShell& app, const MenuTarget& target);

// The submenu over those entries, greyed when there are none.
void view_output_2d_submenu(AppShell& app, vrell::tk::Ui& ui, const MenuTarget& target);

void canvas_context_menu(OlvenicApp& app, vrell::tk::Ui& ui, const MenuTarget& target, float x, float y);

}  // namespace olv::gui
