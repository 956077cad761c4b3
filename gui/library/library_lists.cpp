/*
 * Draws an entry's two context menu items and turns a click into a request in one of two optional
 * slots, changing neither the graph nor the favourites itself.
 */
#include "gui/library/library_lists.hpp"

#include <algorithm>

#include "gui/i18n/i18n.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

void library_entry_menu(tk::Ui& ui, const LibraryEntry& entry, bool add_allowed,
                        std::span<const std::string> favourites, std::optional<LibraryEntry>& pending_add,
                        std::optional<std::string>& pending_favourite_toggle) {
  {
    // The braces end this id scope before the second one opens, so the two items are siblings
    // rather than nested.
    tk::IdScope scope(ui, "add");
    if (tk::menu_item(ui, tr("Add to graph"), {}, add_allowed).primary_clicked()) pending_add = entry;
  }
  const bool favourite = std::ranges::find(favourites, entry.id) != favourites.end();
  tk::IdScope scope(ui, "favourite");
  if (tk::menu_item(ui, tr(favourite ? "Remove from Favorites" : "Add to Favorites")).primary_clicked())
    pending_favourite_toggle = entry.id;
}

}  // namespace olv::gui
