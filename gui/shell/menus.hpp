#pragma once
// The main menu bar's five menus, generated every frame from the action
// table: a row is an item with its label and default shortcut, enabled by
// the action gate and the action's enabled state, and run through
// `run_ui_action` when chosen; rows naming a submenu are gathered into it,
// "-" rows are separators. Menus keep no state of their own.
#include <array>
#include <optional>
#include <string_view>

#include "gui/shell/app_shell.hpp"

namespace vrell::tk {
class Ui;
struct Response;
}

namespace olv::gui {

inline constexpr std::array<std::string_view, 5> MAIN_MENU_TITLES = {"File", "Edit", "Tools", "Windows", "Help"};

// The selected state of an item: "ui.view.graph" always; "Snap to grid"
// while snapping is on; a preview-size item while its size is the
// preference; a panel's item while the panel is docked or floating. None
// for every other id.
std::optional<bool> menu_item_selected(const AppShell& app, std::string_view id);

// The content of the open menu `title` (at least 220 points wide).
void main_menu_contents(AppShell& app, vrell::tk::Ui& ui, std::string_view title);
// One row as an item; runs its action when chosen.
void main_menu_item(AppShell& app, vrell::tk::Ui& ui, const MenuItemSpec& row);
// One menu title of the bar, shown translated, opening `title`'s menu.
vrell::tk::Response main_menu_button(AppShell& app, vrell::tk::Ui& bar, std::string_view title);

}  // namespace olv::gui
