// The "Recent packages" submenu of the File menu.
#include "gui/shell/recent_menu.hpp"

#include <string>
#include <vector>

#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/files.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

void recent_packages_submenu(tk::Ui& ui, bool enabled, OlvenicApp& app) {
  const tk::IdScope scope(ui, "recent-packages");
  tk::submenu_button(ui, tr("Recent packages"), [&](tk::Ui& sub) { recent_packages_list(app, sub); }, enabled);
}

void recent_packages_list(OlvenicApp& app, tk::Ui& ui) {
  // Opening reorders the stored list; this frame keeps the order it began with.
  const std::vector<std::string> paths = app.ui_state.recent;
  for (const std::string& path : paths) {
    if (tk::menu_item(ui, path).primary_clicked()) {
      open_recent_package(app, path);
      tk::close_menus(ui.ctx());
    }
  }
  tk::menu_separator(ui);
  if (tk::menu_item(ui, tr("Clear recent packages")).primary_clicked()) {
    app.ui_state.recent.clear();
    tk::close_menus(ui.ctx());
  }
}

}  // namespace olv::gui
