/*
 * Builds the entries of the canvas context menus and runs what is picked. Plain entries pass
 * through menu_action_item, which draws the row and closes the menus on a click, and
 * action_menu_entry then routes the id to a UI action or a document command. The "Add node" list
 * takes another path: a quick-pick host collects the choice and the submenu issues the command
 * itself.
 */
#include "gui/graph/menu_entries.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "engine/command_catalogue.hpp"
#include "gui/graph/add_node_lists.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/actions.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace menu_entries_detail {

Json menu_coordinate(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }
Json menu_point(float x, float y) { return Json(JsonArray{menu_coordinate(x), menu_coordinate(y)}); }

// An id that run_ui_action handles but that lacks the "ui." prefix has to be listed here,
// otherwise it is sent as a document command.
bool runs_as_ui_action(std::string_view id) {
  return id.starts_with("ui.") || id == "file.save" || id == "graph.node.edit";
}

}  // namespace menu_entries_detail

std::string menu_shortcut_text(const tk::Context& ctx, std::string_view id) {
  std::optional<std::string_view> shortcut;
  for (const MenuItemSpec& row : action_table())
    if (row.id == id) {
      shortcut = row.shortcut;
      break;
    }
  // The catalogue is searched only while the menu table has given no shortcut, so the table wins
  // where both know the id.
  if (!shortcut)
    for (const CommandSpec& spec : command_catalogue())
      if (spec.id == id) {
        shortcut = spec.shortcut;
        break;
      }
  return shortcut ? shortcut_text(platform_kind(ctx.os()), *shortcut) : std::string();
}

bool menu_action_item(tk::Ui& ui, std::string_view label, std::string_view id, bool enabled) {
  const tk::Response r = tk::menu_item(ui, tr(label), menu_shortcut_text(ui.ctx(), id), enabled);
  // A click counts only on an enabled entry, whatever the response reports.
  if (!enabled || !r.primary_clicked()) return false;
  // The close request comes before the return, so the caller's action runs after it.
  tk::close_menus(ui.ctx());
  return true;
}

void action_menu_entry(AppShell& app, tk::Ui& ui, std::string_view label, std::string_view id, Json args) {
  using namespace menu_entries_detail;
  // This runs on every frame that draws the entry. The caller has built `args` by then, and they
  // are dropped unless the entry is clicked.
  if (!menu_action_item(ui, label, id, action_enabled(app, id))) return;
  if (runs_as_ui_action(id))
    run_ui_action(app, ui.ctx(), id);
  else
    (void)run_document_command(app, id, std::move(args));
}

void add_node_submenu(AppShell& app, tk::Ui& ui, float x, float y) {
  using namespace menu_entries_detail;
  // The same key has to go to both quick-pick calls, since it ties the drawn list to the host
  // begun for it.
  const tk::Id key = ui.make_id("add-node-list");
  QuickPickHost host = begin_quick_pick(app, ui, key);
  show_quick_pick(ui, key, host, [&](tk::Ui& list) { add_node_list_rows(host, list); });
  // The choice is read after the list is drawn, because it arrives in `host` during that call.
  // Without one, nothing is added in this frame.
  if (!host.chosen) return;
  (void)run_document_command(app, "graph.node.add",
                             Json(JsonObject::from_sorted_entries({
                                 {"at", menu_point(x, y)},
                                 {"def", Json(*host.chosen)},
                                 {"snapToGrid", Json(app.ui.prefs.snap_to_grid)},
                             })));
}

void add_node_menu_section(AppShell& app, tk::Ui& ui, float x, float y) {
  using namespace menu_entries_detail;
  tk::submenu_button(ui, tr("Add node"), [&](tk::Ui& menu) { add_node_submenu(app, menu, x, y); });
  // Entries are written in key order, "at" before "def", as from_sorted_entries takes them; a new
  // key belongs at its sorted place. No "snapToGrid" is sent here, unlike from the list.
  action_menu_entry(app, ui, "Add Dot node", "graph.node.add",
                    Json(JsonObject::from_sorted_entries({{"at", menu_point(x, y)}, {"def", Json("dot")}})));
  action_menu_entry(app, ui, "Add Navigation pin", "graph.pin.add",
                    Json(JsonObject::from_sorted_entries({{"at", menu_point(x, y)}})));
}

// Names the one node passed in; the selection is not consulted here.
void reset_parameters_entry(AppShell& app, std::uint64_t node, tk::Ui& ui) {
  action_menu_entry(app, ui, "Reset parameters", "graph.node.reset",
                    Json(JsonObject::from_sorted_entries({{"id", Json(node)}})));
}

}  // namespace olv::gui
