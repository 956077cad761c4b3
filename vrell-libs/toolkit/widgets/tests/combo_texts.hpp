#pragma once
// A combo box over a list of texts that selects by index: the rows are
// selectable values, the closed box shows the selected text.
#include <string>
#include <vector>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {

inline Response show_index(ComboBox& combo, Ui& ui, int& selected, const std::vector<std::string>& items) {
  if (selected >= 0 && static_cast<std::size_t>(selected) < items.size())
    combo.selected_text = items[static_cast<std::size_t>(selected)];
  return combo.show(ui, [&](Ui& rows) {
    for (std::size_t i = 0; i < items.size(); ++i) selectable_value(rows, selected, static_cast<int>(i), items[i]);
  });
}

}  // namespace vrell::tk
