/*
 * Turns preview sizes into labels and a clickable list; a click writes `size` at once, so the
 * entries drawn after it in the same frame already compare with the new value.
 */
#include "gui/widgets/preview_size.hpp"

#include "gui/i18n/i18n.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

std::string preview_size_text(std::uint32_t size) {
  return size == 0 ? std::string(tr("Full size")) : std::to_string(size) + " px";
}

bool preview_size_choices(vrell::tk::Ui& ui, std::uint32_t& size) {
  bool changed = false;
  for (std::uint32_t choice : kPreviewSizeChoices) {
    const bool selected = size == choice;
    if (vrell::tk::selectable_label(ui, selected, preview_size_text(choice)).primary_clicked() && !selected) {
      size = choice;
      changed = true;
    }
  }
  return changed;
}

}  // namespace olv::gui
