// Drop zones' frames and the drag picture.
#include "vrell-libs/toolkit/widgets/drag_drop.hpp"

namespace vrell::tk {

// Hovering has an effect only together with can_accept, and a zone that can't accept keeps the
// inactive stroke. The stroke goes 2 points outside the content, so content spanning 10 to 50 is
// framed from 8 to 52, with no layout space taken for it.
Rect drop_zone_frame(Ui& ui, Rect content, bool can_accept, bool hovering) {
  const Visuals& v = ui.style().visuals;
  const Rect fr = content.expand(2.f);
  Stroke s = v.widgets.inactive.bg_stroke;
  if (can_accept) s = hovering ? Stroke{2.f, v.selection.stroke.color} : Stroke{1.f, v.selection.stroke.color};
  ui.painter().rect_stroke(fr, CornerRadius::same(4.f), s);
  return fr;
}

void paint_drag_picture(Context& ctx, const Response& source, std::string_view label) {
  const PointerState& ptr = ctx.input().pointer();
  const std::optional<Vec2> now = ptr.hover_pos();
  const std::optional<Vec2> from = ptr.press_origin();
  if (!now || !from) return;
  // Shifts by the whole way since the press: pressed at (10, 10) and now at (40, 25), the picture
  // sits (30, 15) from the source.
  const Rect r = source.rect.translate(*now - *from);
  const Visuals& v = ctx.style().visuals;
  const WidgetVisuals& w = v.widgets.active;
  Painter p = ctx.layer_painter({Order::Tooltip, Id::of("drag picture")});
  p.rect(r, w.corner_radius, w.weak_bg_fill.gamma_multiply(0.75f), Stroke{1.f, v.selection.stroke.color});
  if (!label.empty())
    p.text(r.center(), Align2::center_center(), label, ctx.style().font(TextStyle::button()),
           w.fg_stroke.color.gamma_multiply(0.9f));
}

}  // namespace vrell::tk
