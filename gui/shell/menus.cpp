// The main menu bar from the action table.
#include "gui/shell/menus.hpp"

#include <vector>

#include "gui/docking/app_docking.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/view3d/menu_bodies.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

std::optional<bool> menu_item_selected(const AppShell& app, std::string_view id) {
  if (id == "ui.view.graph") return true;
  if (id == "ui.graph.snapToGrid") return app.ui.prefs.snap_to_grid;
  if (id.starts_with("ui.preview.")) {
    const std::optional<std::uint32_t> size = preview_size_of_action(id);
    if (!size) return std::nullopt;
    return *size == app.ui.prefs.preview_size;
  }
  if (const std::optional<Panel> p = panel_for_view_action(id))
    return app.ui.dock.workspace.layout.contains_panel(*p);
  return std::nullopt;
}

void main_menu_item(AppShell& app, vrell::tk::Ui& ui, const MenuItemSpec& row) {
  vrell::tk::Context& ctx = ui.ctx();
  const std::uint8_t gate = action_gate(app, ctx);
  const bool enabled = action_gate_allows(gate, row.id) && action_enabled(app, row.id);
  vrell::tk::MenuItem item;
  item.text = row.label;
  if (row.shortcut) item.shortcut = shortcut_text(platform_kind(ctx.os()), *row.shortcut);
  item.enabled = enabled;
  item.selected = menu_item_selected(app, row.id);
  // A disabled item cannot be chosen, so the action runs only when enabled.
  if (item.show(ui).primary_clicked() && enabled) {
    run_ui_action(app, ctx, row.id);
    vrell::tk::close_menus(ctx);
  }
  if (row.id == "file.open" && app.hooks.recent_packages_menu)
    app.hooks.recent_packages_menu(app, ui, gate == 255 && !app.ui.recent.empty());
}

void main_menu_contents(AppShell& app, vrell::tk::Ui& ui, std::string_view title) {
  ui.set_min_width(vrell::tk::kMenuMinWidth);
  std::optional<std::string_view> last_submenu;
  for (const MenuItemSpec& spec : action_table()) {
    if (spec.menu != title) continue;
    const MenuItemSpec* r = &spec;
    if (r->submenu) {
      if (last_submenu == r->submenu) continue;
      const std::string_view name = *r->submenu;
      vrell::tk::submenu_button(ui, name, [&](vrell::tk::Ui& sub) { submenu_items(sub, app, name); });
      last_submenu = name;
    } else if (r->label == "-") {
      vrell::tk::menu_separator(ui);
    } else {
      main_menu_item(app, ui, *r);
    }
  }
}

vrell::tk::Response main_menu_button(AppShell& app, vrell::tk::Ui& bar, std::string_view title) {
  namespace tk = vrell::tk;
  // Keyed by the English title, so an open menu stays open when the
  // language changes.
  const tk::Id popup = bar.make_id(title).with("menu");
  // F10 opens the first menu for the keyboard (Up and Down walk it, Escape
  // leaves the focus on its title, from where Tab reaches the rest), while
  // nothing else holds the window.
  tk::Context& ctx = bar.ctx();
  if (title == MAIN_MENU_TITLES.front() && !ctx.any_popup_open() && action_gate(app, ctx) == 255 &&
      ctx.input_mut().consume_key(tk::Modifiers::none(), tk::Key::F10))
    tk::open_menu_with_keyboard(ctx, popup);
  tk::Response r = tk::menu_button_header(bar, tr(title), popup, true);
  if (bar.ctx().is_popup_open(popup))
    if (auto area = tk::menu_detail::begin_menu(bar.ctx(), popup, r.rect.left_bottom(), tk::kMenuMinWidth, true)) {
      main_menu_contents(app, area->content, title);
      tk::menu_detail::end_menu(bar.ctx(), *area);
    }
  return r;
}

}  // namespace olv::gui
