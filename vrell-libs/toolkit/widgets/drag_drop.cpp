// Drop zones' frames.
#include "vrell-libs/toolkit/widgets/drag_drop.hpp"

namespace vrell::tk {

Rect drop_zone_frame(Ui& ui, Rect content, bool can_accept, bool hovering) {
  const Visuals& v = ui.style().visuals;
  const Rect fr = content.expand(2.f);
  Stroke s = v.widgets.inactive.bg_stroke;
  if (can_accept) s = hovering ? Stroke{2.f, v.selection.stroke.color} : Stroke{1.f, v.selection.stroke.color};
  ui.painter().rect_stroke(fr, CornerRadius::same(4.f), s);
  return fr;
}

}  // namespace vrell::tk
