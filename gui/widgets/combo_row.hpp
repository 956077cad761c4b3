#pragma once
// The labelled combo row of the dialogs and property panels: a text label,
// then a drop-down selector filling the rest of the row that shows the
// current choice. The owner's item list draws the entries, marks the
// current one and records the clicked one.
#include <functional>
#include <string_view>
#include <utility>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

inline constexpr float kComboRowMinWidth = 60.f;

namespace combo_row_detail {
// The row's label and its box, not yet shown.
vrell::tk::ComboBox row_box(vrell::tk::Ui& ui, std::string_view label, std::string_view current);
void name_row(vrell::tk::Ui& ui, const vrell::tk::Response& box, std::string_view label);
}  // namespace combo_row_detail

// The selector is keyed by the label under the layout's id (two rows with
// one label in one layout share it), is the layout's available width wide
// but at least 60 points, and is named by the label for accessibility.
// `items(popup)` runs in the open popup (called in place: a list that
// captures much is not copied to the heap).
template <class Items>
vrell::tk::Response labelled_combo_row(vrell::tk::Ui& ui, std::string_view label, std::string_view current,
                                       Items&& items) {
  vrell::tk::ComboBox box = combo_row_detail::row_box(ui, label, current);
  const vrell::tk::Response r = box.show(ui, std::forward<Items>(items));
  combo_row_detail::name_row(ui, r, label);
  return r;
}
// The same with a stored item list, which may be empty.
vrell::tk::Response labelled_combo_row(vrell::tk::Ui& ui, std::string_view label, std::string_view current,
                                       const std::function<void(vrell::tk::Ui&)>& items);

}  // namespace olv::gui
