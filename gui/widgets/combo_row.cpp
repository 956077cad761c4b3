#include "gui/widgets/combo_row.hpp"

#include <algorithm>
#include <string>

#include "gui/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

tk::Response labelled_combo_row(tk::Ui& ui, std::string_view label, std::string_view current,
                                const std::function<void(tk::Ui&)>& items) {
  tk::label(ui, label);
  tk::ComboBox box;
  box.id = ui.make_id(label);
  box.width = std::max(ui.available_width(), kComboRowMinWidth);
  box.selected_text = std::string(current);
  box.accessible_name = std::string(label);
  const tk::Response r = box.show(ui, [&](tk::Ui& popup) {
    if (items) items(popup);
  });
  set_accessible_label(ui.ctx(), r, AccessRole::ComboBox, label);
  return r;
}

}  // namespace olv::gui
