/*
 * Builds the submenu of image outputs and sends the clicked one to the 2D view as a document
 * command.
 */
#include "gui/graph/view_output_2d_menu.hpp"

#include "core/json.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app_shell.hpp"
#include "gui/shell/dispatch.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

void view_output_2d_items(tk::Ui& ui, std::span<const OutputEntry> entries, AppShell& app) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const OutputEntry& entry = entries[i];
    // The index keeps the buttons' ids apart when two outputs have the same label.
    tk::IdScope scope(ui, static_cast<std::uint64_t>(i));
    if (!tk::menu_item(ui, entry.label).primary_clicked()) continue;
    JsonObject args;
    args.insert_or_assign("node", Json(entry.node));
    args.insert_or_assign("port", Json(static_cast<std::uint64_t>(entry.port)));
    // The panel comes forward only when the command gave a result; after a failure the docking
    // stays as it was.
    if (run_document_command(app, "view.2d", Json(std::move(args)))) show_panel(app.ui.dock, Panel::View2d);
  }
}

void view_output_2d_submenu(tk::Ui& ui, std::span<const OutputEntry> entries, bool enabled, AppShell& app) {
  // The caller decides `enabled`; it is applied to the area and also handed to the button that
  // opens the submenu.
  ui.add_enabled(enabled, [&](tk::Ui& area) {
    tk::IdScope scope(area, "view-output-2d");
    tk::submenu_button(
        area, tr("View output in 2D view"), [&](tk::Ui& sub) { view_output_2d_items(sub, entries, app); }, enabled);
  });
}

}  // namespace olv::gui
