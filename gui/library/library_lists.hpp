#pragma once
// The Library panel's two list areas and the context menu of an entry.
//
// The category list and the entry list each scroll vertically under a fixed
// id of their own, so the two keep separate scroll positions.
//
// The entry menu: "Add to graph", enabled only when the panel allows it; a
// click leaves a copy of the entry in the pending-add slot. Then "Remove
// from Favorites" when the entry's id is one of the favourites (exact
// bytes), else "Add to Favorites"; a click leaves the id in the pending
// favourite-toggle slot. Each click replaces what its slot held, leaves the
// other slot alone and closes the menu. The panel carries the requests out.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/library_entries.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

inline constexpr std::string_view kLibraryCategoryListId = "lib-categories";
inline constexpr std::string_view kLibraryEntryListId = "lib-entries";

template <class F>
vrell::tk::ScrollAreaOutput library_category_list_area(vrell::tk::Ui& ui, F&& add) {
  vrell::tk::ScrollArea area;
  area.id_salt = std::string(kLibraryCategoryListId);
  area.name = "Library categories";
  area.auto_height = false;
  return area.show(ui, std::forward<F>(add));
}

template <class F>
vrell::tk::ScrollAreaOutput library_entry_list_area(vrell::tk::Ui& ui, F&& add) {
  vrell::tk::ScrollArea area;
  area.id_salt = std::string(kLibraryEntryListId);
  area.name = "Library entries";
  area.auto_height = false;
  return area.show(ui, std::forward<F>(add));
}

void library_entry_menu(vrell::tk::Ui& ui, const LibraryEntry& entry, bool add_allowed,
                        std::span<const std::string> favourites, std::optional<LibraryEntry>& pending_add,
                        std::optional<std::string>& pending_favourite_toggle);

}  // namespace olv::gui
