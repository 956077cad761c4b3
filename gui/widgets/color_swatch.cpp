/*
 * Wraps the toolkit's swatch of the same name: supplies the theme's border colour, then publishes
 * the widget as a colour well named by the label.
 */
#include "gui/widgets/color_swatch.hpp"

#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

bool color_swatch(tk::Ui& ui, std::string_view label, tk::LinearRgb& color, float width) {
  const tk::Color32 border = theme_colors(ui.ctx()).colors[slot::border];
  const tk::Response r = tk::color_swatch(ui, label, color, width, border);
  set_accessible_label(ui.ctx(), r, AccessRole::ColorWell, label);
  return r.changed;
}

}  // namespace olv::gui
