#pragma once
// Two menu bodies drawn for menus owned elsewhere, every frame their menu
// is open; neither keeps state.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

struct AppShell;

// The body of the main menu bar's submenu `submenu`: every row of the
// action table naming exactly that submenu, in table order, drawn as the
// bar draws its items. A name no row carries draws nothing.
void submenu_items(vrell::tk::Ui& ui, AppShell& app, std::string_view submenu);

// The 3D view entries of an explorer item's context menu: nothing unless
// `document` is the active package; else "View in 3D view" and "Reset and
// view in 3D view" for the node. A choice replaces what `pending` held;
// the explorer runs "view.3d.assign" with it after the menu.
void explorer_view_in_3d_entries(vrell::tk::Ui& ui, const AppShell& app, std::uint64_t document,
                                 std::size_t graph_index, std::uint64_t node_id, std::optional<Json>& pending);

}  // namespace olv::gui
