#pragma once
// The library panel's category column: "Favorites", the fourteen fixed
// top-level categories (with those of their sub-categories that hold
// entries while opened; a category with none has no arrow), then every
// other top-level category the entries bring, in order of first appearance.
//
// A row is 20 points tall, taller by the lines its name wraps onto in a
// narrow column (the arrow and icon stay by the first; a word wider than
// the column is cut with "…"), a tree item named by its whole text, with
// the hover text "{name}: {count} entries" (counts over the whole entry
// list, search and switches ignored; Favorites counts every stored id). A click on a
// collapsed row opens and selects it; on an open, unselected row selects
// it; on the open, selected row closes it (still selected); on the arrow
// opens or closes without selecting.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/library_entries.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

struct UiState;

enum class CategoryExpand : std::uint8_t { Collapsed = 0, Expanded = 1, Leaf = 2 };

// Counts of an entry list, per fixed category and sub-category, and the
// other top-level categories with theirs.
struct LibraryCategoryCounts {
  std::vector<std::uint32_t> top;                 // one per fixed category
  std::vector<std::vector<std::uint32_t>> sub;    // per fixed category, per sub-category
  std::vector<std::string> other;                 // further top-level names, first appearance
  std::vector<std::uint32_t> other_counts;
};
LibraryCategoryCounts count_library_categories(std::span<const LibraryEntry> entries);

// The column, from counts made of the panel's entry list.
void library_category_list(UiState& state, vrell::tk::Ui& ui, const LibraryCategoryCounts& counts);

// How tall the column is, `width` wide, with the rows it shows now (each
// as tall as its name needs, 1 point between rows).
float library_category_list_height(vrell::tk::Context& ctx, const UiState& state, const LibraryCategoryCounts& counts,
                                   float width);

// One row; gives its response.
vrell::tk::Response library_category_row(UiState& state, vrell::tk::Ui& ui, std::string_view text,
                                         std::string_view key, int depth, CategoryExpand expand,
                                         std::uint32_t count);

// The icon glyph (UTF-8) of a category key.
std::string_view library_category_icon(std::string_view key);

}  // namespace olv::gui
