/*
 * Builds the canvas context menu anew for each call and turns the clicked entry into a document or
 * wire command. canvas_context_menu first settles the selection on the clicked node, then either
 * hands over to the instance menu or draws the common entries, with the position it was given
 * packed into the arguments of those that add something. The helpers in the detail namespace make
 * that JSON, find the active graph and run the edit block. Nothing is kept here between calls: the
 * selection lives in the session's package and the selected wires in the canvas state.
 */
#include "gui/graph/canvas_context_menu.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "engine/session.hpp"
#include "gui/graph/graph_instance_menu.hpp"
#include "gui/graph/menu_entries.hpp"
#include "gui/graph/wire_actions.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/view3d/view_in_3d_menu.hpp"
#include "gui/widgets/list_filters.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace canvas_context_menu_detail {

// JSON has no NaN or infinity, so a coordinate that is not finite becomes an empty Json value
// instead of a number.
Json context_coordinate(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }
Json context_point(float x, float y) { return Json(JsonArray{context_coordinate(x), context_coordinate(y)}); }
// from_sorted_entries is given its keys in ascending order throughout this file ("at" before
// "def"); keep that order when adding a key.
Json context_at(float x, float y) { return Json(JsonObject::from_sorted_entries({{"at", context_point(x, y)}})); }

// Null when no package is open or the active index is past the last graph, so callers must test it
// before use.
const Graph* context_active_graph(const AppShell& app) {
  const PackageState& p = app.session.package;
  if (!app.session.package_open || p.active_graph >= p.document.graphs.size()) return nullptr;
  return &p.document.graphs[p.active_graph];
}

constexpr float kAddNodeListWidth = 220.f;

// Draws every edit entry before acting: the loop only remembers the clicked id, and the command
// runs once the whole block is drawn.
void edit_entries(OlvenicApp& app, tk::Ui& ui, float x, float y) {
  std::string_view clicked;
  for (const ActionMenuEntry& e : kCanvasEditMenuEntries) {
    if (e.id == "edit.copy") tk::menu_separator(ui);
    if (menu_action_item(ui, e.label, e.id, action_enabled(app.shell, e.id))) clicked = e.id;
  }
  if (clicked.empty()) return;
  // With wires selected, deleting the selection deletes those wires, as the
  // Delete key does.
  if (clicked == "edit.delete" && selected_wire_count(app) > 0) {
    // Selected wires take precedence here, so the selected nodes are left alone when both kinds
    // are selected.
    run_wire_action(app, "graph.wire.delete");
    return;
  }
  // Only the two paste commands need a place; the others work without arguments.
  const bool paste = clicked == "edit.paste" || clicked == "edit.pasteWithoutLinks";
  (void)run_document_command(app.shell, clicked, paste ? context_at(x, y) : Json());
}

// Runs graph.select only when the order has to change. Once the node is last in the selection,
// context_selection returns nothing, so a menu drawn every frame does not repeat the command.
void fix_context_selection(AppShell& app, std::uint64_t node) {
  const std::optional<std::vector<std::uint64_t>> ids = context_selection(app.session.package.selection, node);
  if (!ids) return;
  JsonArray list;
  list.reserve(ids->size());
  for (std::uint64_t id : *ids) list.push_back(Json(id));
  (void)run_document_command(app, "graph.select", Json(JsonObject::from_sorted_entries({{"ids", Json(std::move(list))}})));
}

}  // namespace canvas_context_menu_detail

// With {3, 5, 7} selected, node 5 gives {3, 7, 5}, node 9 gives {9}, and node 7 gives no value
// because it is already last. An empty selection gives the node alone.
std::optional<std::vector<std::uint64_t>> context_selection(const std::vector<std::uint64_t>& selection,
                                                            std::uint64_t node) {
  // The empty test must come first, as back() on an empty vector is undefined.
  if (!selection.empty() && selection.back() == node) return std::nullopt;
  if (std::find(selection.begin(), selection.end(), node) == selection.end()) return std::vector<std::uint64_t>{node};
  std::vector<std::uint64_t> out;
  out.reserve(selection.size());
  for (std::uint64_t id : selection)
    if (id != node) out.push_back(id);
  out.push_back(node);
  return out;
}

// Empty when there is no active graph, which is also what greys the submenu.
std::vector<OutputEntry> view_output_2d_entries(const AppShell& app, const MenuTarget& target) {
  std::vector<OutputEntry> out;
  const Graph* graph = canvas_context_menu_detail::context_active_graph(app);
  if (graph == nullptr) return out;
  for (const OutputChoice& c : output_choices(app.session.package.document, *graph, target.node))
    out.push_back({c.node, c.output, c.label});
  return out;
}

void view_output_2d_submenu(AppShell& app, tk::Ui& ui, const MenuTarget& target) {
  const std::vector<OutputEntry> entries = view_output_2d_entries(app, target);
  view_output_2d_submenu(ui, entries, !entries.empty(), app);
}

void canvas_context_menu(OlvenicApp& app, tk::Ui& ui, const MenuTarget& target, float x, float y) {
  using namespace canvas_context_menu_detail;
  AppShell& shell = app.shell;
  if (target.node) {
    const Graph* graph = context_active_graph(shell);
    const Node* node = graph != nullptr ? graph->find_node(*target.node) : nullptr;
    // A node gone from the graph is not selected (the engine would refuse
    // it again every frame).
    const bool instance = node != nullptr && node->def == "graph_instance";
    // Done before the instance test, so that both kinds of node menu act on the corrected
    // selection.
    if (node != nullptr) fix_context_selection(shell, *target.node);
    if (instance) {
      graph_instance_node_menu(app, ui, *target.node, x, y);
      return;
    }
    // The separator belongs to this entry and is drawn only with it, so the menu does not start
    // with a lone line.
    if (action_enabled(shell, "graph.node.edit")) {
      action_menu_entry(shell, ui, "Edit graph", "graph.node.edit", Json());
      tk::menu_separator(ui);
    }
  }
  tk::submenu_button(
      ui, tr("Add node"), [&](tk::Ui& menu) { add_node_submenu(shell, menu, x, y); }, true, kAddNodeListWidth);
  action_menu_entry(shell, ui, "Add Comment", "graph.comment.add", context_at(x, y));
  // The rectangle is position then size: opened at (100, 50), the command gets [100, 50, 400,
  // 260].
  action_menu_entry(shell, ui, "Add Frame", "graph.frame.add",
                    Json(JsonObject::from_sorted_entries({{"rect", Json(JsonArray{context_coordinate(x), context_coordinate(y),
                                                                                  Json(400.0), Json(260.0)})}})));
  action_menu_entry(shell, ui, "Add Navigation pin", "graph.pin.add", context_at(x, y));
  action_menu_entry(shell, ui, "Add Dot node", "graph.node.add",
                    Json(JsonObject::from_sorted_entries({{"at", context_point(x, y)}, {"def", Json("dot")}})));
  tk::menu_separator(ui);
  if (target.node) {
    // The submenu yields a value only when a choice was made, and that value is passed on
    // unchanged as the command's arguments.
    if (std::optional<Json> chosen = view_in_3d_submenu(ui, shell, shell.session.package.active_graph, *target.node))
      (void)run_document_command(shell, "view.3d.assign", std::move(*chosen));
  } else {
    action_menu_entry(shell, ui, "View outputs in 3D view", "ui.graph.viewOutputs", Json());
    action_menu_entry(shell, ui, "Reset and view outputs in 3D view", "ui.graph.resetViewOutputs", Json());
  }
  view_output_2d_submenu(shell, ui, target);
  action_menu_entry(shell, ui, "Compute nodes thumbnails", "ui.graph.computeThumbnails", Json());
  action_menu_entry(shell, ui, "Clear nodes thumbnails", "ui.graph.clearThumbnails", Json());
  action_menu_entry(shell, ui, "Save package", "file.save", Json());
  edit_entries(app, ui, x, y);
  // This item only reports the click, so the action and the closing of the menus are both done
  // here.
  if (swap_links_menu_item(shell, ui, app.graph_canvas.selected_wires, {})) {
    run_wire_action(app, "graph.wire.swap");
    tk::close_menus(ui.ctx());
  }
  action_menu_entry(shell, ui, "Previous pin", "ui.graph.previousPin", Json());
  action_menu_entry(shell, ui, "Next pin", "ui.graph.nextPin", Json());
}

}  // namespace olv::gui
