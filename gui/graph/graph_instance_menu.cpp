/*
 * Builds the menu in one pass each time graph_instance_node_menu is called: every entry is drawn
 * and its click handled in the same statement. Three things feed the entries: the node id goes to
 * the view, info and parameter entries, the menu position to the entries that create something,
 * and the current selection to the rest. Document changes go out as commands by id with JSON
 * arguments, while wire commands go through run_wire_action, which takes the whole application.
 */
#include "gui/graph/graph_instance_menu.hpp"

#include <array>
#include <cmath>
#include <string>
#include <optional>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "engine/session.hpp"
#include "gui/graph/canvas_context_menu.hpp"
#include "gui/graph/menu_entries.hpp"
#include "gui/graph/wire_actions.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/view3d/view_in_3d_menu.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace graph_instance_menu_detail {

// JSON has no NaN or infinity, so a coordinate that is not finite is sent as an empty Json instead
// of a number.
Json instance_coordinate(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

// Leaves the text in pending_clipboard_text rather than writing the clipboard here. When the
// command fails or its reply has no string "text", the pending text stays as it was.
void copy_node_info(AppShell& app, std::uint64_t node) {
  const std::optional<Json> reply =
      run_document_command(app, "graph.node.info", Json(JsonObject::from_sorted_entries({{"id", Json(node)}})));
  const Json* text = reply ? reply->get("text") : nullptr;
  if (text != nullptr && text->is_string()) app.pending_clipboard_text = std::string(text->if_string()->view());
}

}  // namespace graph_instance_menu_detail

void graph_instance_node_menu(OlvenicApp& app, tk::Ui& ui, std::uint64_t node, float x, float y) {
  using namespace graph_instance_menu_detail;
  AppShell& shell = app.shell;
  tk::Context& ctx = ui.ctx();

  view_output_2d_submenu(shell, ui, MenuTarget::on_node(node));
  if (std::optional<Json> chosen = view_in_3d_submenu(ui, shell, shell.session.package.active_graph, node))
    (void)run_document_command(shell, "view.3d.assign", std::move(*chosen));
  tk::menu_separator(ui);

  action_menu_entry(shell, ui, "Add Comment", "graph.comment.add",
                    Json(JsonObject::from_sorted_entries(
                        {{"at", Json(JsonArray{instance_coordinate(x), instance_coordinate(y)})}})));
  // The rect is the menu position followed by a fixed 400 and 260: opened at (100, 50), the entry
  // sends [100, 50, 400, 260].
  action_menu_entry(shell, ui, "Add Frame", "graph.frame.add",
                    Json(JsonObject::from_sorted_entries({{"rect", Json(JsonArray{instance_coordinate(x),
                                                                                  instance_coordinate(y), Json(400.0),
                                                                                  Json(260.0)})}})));
  if (tk::menu_item(ui, tr("Copy info to clipboard")).primary_clicked()) {
    copy_node_info(shell, node);
    tk::close_menus(ctx);
  }
  tk::menu_separator(ui);

  tk::submenu_button(ui, tr("Manage parameters"), [&](tk::Ui& menu) { reset_parameters_entry(shell, node, menu); });
  tk::menu_separator(ui);

  tk::submenu_button(ui, tr("Create"), [&](tk::Ui& menu) { add_node_menu_section(shell, menu, x, y); });
  tk::menu_separator(ui);

  // Asked once, so the drawn state and the click test agree within the frame. The action is run by
  // id alone; `node` is not passed to it.
  const bool can_open = action_enabled(shell, "graph.node.edit");
  if (tk::menu_item(ui, tr("Open reference"), {}, can_open).primary_clicked() && can_open) {
    run_ui_action(shell, ctx, "graph.node.edit");
    tk::close_menus(ctx);
  }
  tk::menu_separator(ui);

  // The count is that of the whole selection, not of `node`: with three nodes selected the label
  // ends in "(3)".
  const std::string create = std::string(tr("Create graph from selection")) + " (" +
                             std::to_string(shell.session.package.selection.size()) + ")";
  action_menu_entry(shell, ui, create, "graph.createFromSelection", Json());
  for (const ActionMenuEntry& e : kSelectionMenuEntries) {
    // With at least one wire selected, the delete entry keeps its label and its enabled test but
    // runs the wire command instead of its own; `continue` keeps the entry from being drawn twice.
    if (e.id == "edit.delete" && selected_wire_count(app) > 0) {
      // Selected wires go first, as with the Delete key.
      if (menu_action_item(ui, e.label, e.id, action_enabled(shell, e.id))) run_wire_action(app, "graph.wire.delete");
      continue;
    }
    action_menu_entry(shell, ui, e.label, e.id, Json());
  }
  if (swap_links_menu_item(shell, ui, app.graph_canvas.selected_wires, {})) {
    run_wire_action(app, "graph.wire.swap");
    tk::close_menus(ctx);
  }
}

}  // namespace olv::gui
