/*
 * Prepares the box and names it for accessibility on behalf of the header's template, and adapts a
 * stored item list to that template.
 */
#include "gui/widgets/combo_row.hpp"

#include <algorithm>
#include <string>

#include "gui/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace combo_row_detail {

tk::ComboBox row_box(tk::Ui& ui, std::string_view label, std::string_view current) {
  tk::label(ui, label);
  tk::ComboBox box;
  box.id = ui.make_id(label);
  box.width = std::max(ui.available_width(), kComboRowMinWidth);
  box.selected_text = current;
  box.accessible_name = label;
  return box;
}

void name_row(tk::Ui& ui, const tk::Response& box, std::string_view label) {
  set_accessible_label(ui.ctx(), box, AccessRole::ComboBox, label);
}

}  // namespace combo_row_detail

tk::Response labelled_combo_row(tk::Ui& ui, std::string_view label, std::string_view current,
                                const std::function<void(tk::Ui&)>& items) {
  // The lambda makes overload resolution pick the template; passing `items` itself would select
  // this function again and recurse without end.
  return labelled_combo_row(ui, label, current, [&](tk::Ui& popup) {
    if (items) items(popup);
  });
}

}  // namespace olv::gui
