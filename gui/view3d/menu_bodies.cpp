/*
 * Draws menu rows into menus opened elsewhere: one function filters the shared action table by
 * submenu name, the other passes a node's chosen 3D entry back to the caller instead of running
 * it.
 */
#include "gui/view3d/menu_bodies.hpp"

#include <utility>

#include "engine/session.hpp"
#include "gui/shell/actions.hpp"
#include "gui/shell/app_shell.hpp"
#include "gui/shell/menus.hpp"
#include "gui/view3d/view_in_3d_menu.hpp"

namespace olv::gui {

void submenu_items(vrell::tk::Ui& ui, AppShell& app, std::string_view submenu) {
  for (const MenuItemSpec& row : action_table())
    if (row.submenu && *row.submenu == submenu) main_menu_item(app, ui, row);
}

void explorer_view_in_3d_entries(vrell::tk::Ui& ui, const AppShell& app, std::uint64_t document,
                                 std::size_t graph_index, std::uint64_t node_id, std::optional<Json>& pending) {
  const Session& session = app.session;
  if (!session.package_open || session.package.document_id != document) return;
  // Written only on a choice, so frames without one leave `pending` as it was.
  if (std::optional<Json> chosen = view_in_3d_submenu(ui, app, graph_index, node_id)) pending = std::move(*chosen);
}

}  // namespace olv::gui
