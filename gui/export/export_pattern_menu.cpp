/*
 * Lists the fixed file-name patterns as menu entries and overwrites the caller's text with the
 * clicked one.
 */
#include "gui/export/export_pattern_menu.hpp"

#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

void export_pattern_menu_contents(vrell::tk::Ui& ui, std::string& pattern) {
  for (std::string_view preset : EXPORT_PATTERN_PRESETS)
    if (vrell::tk::menu_item(ui, preset).primary_clicked()) pattern = preset;
}

}  // namespace olv::gui
