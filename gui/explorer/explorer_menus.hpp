#pragma once
// The pieces of the Explorer's context menus: the rows of a menu table
// (item, separator, submenu), the rule that enables an action for the
// clicked item, and the drawing of items and submenus.
//
// Item: `tr(label)` with its shortcut text, enabled as
// `explorer_action_enabled` says; a row without an action id is greyed and
// says `tr("Not available yet")` on hover. A click writes the action id to
// the chosen-action slot and closes the menu chain.
//
// Submenu: enabled when at least one child has an action id (whether those
// actions are enabled for the item is not asked); a disabled submenu is
// greyed, never opens and says "Not available yet" on hover. Its popup
// draws each child as an item. In the menus of the resources tree
// (`resources_tree` set) the "New" submenu shows only its "folder.create"
// child: the engine refuses graphs there ("Resources is reserved for
// assets"), so "Graph" and "Function Graph" would always fail.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

// A child of a submenu: its label (translated when drawn) and action id,
// empty when the action does not exist yet.
struct MenuChild {
  std::string_view label;
  std::string_view action;
};

// One row of an explorer menu table.
struct MenuEntry {
  enum class Kind : unsigned char { Item, Separator, Submenu };
  Kind kind = Kind::Item;
  std::string_view label;
  std::string_view action;    // items
  std::string_view shortcut;  // items, display only
  std::span<const MenuChild> children;  // submenus

  static constexpr MenuEntry item(std::string_view label, std::string_view action, std::string_view shortcut = {}) {
    return {Kind::Item, label, action, shortcut, {}};
  }
  static constexpr MenuEntry separator() { return {Kind::Separator, {}, {}, {}, {}}; }
  static constexpr MenuEntry submenu(std::string_view label, std::span<const MenuChild> children) {
    return {Kind::Submenu, label, {}, {}, children};
  }
};

// The children of the explorer's submenus.
inline constexpr std::array<MenuChild, 3> EXPLORER_NEW_CHILDREN{{
    {"Graph", "ui.newGraph"},
    {"Function Graph", "ui.newFunctionGraph"},
    {"Folder", "folder.create"},
}};
inline constexpr std::array<MenuChild, 2> EXPLORER_IMPORT_CHILDREN{{
    {"Bitmap", "file.importBitmap"},
    {"Vector graphics", "file.importVector"},
}};
inline constexpr std::array<MenuChild, 2> EXPLORER_LINK_CHILDREN{{
    {"Bitmap", ""},
    {"Vector graphics", ""},
}};
inline constexpr std::array<MenuChild, 1> EXPLORER_SEND_TO_CHILDREN{{
    {"Dunmere", "file.sendToDunmere"},
}};

// What the explorer knows about the clicked item when it draws its menu.
struct ExplorerActionFlags {
  bool clipboard = false;              // the explorer clipboard holds an item
  bool package_file = false;           // a package row stored on disk
  bool external_dependencies = false;  // a dependency outside "sbs://" and "unsaved:"
  bool outputs = false;                // a graph that is no function graph
};

// Whether the explorer action is enabled for the item: never for an empty
// id; "file.reload" and "ui.explorer.showInFolder" with a package file;
// "explorer.paste" with the clipboard; "ui.explorer.openDependencies" with
// external dependencies; "ui.explorer.viewOutputs", ".computeOutputs",
// ".exportOutputs" and ".exportMaterial" with outputs; every other id always.
bool explorer_action_enabled(const ExplorerActionFlags& flags, std::string_view action);

// A submenu entry is enabled when one of its children has an action id.
bool explorer_submenu_enabled(const MenuEntry& entry);

void explorer_menu_item(vrell::tk::Ui& ui, std::string_view label, std::string_view action,
                        std::string_view shortcut, bool enabled, std::optional<std::string>& chosen);

// The body of an open submenu labelled `label`.
void explorer_submenu_contents(vrell::tk::Ui& ui, std::string_view label, std::span<const MenuChild> children,
                               const ExplorerActionFlags& flags, bool resources_tree,
                               std::optional<std::string>& chosen);

// One submenu entry; `enabled` is `explorer_submenu_enabled` of the entry.
void explorer_submenu(vrell::tk::Ui& ui, const MenuEntry& entry, bool enabled, const ExplorerActionFlags& flags,
                      bool resources_tree, std::optional<std::string>& chosen);

// A whole menu table, each row in a scope of its own.
void explorer_menu_entries(vrell::tk::Ui& ui, std::span<const MenuEntry> rows, const ExplorerActionFlags& flags,
                           bool resources_tree, std::optional<std::string>& chosen);

}  // namespace olv::gui
