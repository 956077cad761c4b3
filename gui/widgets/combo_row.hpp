#pragma once
// The labelled combo row of the dialogs and property panels: a text label,
// then a drop-down selector filling the rest of the row that shows the
// current choice. The owner's item list draws the entries, marks the
// current one and records the clicked one.
#include <functional>
#include <string_view>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

inline constexpr float kComboRowMinWidth = 60.f;

// The selector is keyed by the label under the layout's id (two rows with
// one label in one layout share it), is the layout's available width wide
// but at least 60 points, and is named by the label for accessibility.
// `items` runs in the open popup.
vrell::tk::Response labelled_combo_row(vrell::tk::Ui& ui, std::string_view label, std::string_view current,
                                       const std::function<void(vrell::tk::Ui&)>& items);

}  // namespace olv::gui
