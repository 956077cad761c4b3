#pragma once
// Menu building blocks of the canvas context menus: entries that run an
// action id, the node-creation section ("Add node", "Add Dot node", "Add
// Navigation pin") and the "Add node" list of the node catalogue.
//
// `menu_action_item` shows the translated label with the action's shortcut
// (the menu table's default shortcut, else the command catalogue's) and
// closes the menus when clicked. `action_menu_entry` is enabled by
// `action_enabled` and on a click runs "ui." ids, "file.save" and
// "graph.node.edit" through `run_ui_action` (dropping the arguments) and
// every other id through `run_document_command` with the arguments.
//
// Positions are JSON numbers, null when not finite.
#include <array>
#include <string_view>

#include "core/json.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

// One entry of a fixed menu table: its English label and action id.
struct ActionMenuEntry {
  std::string_view label;
  std::string_view id;
};

// The selection block of the node menus.
inline constexpr std::array<ActionMenuEntry, 8> kSelectionMenuEntries{{
    {"Copy selection", "edit.copy"},
    {"Delete selection", "edit.delete"},
    {"Delete and relink", "edit.deleteRelink"},
    {"Duplicate selection", "edit.duplicate"},
    {"Duplicate selection without link", "edit.duplicateWithoutLinks"},
    {"Select upstream nodes", "graph.selectUpstream"},
    {"Select downstream nodes", "graph.selectDownstream"},
    {"Disable selection", "graph.node.disable"},
}};

// The clipboard and selection rows the canvas menus share; a separator goes
// before "Copy selection".
inline constexpr std::array<ActionMenuEntry, 12> kCanvasEditMenuEntries{{
    {"Paste", "edit.paste"},
    {"Paste without link", "edit.pasteWithoutLinks"},
    {"Select all", "edit.selectAll"},
    {"Copy selection", "edit.copy"},
    {"Cut selection", "edit.cut"},
    {"Delete selection", "edit.delete"},
    {"Delete and relink", "edit.deleteRelink"},
    {"Duplicate selection", "edit.duplicate"},
    {"Duplicate selection without link", "edit.duplicateWithoutLinks"},
    {"Select upstream nodes", "graph.selectUpstream"},
    {"Select downstream nodes", "graph.selectDownstream"},
    {"Disable selection", "graph.node.disable"},
}};

bool menu_action_item(vrell::tk::Ui& ui, std::string_view label, std::string_view id, bool enabled);
void action_menu_entry(AppShell& app, vrell::tk::Ui& ui, std::string_view label, std::string_view id, Json args);

// The shortcut text shown beside an action id's entry; empty when it has none.
std::string menu_shortcut_text(const vrell::tk::Context& ctx, std::string_view id);

// The catalogue's quick-pick list (the letter rules of the FX-map list);
// a pick runs "graph.node.add" {"def", "at": [x, y], "snapToGrid"}.
void add_node_submenu(AppShell& app, vrell::tk::Ui& ui, float x, float y);
// The "Add node" submenu, then "Add Dot node" ("graph.node.add" {"def":
// "dot", "at"}) and "Add Navigation pin" ("graph.pin.add" {"at"}).
void add_node_menu_section(AppShell& app, vrell::tk::Ui& ui, float x, float y);

// "Reset parameters": "graph.node.reset" {"id"}.
void reset_parameters_entry(AppShell& app, std::uint64_t node, vrell::tk::Ui& ui);

}  // namespace olv::gui
