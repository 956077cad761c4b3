/*
 * Draws the header row of one graph's outputs. Two counts give the check box its state, and a
 * toggle goes straight to the caller's callback, so nothing is kept between frames.
 */
#include "gui/export/export_group_header.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "gui/i18n/i18n.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

tk::Toggled export_group_state(std::size_t outputs, std::size_t selected) {
  if (outputs > 0 && selected == outputs) return tk::Toggled::True;
  if (selected > 0 && selected < outputs) return tk::Toggled::Mixed;
  return tk::Toggled::False;
}

// With an indent of 18 and 120.3 used, 254 − 120.3 = 133.7 rounds to 133.6875; with 260 used the
// gap stays at 8. The 220 equals the minimum first column of the outputs grid.
float export_group_title_gap(float indent, float used_width) {
  const float gap = std::max(8.f, indent + 220.f + 16.f - used_width);
  return std::round(gap * 32.f) / 32.f;
}

void export_outputs_group_header(tk::Ui& ui, std::string_view graph_name, std::size_t outputs, std::size_t selected,
                                 tk::Color32 title_color, const std::function<void(bool)>& set_selected) {
  ui.horizontal([&](tk::Ui& row) {
    const float left = row.max_rect().min.x;
    tk::Toggled state = export_group_state(outputs, selected);
    const tk::Response box = tk::checkbox_tristate(row, state, graph_name);
    set_accessible_label(row.ctx(), box, AccessRole::CheckBox, graph_name);
    // An empty callback is allowed: the toggle then changes only the local `state`.
    if (box.changed && set_selected) set_selected(state == tk::Toggled::True);
    row.add_space(export_group_title_gap(row.style().spacing.indent, box.rect.max.x - left));
    tk::label(row, tr("Exported color space"), tk::TextStyle::body(), title_color);
  });
}

}  // namespace olv::gui
