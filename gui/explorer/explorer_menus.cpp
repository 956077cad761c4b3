/*
 * Draws a menu table row by row and reports a click through the one `chosen` slot that is passed
 * down through the levels. `explorer_menu_entries` picks the drawing by row kind; plain items and
 * the children of submenus both end in `explorer_menu_item`, where the slot is written. No action
 * is run here: the caller reads the slot once the menu has been drawn.
 */
#include "gui/explorer/explorer_menus.hpp"

#include <algorithm>
#include <cstdint>

#include "gui/i18n/i18n.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace {
// The untranslated text; it goes through `tr` at each use, so it follows the current language.
constexpr std::string_view kNotAvailableYet = "Not available yet";
}  // namespace

bool explorer_action_enabled(const ExplorerActionFlags& flags, std::string_view action) {
  if (action.empty()) return false;
  if (action == "file.reload" || action == "ui.explorer.showInFolder") return flags.package_file;
  if (action == "explorer.paste") return flags.clipboard;
  if (action == "ui.explorer.openDependencies") return flags.external_dependencies;
  if (action == "ui.explorer.viewOutputs" || action == "ui.explorer.computeOutputs" ||
      action == "ui.explorer.exportOutputs" || action == "ui.explorer.exportMaterial")
    return flags.outputs;
  // An id without a rule above is enabled, so a new action that depends on the clicked item needs
  // its own line here.
  return true;
}

// An entry without children gives false.
bool explorer_submenu_enabled(const MenuEntry& entry) {
  return std::ranges::any_of(entry.children, [](const MenuChild& c) { return !c.action.empty(); });
}

void explorer_menu_item(tk::Ui& ui, std::string_view label, std::string_view action, std::string_view shortcut,
                        bool enabled, std::optional<std::string>& chosen) {
  const tk::Response r = tk::menu_item(ui, tr(label), shortcut, enabled);
  // Depends on the missing action id, not on `enabled`: an item greyed by the flags, such as
  // "Paste" with an empty clipboard, gets no such hint.
  if (action.empty()) tk::on_hover_text(ui, r, tr(kNotAvailableYet));
  // Without a click the slot keeps its value, so later rows do not erase an earlier choice.
  if (r.primary_clicked()) chosen = std::string(action);
}

void explorer_submenu_contents(tk::Ui& ui, std::string_view label, std::span<const MenuChild> children,
                               const ExplorerActionFlags& flags, bool resources_tree,
                               std::optional<std::string>& chosen) {
  for (const MenuChild& child : children) {
    // Compares with the stored label, not the translated one, so the filter works in any language.
    // Renaming "New" in the tables would switch it off.
    if (resources_tree && label == "New" && child.action != "folder.create") continue;
    explorer_menu_item(ui, child.label, child.action, {}, explorer_action_enabled(flags, child.action), chosen);
  }
}

void explorer_submenu(tk::Ui& ui, const MenuEntry& entry, bool enabled, const ExplorerActionFlags& flags,
                      bool resources_tree, std::optional<std::string>& chosen) {
  ui.add_enabled(enabled, [&](tk::Ui& area) {
    // Keyed by the stored label, so a language switch keeps it open.
    tk::IdScope scope(area, entry.label);
    const tk::Response r = tk::submenu_button(
        area, tr(entry.label),
        [&](tk::Ui& sub) { explorer_submenu_contents(sub, entry.label, entry.children, flags, resources_tree, chosen); },
        enabled);
    if (!enabled) tk::on_hover_text(area, r, tr(kNotAvailableYet));
  });
}

void explorer_menu_entries(tk::Ui& ui, std::span<const MenuEntry> rows, const ExplorerActionFlags& flags,
                           bool resources_tree, std::optional<std::string>& chosen) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MenuEntry& row = rows[i];
    // The index sets apart rows that have the same label.
    tk::IdScope scope(ui, static_cast<std::uint64_t>(i));
    switch (row.kind) {
      case MenuEntry::Kind::Separator: tk::menu_separator(ui); break;
      case MenuEntry::Kind::Item:
        explorer_menu_item(ui, row.label, row.action, row.shortcut, explorer_action_enabled(flags, row.action),
                           chosen);
        break;
      case MenuEntry::Kind::Submenu:
        explorer_submenu(ui, row, explorer_submenu_enabled(row), flags, resources_tree, chosen);
        break;
    }
  }
}

}  // namespace olv::gui
